// Errors about files that do not go through the catalogue all read alike:
// what failed, the path in quotes, the system's reason and its number.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "core/settings/ini_file.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/line_reader.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

TEST(FileErrors, OneFormForEveryFileOperation) {
  testing::TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "folder.ini");
  tmp.write("blocker", "a file where a folder should be");
  const struct {
    const char* name;
    std::function<void()> action;
    std::string path;
  } cases[] = {
      {"INI store reading a folder", [&] { IniFile ini(tmp.str("folder.ini")); }, tmp.str("folder.ini")},
      {"atomic write below a file", [&] { WriteFileAtomic(tmp.str("blocker/x.ini"), "x"); },
       tmp.str("blocker/x.ini")},
      {"line reader on a missing file", [&] { LineReader reader(tmp.str("missing.txt")); },
       tmp.str("missing.txt")},
  };
  const std::regex form(R"re([a-z][^"]* "([^"]*)": .+ \(errno=\d+\))re");
  for (const auto& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      std::cmatch m;
      ASSERT_TRUE(std::regex_match(e.what(), m, form)) << c.name << ": " << e.what();
      EXPECT_EQ(m[1].str(), c.path) << c.name;
    }
  }
}

}  // namespace
}  // namespace tessar
