#include "core/util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "core/util/error.h"
#include "support/real_faults.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class AtomicFileTest : public testing::TempDirTest {};

mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

bool TemporaryLeft(const std::filesystem::path& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(".tessar-", 0) == 0) return true;
  return false;
}

// Writes beyond a few bytes fail with EFBIG while it lives: a failure in the
// middle of the write that even root cannot bypass.
class LimiteDimensione {
 public:
  explicit LimiteDimensione(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~LimiteDimensione() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int);
};

TEST_F(AtomicFileTest, NewFileGetsContentAndMode0600) {
  const std::string path = tmp.str("new.ini");
  WriteFileAtomic(path, "a=1\r\n");
  EXPECT_EQ(tmp.read("new.ini"), "a=1\r\n");
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_FALSE(TemporaryLeft(tmp.path()));
}

TEST_F(AtomicFileTest, ReplacingKeepsTheOldMode) {
  for (mode_t mode : {0644u, 0640u, 0600u}) {
    const std::string path = tmp.write("old.ini", "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    WriteFileAtomic(path, "new");
    EXPECT_EQ(tmp.read("old.ini"), "new");
    EXPECT_EQ(Mode(path), mode);
  }
}

TEST_F(AtomicFileTest, LinkIsFollowed) {
  const std::string target = tmp.write("target.txt", "old");
  const std::string link = tmp.str("link.txt");
  std::filesystem::create_symlink(target, link);
  WriteFileAtomic(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(tmp.read("target.txt"), "new");
}

TEST_F(AtomicFileTest, ParentThatIsAFileRaisesNamingTheFile) {
  tmp.write("notafolder", "x");
  const std::string path = tmp.str("notafolder/file.ini");
  try {
    WriteFileAtomic(path, "data");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
  }
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string path = tmp.write("config.ini", "old content");
  const std::string big(64 * 1024, 'x');
  {
    LimiteDimensione limit(1024);
    EXPECT_THROW(WriteFileAtomic(path, big), Error);
  }
  EXPECT_EQ(tmp.read("config.ini"), "old content");
  EXPECT_FALSE(TemporaryLeft(tmp.path()));
}

TEST_F(AtomicFileTest, TargetThatIsAFolderRaises) {
  std::filesystem::create_directory(tmp.path() / "dir");
  EXPECT_THROW(WriteFileAtomic(tmp.str("dir"), "x"), Error);
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "dir"));
}

// A name that leads to a device is written in place: the write's own error
// is raised in the usual form, and the device stays a device, never replaced
// by a regular file (which root could otherwise do).
TEST_F(AtomicFileTest, LinkToADeviceIsWrittenInPlaceNeverReplaced) {
  const std::string full = tmp.str("lastlog.txt");
  {
    testing::FullDeviceLink link(full);
    try {
      WriteFileAtomic(full, "riga\r\n", 0644);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "impossibile scrivere il file \"" + full + "\": No space left on device (errno=28)");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(full));
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  const std::string null = tmp.str("null.txt");
  std::filesystem::create_symlink("/dev/null", null);
  WriteFileAtomic(null, "riga\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(null));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_FALSE(TemporaryLeft(tmp.path()));
  std::filesystem::remove(null);
}

// A write that fails (as an I/O error does) or that writes nothing (as a full
// disk answers) leaves the old file whole and no temporary.
TEST_F(AtomicFileTest, WriteFaultsLeaveTheOldFileAndNoTemporary) {
  const struct {
    const char* name;
    ssize_t result;
    int error;
    const char* reason;
  } cases[] = {
      {"I/O error", -1, EIO, "Input/output error (errno=5)"},
      {"nothing written", 0, 0, "No space left on device (errno=28)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.write("log.txt", "old content");
    const WriteFunction write = [&](int, const void*, std::size_t) -> ssize_t {
      errno = c.error;
      return c.result;
    };
    try {
      WriteFileAtomic(path, "new content", 0644, write);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "impossibile scrivere il file \"" + path + "\": " + c.reason);
    }
    EXPECT_EQ(tmp.read("log.txt"), "old content");
    EXPECT_FALSE(TemporaryLeft(tmp.path()));
  }
}

}  // namespace
}  // namespace tessar
