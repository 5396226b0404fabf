// The texts that the folders before the catalogue raise (file helpers, the
// per-user store) and the password cipher's come out in the language a
// catalogue opened, from the program's own lng/English.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/crypto/password_cipher.h"
#include "core/i18n/message_catalogue.h"
#include "core/settings/user_store.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

constexpr const char* kKey = "\\SOFTWARE\\Vestrando\\TESSAR\\{default}";

// Each test copies the program's real Italiano.ini and English.ini into the temporary lng folder
// next to bin, so the expected texts come from those files.
class RecordTextsTest : public testing::TempDirTest {
 protected:
  RecordTextsTest() : registry(tmp.str("registry")) {
    std::filesystem::create_directories(tmp.path() / "bin");
    std::filesystem::create_directories(tmp.path() / "lng");
    for (const char* name : {"Italiano.ini", "English.ini"})
      std::filesystem::copy_file(std::string(TESSAR_SOURCE_DIR) + "/lng/" + name, tmp.path() / "lng" / name);
  }

  // A catalogue without capture mode whose store callback opens the key only when called.
  std::unique_ptr<MessageCatalogue> Catalogue() {
    return std::make_unique<MessageCatalogue>(
        tmp.str("bin", true), false,
        [this]() -> UserStore& {
          registry.OpenKey(kKey, true);
          return registry;
        },
        boxes);
  }

  // Returns the text of the Error raised, or "no error" so that a missing throw shows up in the
  // comparison.
  static std::string Raised(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const Error& e) {
      return e.what();
    }
    return "no error";
  }

  UserStore registry;
  testing::RecordingMessages boxes;
};

TEST_F(RecordTextsTest, ErrorsOfTheCodeWithoutACatalogueFollowTheOpenedLanguage) {
  const std::string plain = tmp.write("plain.txt", "x");
  const std::string keyFile = tmp.write("key.txt", "");
  const struct {
    const char* name;
    std::function<void()> operation;
    std::string english;
    std::string italian;
  } cases[] = {
      {"file helpers", [&] { WriteFileAtomic(plain + "/x.ini", "a=b\r\n"); },
       "cannot write the file \"" + plain + "/x.ini\": Not a directory (errno=20)",
       "impossibile scrivere il file \"" + plain + "/x.ini\": Not a directory (errno=20)"},
      {"per-user store",
       [&] {
         // A store on which no key was opened refuses the write.
         UserStore closed(tmp.str("registry"));
         closed.WriteString("localization", "language", "English");
       },
       "[dm_util.Registro,WriteString] no registry key is open.",
       "[dm_util.Registro,WriteString] nessuna chiave del registro aperta."},
      {"password key file", [&] { ReadPasswordKeyFile(keyFile); },
       "invalid password key file \"" + keyFile + "\": the key is missing.",
       "file della chiave password non valido \"" + keyFile + "\": manca la chiave."},
      {"cipher", [&] { PasswordCipher().DecriptaPassword(std::string(2 * 8193, 'a')); },
       "the enciphered password (8193 bytes) exceeds the limit of 8192 bytes.",
       "la password cifrata (8193 byte) supera il limite di 8192 byte."},
  };
  // For each operation: Italian before any language is open, English once the catalogue opens
  // English, and Italian again after that catalogue is destroyed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto english = Catalogue();
    EXPECT_EQ(Raised(c.operation), c.italian) << "no language open yet";
    english->ImpostaLingua("English");
    EXPECT_EQ(Raised(c.operation), c.english);
    english.reset();
    EXPECT_EQ(Raised(c.operation), c.italian) << "the catalogue is gone";
  }
}

// UseLanguage opens the language for the texts but stores no choice; the
// catalogue that opened it last is the one in use while it lives.
TEST_F(RecordTextsTest, UseLanguageStoresNothingAndTheLatestCatalogueCounts) {
  const std::string folder = tmp.str("lng");
  const auto readFolder = [&] { ReadWholeFile(folder); };
  const std::string english = "cannot read the file \"" + folder + "\": Is a directory (errno=21)";
  const std::string italian = "impossibile leggere il file \"" + folder + "\": Is a directory (errno=21)";

  auto early = Catalogue();
  early->UseLanguage("English");
  EXPECT_EQ(early->Lingua(), "English");
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "registry")) << "nothing stored";
  EXPECT_EQ(Raised(readFolder), english);

  auto later = Catalogue();
  later->ImpostaLingua("Italiano");
  EXPECT_EQ(Raised(readFolder), italian);
  later.reset();
  EXPECT_EQ(Raised(readFolder), english) << "the earlier catalogue's texts come back";
  early->UseLanguage("Italiano");
  EXPECT_EQ(early->Lingua(), "English") << "a language once open stays";
}

}  // namespace
}  // namespace tessar
