// The language the program's entry opens before any start-up: the one the
// user chose for the environment, read without storing anything.
#include "core/app/user_language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/crypto/password_cipher.h"
#include "core/i18n/message_table_avvio.h"
#include "core/settings/user_store.h"
#include "core/util/error.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class UserLanguageTest : public testing::TempDirTest {
 protected:
  UserLanguageTest() {
    std::filesystem::create_directories(tmp.path() / "bin");
    std::filesystem::create_directories(tmp.path() / "lng");
    for (const char* name : {"Italiano.ini", "English.ini"})
      std::filesystem::copy_file(std::string(TESSAR_SOURCE_DIR) + "/lng/" + name, tmp.path() / "lng" / name);
  }

  void Save(const std::string& environment, const std::string& language) {
    UserStore r(tmp.str("registry"));
    r.OpenKey("\\SOFTWARE\\Vestrando\\TESSAR\\" + environment, true);
    r.WriteString("localization", "language", language);
  }

  UserLanguage::Options Options(std::vector<std::string> arguments = {}) {
    return UserLanguage::Options{std::move(arguments), tmp.str("bin"), tmp.str("registry")};
  }

  std::string KeyFileError() {
    const std::string file = tmp.write("key.txt", std::string(57, 'k') + "\n");
    try {
      ReadPasswordKeyFile(file);
    } catch (const Error& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(UserLanguageTest, TheSavedLanguageOfTheEnvironmentGivesTheTexts) {
  Save("{default}", "English");
  Save("prova", "Italiano");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* language;
    const char* noDisplay;
    const char* keyFile;
  } cases[] = {
      {"default environment",
       {},
       "English",
       "no display (DISPLAY, WAYLAND_DISPLAY)",
       "the key exceeds 56 bytes."},
      {"/env=prova",
       {"/env=prova"},
       "Italiano",
       "nessun display (DISPLAY, WAYLAND_DISPLAY)",
       "la chiave supera 56 byte."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserLanguage language(Options(c.arguments));
    EXPECT_EQ(language.Lingua(), c.language);
    EXPECT_EQ(Messaggio(language, avvio::kNoDisplay), c.noDisplay);
    // An error raised before the start-up has a catalogue: the key file's.
    const std::string error = KeyFileError();
    EXPECT_NE(error.find(c.keyFile), std::string::npos) << error;
  }
}

TEST_F(UserLanguageTest, WithoutAChoiceOrItsFileItalianAndNothingStored) {
  {
    UserLanguage language(Options());
    EXPECT_EQ(Messaggio(language, avvio::kNoDisplay), avvio::kNoDisplay.def);
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "registry")) << "read only";
  }
  Save("{default}", "Deutsch");
  UserLanguage language(Options());
  EXPECT_EQ(language.Lingua(), "Italiano");
  EXPECT_EQ(Messaggio(language, avvio::kNoDisplay), avvio::kNoDisplay.def);

  // No lng folder at all: still the built-in texts, never an empty one.
  std::filesystem::remove_all(tmp.path() / "lng");
  UserLanguage bare(Options());
  EXPECT_EQ(Messaggio(bare, avvio::kNoDisplay), avvio::kNoDisplay.def);
}

}  // namespace
}  // namespace tessar
