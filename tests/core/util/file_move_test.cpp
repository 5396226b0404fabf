#include "core/util/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

TEST(SpostaFileTest, ReturnsTheErrorAndNeverReplaces) {
  TempDir tmp;
  const std::string from = tmp.write("a.txt", "uno");
  const std::string existing = tmp.write("b.txt", "due");

  EXPECT_EQ(MoveFile(from, existing), std::errc::file_exists);
  EXPECT_EQ(ReadFile(from), "uno");
  EXPECT_EQ(ReadFile(existing), "due");

  EXPECT_EQ(MoveFile(tmp.str("missing.txt"), tmp.str("c.txt")), std::errc::no_such_file_or_directory);
  EXPECT_EQ(MoveFile(from, tmp.str("no-folder/c.txt")), std::errc::no_such_file_or_directory);
  EXPECT_TRUE(fs::exists(from));

  EXPECT_FALSE(MoveFile(from, tmp.str("c.txt")));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadFile(tmp.str("c.txt")), "uno");
}

// Between file systems the file is copied, then the source removed; an
// existing target is still refused and the source kept.
TEST(SpostaFileTest, MovesAcrossFileSystems) {
  TempDir tmp;
  const fs::path shm = "/dev/shm";
  struct stat here {};
  struct stat there {};
  if (::stat(shm.c_str(), &there) != 0 || ::stat(tmp.path().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const fs::path other = shm / ("tessar-move-" + tmp.path().filename().string());
  fs::create_directories(other);
  const std::string from = tmp.write("a.txt", std::string(200000, 'x'));
  const std::string existing = (other / "b.txt").string();
  WriteFile(existing, "due");

  EXPECT_EQ(MoveFile(from, existing), std::errc::file_exists);
  EXPECT_EQ(ReadFile(existing), "due");
  EXPECT_TRUE(fs::exists(from));

  const std::string target = (other / "a.txt").string();
  EXPECT_FALSE(MoveFile(from, target));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadFile(target), std::string(200000, 'x'));
  fs::remove_all(other);
}

}  // namespace
}  // namespace tessar::testing
