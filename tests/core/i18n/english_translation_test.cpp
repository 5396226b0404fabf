// lng/English.ini must translate every key of the translators' template
// lng/Italiano.ini, with the same placeholders: a text added to the program
// (and captured into the template) without its English fails here.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/i18n/message_catalogue.h"
#include "core/settings/ini_file.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

// The printf conversions of a text in order, "%%" left out: "%s", "%d", "%5.2f"...
std::vector<std::string> Placeholders(const std::string& text) {
  static const std::regex conversion(R"(%[-+ #0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|z)?[diouxXeEfgGcsp%])");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator();
       ++it)
    if (it->str() != "%%") out.push_back(it->str());
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : " ") + s;
  return "[" + out + "]";
}

// One line per fault of the translation against the template.
std::vector<std::string> TranslationFaults(const IniFile& italiano, const IniFile& other) {
  std::vector<std::string> faults;
  for (const std::string& section : italiano.ReadSections()) {
    for (const std::string& key : italiano.ReadSection(section)) {
      const std::string where = "[" + section + "] " + key;
      if (!other.ValueExists(section, key)) {
        faults.push_back(where + ": missing");
        continue;
      }
      const std::string source = MessageCatalogue::DecodificaTestoIni(italiano.ReadString(section, key, ""));
      const std::string translated = MessageCatalogue::DecodificaTestoIni(other.ReadString(section, key, ""));
      // An empty translation shows the Italian text.
      if (!source.empty() && translated.empty()) faults.push_back(where + ": empty");
      if (!translated.empty() && Placeholders(source) != Placeholders(translated))
        faults.push_back(where + ": placeholders " + Joined(Placeholders(translated)) + " instead of " +
                         Joined(Placeholders(source)));
    }
  }
  return faults;
}

TEST(EnglishTranslation, EveryKeyOfTheTemplateWithTheSamePlaceholders) {
  const IniFile italiano(std::string(TESSAR_SOURCE_DIR) + "/lng/Italiano.ini");
  const IniFile english(std::string(TESSAR_SOURCE_DIR) + "/lng/English.ini");
  ASSERT_TRUE(italiano.SectionExists("messages"));
  for (const std::string& fault : TranslationFaults(italiano, english)) ADD_FAILURE() << fault;
}

TEST(EnglishTranslation, FaultsAreFoundInASmallPair) {
  testing::TempDir tmp;
  const IniFile italiano(tmp.write(
      "Italiano.ini",
      "[messages]\r\nu.a=file %s di %s\r\nu.b=%d righe\r\nu.c=chiuso\r\nu.d=al 100%% (%s)\r\nu.e=pronto\r\n"
      "[fX]\r\nlb.Caption=Nome\r\nlb.Hint=\r\n"));
  const IniFile english(tmp.write(
      "English.ini",
      "[messages]\r\nu.a=file %s of %s\r\nu.b=%s lines\r\nu.c=\r\nu.d=100%% done (%s)\r\nu.e=ready %s\r\n"
      "[fX]\r\nlb.Hint=\r\n"));
  EXPECT_EQ(TranslationFaults(italiano, english),
            (std::vector<std::string>{
                "[messages] u.b: placeholders [%s] instead of [%d]", "[messages] u.c: empty",
                "[messages] u.e: placeholders [%s] instead of []", "[fX] lb.Caption: missing"}));
}

}  // namespace
}  // namespace tessar
