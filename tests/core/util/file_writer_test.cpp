#include "core/util/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/real_faults.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

namespace fs = std::filesystem;

class FileWriterTest : public testing::TempDirTest {};

// A queue file's temporary name may hold what another account put there: a
// link is replaced, never written through (the file it points at keeps its
// content, a dangling one creates nothing), a pipe is replaced without being
// opened (nothing waits on it), an old file is replaced.
TEST_F(FileWriterTest, CreateReplacesWhatStandsAtTheNameWithoutOpeningIt) {
  const std::string target = tmp.write("outside/target.txt", "untouched\n");
  const std::string missing = tmp.str("outside/missing.txt");
  const char* kinds[] = {"old file", "link to a file", "dangling link", "pipe"};
  int n = 0;
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    const std::string path = tmp.str("queue/.seg-" + std::to_string(++n) + ".tmp");
    fs::create_directories(tmp.path() / "queue");
    std::unique_ptr<testing::PipeReader> reader;
    std::unique_ptr<testing::OpenWatch> watch;
    if (k == "old file") {
      tmp.write("queue/.seg-" + std::to_string(n) + ".tmp", "old content, longer than the new\n");
    } else if (k == "pipe") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      reader = std::make_unique<testing::PipeReader>(path);
      watch = std::make_unique<testing::OpenWatch>(path);
      ASSERT_TRUE(reader->Open() && watch->Active());
    } else {
      testing::PlantLink(k == "dangling link" ? missing : target, path);
    }

    FileWriter writer;
    writer.Create(path);
    writer.Write("new\r\n");
    writer.Close(true);

    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    if (fs::is_regular_file(fs::symlink_status(path))) {
      EXPECT_EQ(testing::ReadFile(path), "new\r\n");
    }
    EXPECT_EQ(testing::ReadFile(target), "untouched\n");
    EXPECT_FALSE(fs::exists(missing));
    if (watch) {
      EXPECT_FALSE(watch->Opened());
    }
  }
}

}  // namespace
}  // namespace tessar
