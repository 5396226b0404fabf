#include "core/app/exit_code.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/cmdline/known_switches.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

std::string Source(const std::string& file) {
  return testing::ReadFile(std::string(TESSAR_SOURCE_DIR) + "/" + file);
}

// The text from the line that starts with `from` to the next line that
// starts with `to` (or the end).
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
  const auto start = text.find("\n" + from);
  if (start == std::string::npos) return {};
  const auto end = text.find("\n" + to, start + 1 + from.size());
  return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::set<int> Codes() {
  std::set<int> codes;
  for (const ExitCodeDescription& d : kExitCodes) codes.insert(ToInt(d.code));
  return codes;
}

// The manual page lists exactly the program's exit codes (".TP" then ".B n"
// under EXIT STATUS), so that neither can change without the other.
TEST(ExitCodes, ManualPageListsEveryCodeAndNoOther) {
  const std::string section = Section(Source("packaging/tessar.1.in"), ".SH EXIT STATUS", ".SH ");
  ASSERT_FALSE(section.empty()) << "no EXIT STATUS in packaging/tessar.1.in";
  std::set<int> listed;
  const std::regex entry(R"(\.TP\n\.B (\d+)\n)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry); it != std::sregex_iterator();
       ++it)
    EXPECT_TRUE(listed.insert(std::stoi((*it)[1])).second) << "listed twice: " << (*it)[1];
  EXPECT_EQ(listed, Codes()) << section;
}

// The same for the README's table under "Running TESSAR".
TEST(ExitCodes, ReadmeTableListsEveryCodeAndNoOther) {
  const std::string running = Section(Source("README.md"), "## Running TESSAR", "## ");
  const auto heading = running.find("\nExit codes:\n");
  ASSERT_NE(heading, std::string::npos) << "no exit-code table under \"Running TESSAR\" in README.md";
  // The table: the lines that begin with "|" after the heading.
  std::string table;
  std::size_t at = running.find("\n|", heading);
  while (at != std::string::npos && at + 1 < running.size() && running[at + 1] == '|') {
    const auto end = running.find('\n', at + 1);
    table += running.substr(at, end - at);
    at = end;
  }
  std::set<int> listed;
  const std::regex row(R"(\n\| (\d+) \|)");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(listed.insert(std::stoi((*it)[1])).second) << "listed twice: " << (*it)[1];
  EXPECT_EQ(listed, Codes()) << table;
}

// Every code keeps the number scripts and units already rely on.
TEST(ExitCodes, NumbersStay) {
  EXPECT_EQ(ToInt(ExitCode::NothingSent), 0);
  EXPECT_EQ(ToInt(ExitCode::Accepted), 1);
  EXPECT_EQ(ToInt(ExitCode::Failed), 2);
  EXPECT_EQ(ToInt(ExitCode::NoDisplay), 3);
  EXPECT_EQ(ToInt(ExitCode::Stopped), 4);
}

// The manual page's OPTIONS name every form of every switch the program takes.
TEST(KnownSwitches, ManualPageNamesEveryForm) {
  std::string options = Section(Source("packaging/tessar.1.in"), ".SH OPTIONS", ".SH ");
  ASSERT_FALSE(options.empty());
  for (std::size_t at; (at = options.find("\\-")) != std::string::npos;) options.replace(at, 2, "-");
  for (const KnownSwitch& s : kKnownSwitches) {
    if (!s.name.empty()) {
      EXPECT_NE(options.find("/" + std::string(s.name)), std::string::npos) << s.name;
    }
    if (!s.longName.empty()) {
      EXPECT_NE(options.find("--" + std::string(s.longName)), std::string::npos) << s.longName;
    }
  }
}

TEST(UsageText, ListsEveryExitCode) {
  DefaultMessages texts;
  const std::string usage = UsageText(texts, "tessar");
  EXPECT_EQ(usage.rfind("Uso: tessar [PARAMETRO...]\n", 0), 0u) << usage;
  for (const ExitCodeDescription& d : kExitCodes)
    EXPECT_NE(usage.find("  " + std::to_string(ToInt(d.code)) + "  " + std::string(d.text.def)),
              std::string::npos)
        << ToInt(d.code);
}

}  // namespace
}  // namespace tessar
