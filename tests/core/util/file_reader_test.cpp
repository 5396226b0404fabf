#include "core/util/file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/util/error.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class FileReaderTest : public testing::TempDirTest {};

TEST_F(FileReaderTest, ReadsEveryByte) {
  std::string bytes;
  // Past one read's buffer, with NULs, CR LF and bytes that are not UTF-8.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {{"empty", ""}, {"one line", "a=b\r\n"}, {"large binary", bytes}};
  for (const auto& c : cases) {
    const auto read = ReadWholeFile(tmp.write(c.name, c.content));
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(*read, c.content) << c.name;
  }
}

TEST_F(FileReaderTest, AMissingFileIsNoFile) {
  tmp.write("plain", "x");
  EXPECT_EQ(ReadWholeFile(tmp.str("missing.ini")), std::nullopt);
  EXPECT_EQ(ReadWholeFile(tmp.str("no/such/folder/a.ini")), std::nullopt);
  EXPECT_EQ(ReadWholeFile(tmp.str("plain/a.ini")), std::nullopt) << "a file on the path";
}

TEST_F(FileReaderTest, AFailedReadRaises) {
  // A folder opens but every read fails.
  std::filesystem::create_directories(tmp.path() / "folder");
  const std::string folder = tmp.str("folder");
  try {
    ReadWholeFile(folder);
    FAIL() << "a folder read as a file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "impossibile leggere il file \"" + folder + "\": Is a directory (errno=21)");
  }
}

// A file in a folder other accounts write into: a link is never followed,
// wherever it points, and a pipe is never waited on; each raises with the
// reason. A regular file reads as ReadWholeFile reads it.
TEST_F(FileReaderTest, ReadRegularFileTakesNoLinkNorPipe) {
  EXPECT_EQ(ReadRegularFile(tmp.write("plain", "riga\r\n")), "riga\r\n");
  EXPECT_EQ(ReadRegularFile(tmp.str("missing")), std::nullopt);
  std::filesystem::create_symlink(tmp.str("plain"), tmp.str("link"));
  std::filesystem::create_symlink(tmp.str("missing"), tmp.str("dangling"));
  ASSERT_EQ(::mkfifo(tmp.str("pipe").c_str(), 0600), 0);
  std::filesystem::create_directories(tmp.path() / "folder");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"link", "Too many levels of symbolic links (errno=40)"},
               {"dangling", "Too many levels of symbolic links (errno=40)"},
               {"pipe", "Invalid argument (errno=22)"},
               {"folder", "Is a directory (errno=21)"}};
  for (const auto& c : cases) {
    const std::string path = tmp.str(c.name);
    try {
      ReadRegularFile(path);
      ADD_FAILURE() << c.name << " was read";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "impossibile leggere il file \"" + path + "\": " + c.reason);
    }
  }
}

TEST_F(FileReaderTest, AFailedOpeningRaises) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string locked = tmp.write("locked", "secret");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  try {
    ReadWholeFile(locked);
    FAIL() << "a file without read permission was read";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "impossibile leggere il file \"" + locked + "\": Permission denied (errno=13)");
  }
}

}  // namespace
}  // namespace tessar
