#include "core/util/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tessar {
namespace {

class PathsTest : public testing::TempDirTest {};

struct FileNameCase {
  const char* input;
  bool blanks;
  const char* expected;
};

TEST(TestoPerNomeFile, ReplacesEveryUnfitCharacter) {
  const FileNameCase cases[] = {
      {"a/b:c d", false, "a~b~c~d"},
      {"a/b:c d", true, "a~b~c d"},
      {"AZaz09!#$%()+-.@[]_{}~", false, "AZaz09!#$%()+-.@[]_{}~"},
      {"\"&'*,;<=>?\\^`|\x7f", true, "~~~~~~~~~~~~~~~"},
      {"caffè", true, "caff~"},  // a two-byte character is one character
      {"€5", true, "~5"},        // three bytes, one "~"
      {"a\xff"
       "b",
       true, "a~b"},  // a stray byte counts one
      {"tab\there\n", true, "tab~here~"},
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TestoPerNomeFile(c.input, c.blanks), c.expected) << c.input;
}

TEST(Paths, FileNameAndSeparator) {
  EXPECT_EQ(NomeFileMinuscolo("/opt/App/TESSAR.EXE"), "tessar.exe");
  EXPECT_EQ(NomeFileMinuscolo("C:\\Prog\\Tessar.Exe"), "tessar.exe");
  EXPECT_EQ(NomeFileMinuscolo("D:Name"), "name");
  EXPECT_EQ(WithSeparator("/a"), "/a/");
  EXPECT_EQ(WithSeparator("/a/"), "/a/");
}

TEST_F(PathsTest, EspandiPercorsoIsAbsoluteAndNormal) {
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  const std::string base = std::filesystem::current_path().string();
  EXPECT_EQ(ExpandPath("x/../lng/a.ini"), base + "/lng/a.ini");
  EXPECT_EQ(ExpandPath("/a/./b/../c"), "/a/c");
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace tessar
