#include "core/util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>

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
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~SizeLimit() {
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

// The configuration file holds the password. A link at its name is followed
// only when the program's own account or root made it (as the kernel's
// protected_symlinks rule does); one planted by another account is replaced
// by the file itself and what it points at is never written. A file or a
// pipe of another account at the name is replaced too, never opened, and
// the new file is 0600 whatever the old one allowed.
TEST_F(AtomicFileTest, EntriesOfAnotherAccountAreReplacedNeverWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give an entry to another account";
  const std::string target = tmp.write("outside/target.ini", "untouched\n");
  const char* kinds[] = {"link", "file readable and writable by all", "pipe"};
  int n = 0;
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    const std::string path = tmp.str("tessar" + std::to_string(++n) + ".ini");
    std::unique_ptr<testing::OpenWatch> watch;
    if (k == "link") {
      ASSERT_TRUE(testing::PlantLink(target, path));
    } else if (k == "pipe") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
      watch = std::make_unique<testing::OpenWatch>(path);
    } else {
      tmp.write("tessar" + std::to_string(n) + ".ini", "old");
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    }
    WriteFileAtomic(path, "passwd=x\r\n");
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(testing::ReadFile(path), "passwd=x\r\n");
    }
    EXPECT_EQ(testing::ReadFile(target), "untouched\n");
    if (watch) {
      EXPECT_FALSE(watch->Opened());
    }
  }
  EXPECT_FALSE(TemporaryLeft(tmp.path()));
}

// A new file with a secret is 0600 whatever the umask: never looser, and
// never so strict that its owner cannot write it back.
TEST_F(AtomicFileTest, NewFileIs0600WhateverTheUmask) {
  for (const mode_t mask : {0000u, 0022u, 0077u, 0277u}) {
    SCOPED_TRACE(mask);
    const testing::ScopedUmask umask(mask);
    const std::string path = tmp.str("new" + std::to_string(mask) + ".ini");
    WriteFileAtomic(path, "a=1\r\n");
    EXPECT_EQ(Mode(path), 0600u);
  }
}

// The form for the run's files: whatever stands at the name is replaced by
// a regular file and never followed nor opened, even a link of the
// program's own account; the umask applies to the new file's mode, which
// keeps the bits of an old file of this account only.
TEST_F(AtomicFileTest, ReplaceNeverFollowsNorOpensWhatStandsAtTheName) {
  const std::string target = tmp.write("outside/target.txt", "untouched\n");
  const bool root = ::geteuid() == 0;
  enum class Kind { None, OwnFile0640, OthersFile0666, Link, DeviceLink, Pipe };
  const struct {
    const char* name;
    Kind kind;
    mode_t umask;
    mode_t mode;  // of the file at the name afterwards
  } cases[] = {
      {"nothing there", Kind::None, 022, 0644},
      {"nothing there, umask 077", Kind::None, 077, 0600},
      {"own file 0640", Kind::OwnFile0640, 022, 0640},
      {"own file 0640, umask 077", Kind::OwnFile0640, 077, 0600},
      {"another account's file 0666", Kind::OthersFile0666, 022, 0644},
      {"link to a file", Kind::Link, 022, 0644},
      {"link to a device", Kind::DeviceLink, 022, 0644},
      {"pipe", Kind::Pipe, 022, 0644},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "lastlog" + std::to_string(++n) + ".txt";
    const std::string path = tmp.str(name);
    std::unique_ptr<testing::OpenWatch> watch;
    switch (c.kind) {
      case Kind::None:
        break;
      case Kind::OwnFile0640:
        tmp.write(name, "old");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        break;
      case Kind::OthersFile0666:
        if (!root) continue;
        tmp.write(name, "old");
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        break;
      case Kind::Link:
        std::filesystem::create_symlink(target, path);
        break;
      case Kind::DeviceLink:
        std::filesystem::create_symlink("/dev/full", path);
        break;
      case Kind::Pipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        watch = std::make_unique<testing::OpenWatch>(path);
        break;
    }
    {
      const testing::ScopedUmask umask(c.umask);
      ReplaceFileAtomic(path, "riga\r\n");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, ::geteuid());
    if (S_ISREG(st.st_mode)) {
      EXPECT_EQ(testing::ReadFile(path), "riga\r\n");
    }
    EXPECT_EQ(testing::ReadFile(target), "untouched\n");
    if (watch) {
      EXPECT_FALSE(watch->Opened());
    }
  }
  struct stat device {};
  ASSERT_EQ(::stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
  EXPECT_FALSE(TemporaryLeft(tmp.path()));

  std::filesystem::create_directory(tmp.path() / "dir");
  EXPECT_THROW(ReplaceFileAtomic(tmp.str("dir"), "x"), Error);
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "dir"));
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
    SizeLimit limit(1024);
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
