// The code that is handed no catalogue (util, settings, the cipher) and the
// program's entry keep every text a person reads in a table: a string
// literal there with an Italian word is a text that bypasses the catalogue.
// Window captions and the like elsewhere are translated by component and
// are not looked at.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessar {
namespace {

namespace fs = std::filesystem;

// The string literals of a line of C++, comments left out.
std::vector<std::string> Literals(const std::string& line) {
  std::vector<std::string> out;
  std::string current;
  bool inString = false, inChar = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c == '\\' && i + 1 < line.size()) {
        current += line.substr(i, 2);
        ++i;
      } else if (c == '"') {
        out.push_back(current);
        current.clear();
        inString = false;
      } else {
        current += c;
      }
    } else if (inChar) {
      if (c == '\\')
        ++i;
      else if (c == '\'')
        inChar = false;
    } else if (c == '/' && i + 1 < line.size() && (line[i + 1] == '/' || line[i + 1] == '*')) {
      break;
    } else if (c == '"') {
      inString = true;
    } else if (c == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1])))) {
      inChar = true;
    }
  }
  return out;
}

// Faults of one file: "<file>:<line>: <literal>".
std::vector<std::string> ItalianLiterals(const fs::path& file, const std::string& shown) {
  // Words of the texts, in lower case or with a capital first letter (a key
  // in capitals, like the built-in password key, is no text).
  static const std::regex italian = [] {
    std::string words;
    for (const char* w :
         {"impossibile", "errore",   "nessun",  "nessuna",   "nessuno",    "non",      "della",
          "del",         "il",       "lo",      "gli",       "più",        "manca",    "supera",
          "cartella",    "chiave",   "sezione", "aperta",    "installata", "risponde", "impostato",
          "disponibile", "percorso", "avviare", "imprevisto"}) {
      const std::string word = w;
      words += (words.empty() ? "" : "|") + std::string("[") + word[0] +
               static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))) + "]" + word.substr(1);
    }
    return std::regex("(^|[^A-Za-z])(" + words + "|è)([^A-Za-z]|$)");
  }();
  std::vector<std::string> faults;
  std::ifstream in(file);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    for (const std::string& literal : Literals(line))
      if (std::regex_search(literal, italian))
        faults.push_back(shown + ":" + std::to_string(n) + ": \"" + literal + "\"");
  return faults;
}

std::vector<std::string> ItalianLiteralsUnder(const fs::path& root, const std::vector<std::string>& places) {
  std::vector<std::string> faults;
  for (const std::string& place : places) {
    for (const auto& entry : fs::recursive_directory_iterator(root / place)) {
      const fs::path& p = entry.path();
      if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
      if (p.filename().string().starts_with("message_table_")) continue;
      for (auto& f : ItalianLiterals(p, fs::relative(p, root).string())) faults.push_back(std::move(f));
    }
  }
  return faults;
}

TEST(ItalianLiterals, NoneOutsideTheTablesWhereNoCatalogueIsHanded) {
  const auto faults = ItalianLiteralsUnder(
      TESSAR_SOURCE_DIR, {"src/core/util", "src/core/settings", "src/core/crypto", "src/app"});
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// The scan finds a text in a literal, not in a comment, a table or a name.
TEST(ItalianLiterals, FoundInLiteralsOnly) {
  testing::TempDir tmp;
  tmp.write("src/a.cpp",
            "// impossibile: only a comment\n"
            "throw Error(\"impossibile leggere\");  // a text\n"
            "Print(\"ok\"); /* non */ Print('\"');\n"
            "Registro.OpenKey(\"\\\\SOFTWARE\\\\Vestrando\", false);\n"
            "reason = \"DISPLAY non impostato\";\n");
  tmp.write("src/message_table_x.h", "{kUnit, \"msg01\", \"errore imprevisto.\"},\n");
  EXPECT_EQ(ItalianLiteralsUnder(tmp.path(), {"src"}),
            (std::vector<std::string>{"src/a.cpp:2: \"impossibile leggere\"",
                                      "src/a.cpp:5: \"DISPLAY non impostato\""}));
}

}  // namespace
}  // namespace tessar
