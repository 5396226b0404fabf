// This program's own start-up step: an older configuration brought up to
// date, the per-user store's parameters moved into the file and clear
// passwords enciphered.
#include "core/app/tessar_startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/crypto/password_cipher.h"
#include "core/settings/ini_file.h"
#include "core/settings/user_store.h"
#include "core/util/text.h"
#include "startup_fixture.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

using testing::CurrentConfiguration;
using testing::Ini;
using testing::StartupTest;

// The registry "parameters" of an old installation go into a configuration
// that has none yet, and only there.
TEST_F(StartupTest, RegistryParametersMigration) {
  // Migration happens only into a file that is new or has no version; a file stamped with any
  // version, even the older 1.2.9, keeps its own parameters.
  const struct {
    const char* nome;
    std::optional<std::string> contenuto;  // nullopt: the file does not exist
    bool migrati;
  } casi[] = {
      {"file nuovo", std::nullopt, true},
      {"file senza versione", Ini("nome=TESSAR", "url=http://dal-file/"), true},
      {"file corrente",
       Ini(std::string("nome=TESSAR\r\nversione=") + version::FileVersion, "url=http://dal-file/"), false},
      {"file aggiornato", Ini("nome=TESSAR\r\nversione=1.2.9", "url=http://dal-file/"), false},
  };
  // The counter gives each case its own folder, so a file written for one case is never seen by
  // the next.
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string file = tmp.str("conf" + std::to_string(++n) + "/tessar.ini");
    // For the nullopt case the path is left unwritten, and the start-up creates the file.
    if (c.contenuto) tmp.write("conf" + std::to_string(n) + "/tessar.ini", *c.contenuto);
    {
      // The inner scope destroys this store before Start opens the same key; the section is erased
      // first so every case begins with exactly three values.
      UserStore r = Key();
      r.EraseSection("parameters");
      r.WriteString("parameters", "url", "http://dal-registro/");
      r.WriteString("parameters", "username", "mario");
      r.WriteString("parameters", "IDCPAZI", "000002");
    }
    auto dm = Create({"/batch", "/ini=" + file});
    ASSERT_TRUE(dm->Start());

    const IniFile saved(file);
    const auto remaining = Key().ValueNames("parameters");
    if (c.migrati) {
      // The three values move into the file, and both the store's values and its parameters folder
      // are gone.
      EXPECT_TRUE(dm->NewConfiguration);
      EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://dal-registro/");
      EXPECT_EQ(saved.ReadString("parameters", "username", ""), "mario");
      EXPECT_EQ(saved.ReadString("parameters", "IDCPAZI", ""), "000002");
      EXPECT_TRUE(remaining.empty());
      EXPECT_FALSE(
          std::filesystem::exists(tmp.path() / "registry/SOFTWARE/Vestrando/TESSAR/{default}/parameters"));
    } else {
      // The file keeps its own url and gains none of the store's keys, and the store keeps all
      // three values.
      EXPECT_FALSE(dm->NewConfiguration);
      EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://dal-file/");
      EXPECT_FALSE(saved.ValueExists("parameters", "username"));
      EXPECT_EQ(remaining.size(), 3u);
    }
  }
}

// A new file with an empty parameters area in the store gets no parameters section, and unrelated
// store sections are left alone.
TEST_F(StartupTest, NewConfigurationWithoutRegistryParametersCopiesNothing) {
  const std::string file = tmp.str("tessar.ini");
  Key().WriteString("altro", "valore", "x");
  auto dm = Create({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start());
  EXPECT_FALSE(IniFile(file).SectionExists("parameters"));
  EXPECT_EQ(Key().ReadString("altro", "valore", ""), "x");
}

// A password moved from the store is enciphered in the same start: the section holds url then
// passwd, with no clear password key.
TEST_F(StartupTest, RegistryPasswordBecomesPasswdInTheSameStart) {
  {
    UserStore r = Key();
    r.WriteString("parameters", "url", "http://dal-registro/");
    r.WriteString("parameters", "password", "segreto");
  }
  const std::string file = tmp.str("tessar.ini");
  auto dm = Create({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start());
  const IniFile saved(file);
  EXPECT_EQ(saved.ReadSection("parameters"), (std::vector<std::string>{"url", "passwd"}));
  EXPECT_NE(saved.ReadString("parameters", "passwd", ""), "segreto");
  // DecriptaPassword turns the stored passwd back into the original text.
  EXPECT_EQ(dm->DecriptaPassword(saved.ReadString("parameters", "passwd", "")), "segreto");
}

// A plain "password" key of the file becomes the encrypted "passwd" whatever
// the file's age: the legacy key of an older file, or a new password an
// administrator wrote in clear into a current one. A blank one changes nothing.
TEST_F(StartupTest, ClearPasswordIsEncipheredWhateverTheFilesAge) {
  // Any non-blank clear password is converted, whatever the version. PreviousVersion reports an
  // older version exactly as written, for example "1.2.9.9999", and is empty when there is no
  // version or it is the current one.
  const struct {
    const char* nome;
    std::string program;
    const char* password;
    bool convertita;
    const char* precedente;
  } casi[] = {
      {"file senza versione", "nome=TESSAR", "segreto", true, ""},
      {"da 1.2.9", "nome=TESSAR\r\nversione=1.2.9", "segreto", true, "1.2.9"},
      {"da 1.2.9.9999", "nome=TESSAR\r\nversione=1.2.9.9999", "segreto", true, "1.2.9.9999"},
      {"da 1.3.0", "nome=TESSAR\r\nversione=1.3.0", "segreto", true, "1.3.0"},
      {"da 1.3.0.0", "nome=TESSAR\r\nversione=1.3.0.0", "segreto", true, "1.3.0.0"},
      {"versione corrente", std::string("nome=TESSAR\r\nversione=") + version::FileVersion, "segreto", true,
       ""},
      {"versione corrente, con spazi", std::string("nome=TESSAR\r\nversione=") + version::FileVersion,
       "nuova parola", true, ""},
      {"password vuota", "nome=TESSAR", "   ", false, ""},
      {"password vuota, versione corrente", std::string("nome=TESSAR\r\nversione=") + version::FileVersion,
       "", false, ""},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Every file also carries a passwd enciphered from "vecchia", so a conversion visibly replaces
    // it and a blank password visibly leaves it.
    const std::string child = "conf" + std::to_string(++n) + "/tessar.ini";
    const std::string file =
        tmp.write(child, Ini(c.program, std::string("url=http://portale/\r\npassword=") + c.password +
                                            "\r\npasswd=" + PasswordCipher().CriptaPassword("vecchia")));
    auto dm = Create({"/batch", "/ini=" + file});
    ASSERT_TRUE(dm->Start());
    EXPECT_EQ(dm->PreviousVersion, c.precedente);

    const IniFile saved(file);
    EXPECT_EQ(saved.ValueExists("parameters", "password"), !c.convertita);
    EXPECT_EQ(dm->DecriptaPassword(saved.ReadString("parameters", "passwd", "")),
              c.convertita ? c.password : "vecchia");
    if (c.convertita) {
      // The whole file text is searched, so the clear password must not survive anywhere, not only
      // under its key.
      EXPECT_EQ(testing::ReadFile(file).find(c.password), std::string::npos) << "left in clear";
    } else {
      // A blank password stays under "password"; it is compared trimmed, so "   " is expected back
      // as an empty value.
      EXPECT_EQ(saved.ReadString("parameters", "password", "?"), text::Trim(c.password));
    }
  }
}

// A clear "proxy-password" is enciphered into "proxy-passwd" at every start,
// whatever version wrote the file: the program sharing the file may write it again.
TEST_F(StartupTest, ClearProxyPasswordIsEncipheredUnderItsOwnKey) {
  // An empty value still yields a proxy-passwd that deciphers to an empty text; only a missing key
  // yields no proxy-passwd.
  const struct {
    const char* nome;
    std::string system;
    std::optional<std::string> cifrata;  // what proxy-passwd deciphers to; none: not there
  } casi[] = {
      {"in chiaro", "proxy-enabled=1\r\nproxy-password=Proxy-Segreto-9\r\nproxy-port=3128",
       "Proxy-Segreto-9"},
      {"in chiaro con il proxy spento", "proxy-enabled=0\r\nproxy-password=pw", "pw"},
      {"vuota", "proxy-password=", ""},
      {"assente", "proxy-enabled=0", std::nullopt},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string file = tmp.write("proxy" + std::to_string(++n) + "/tessar.ini",
                                       CurrentConfiguration() + "[system]\r\n" + c.system + "\r\n");
    auto dm = Create({"/batch", "/ini=" + file});
    ASSERT_TRUE(dm->Start());
    const IniFile saved(file);
    EXPECT_FALSE(saved.ValueExists("system", "proxy-password"));
    EXPECT_EQ(saved.ValueExists("system", "proxy-passwd"), c.cifrata.has_value());
    if (c.cifrata) {
      EXPECT_EQ(dm->DecriptaPassword(saved.ReadString("system", "proxy-passwd", "")), *c.cifrata);
      // Enciphering the same clear text again must give exactly the stored value.
      EXPECT_EQ(saved.ReadString("system", "proxy-passwd", ""), dm->CriptaPassword(*c.cifrata));
    }
    // The sample proxy password must be missing from the file in every case, including those that
    // never held it.
    EXPECT_EQ(testing::ReadFile(file).find("Proxy-Segreto-9"), std::string::npos);
    // The other keys stay.
    EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://portale/");
  }
}

}  // namespace
}  // namespace tessar
