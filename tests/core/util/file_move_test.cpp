#include "core/util/file_move.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/real_faults.h"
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

// A folder on another file system than tmp's, removed afterwards: /dev/shm
// when it is one, else a tmpfs mounted for the test; empty when neither.
class OtherFileSystem {
 public:
  explicit OtherFileSystem(const TempDir& tmp) {
    struct stat here {};
    struct stat there {};
    if (::stat("/dev/shm", &there) == 0 && ::stat(tmp.path().c_str(), &here) == 0 &&
        here.st_dev != there.st_dev && ::access("/dev/shm", W_OK) == 0) {
      shm_ = std::make_unique<TempDir>("/dev/shm");
      folder_ = shm_->path();
      return;
    }
    mount_ = std::make_unique<SmallTmpfs>(tmp.str("other"), "16m");
    if (mount_->Mounted()) folder_ = tmp.path() / "other";
  }
  bool Available() const { return !folder_.empty(); }
  const fs::path& path() const { return folder_; }

 private:
  std::unique_ptr<TempDir> shm_;
  std::unique_ptr<SmallTmpfs> mount_;
  fs::path folder_;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// A copy between file systems that fails part-way (a full disk, an I/O
// error) leaves the source in place and nothing in the target's folder, not
// even the hidden temporary.
TEST(MoveFileTest, FailedCopyAcrossFileSystemsLeavesTheSourceAndNoTarget) {
  TempDir tmp;
  const std::string content(200000, 'x');  // four blocks of the copy
  const struct {
    const char* name;
    int error;  // injected at the second write; 0 for the real full disk
    const char* reason;
  } cases[] = {
      {"disk full", ENOSPC, "No space left on device"},
      {"I/O error", EIO, "Input/output error"},
      {"real full file system", 0, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SmallTmpfs> full;
    std::unique_ptr<OtherFileSystem> other;
    fs::path folder;
    if (c.error == 0) {
      full = std::make_unique<SmallTmpfs>(tmp.str("full"), "64k");
      if (!full->Mounted()) {
        std::cout << "skipped: cannot mount a tmpfs here\n";
        continue;
      }
      folder = tmp.path() / "full";
    } else {
      other = std::make_unique<OtherFileSystem>(tmp);
      if (!other->Available()) {
        std::cout << "skipped: no second file system\n";
        continue;
      }
      folder = other->path();
    }
    const std::string from = tmp.write("a.txt", content);
    int writes = 0;
    const WriteFunction write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      if (c.error != 0 && ++writes == 2) {
        errno = c.error;
        return -1;
      }
      return ::write(fd, data, size);
    };
    const std::error_code error = MoveFile(from, (folder / "a.txt").string(), write);
    EXPECT_EQ(error.value(), c.error != 0 ? c.error : ENOSPC) << error.message();
    EXPECT_NE(error.message().find(c.reason), std::string::npos) << error.message();
    EXPECT_EQ(ReadFile(from), content);
    EXPECT_TRUE(Names(folder).empty());
  }
}

// A copy between file systems is a file the move creates: it follows the
// umask and never takes a set-user-id or set-group-id bit from a source that
// another account may have made. A source that is a link is not moved: what
// it points at is never copied.
TEST(MoveFileTest, CopyAcrossFileSystemsFollowsTheUmaskAndNeverALink) {
  TempDir tmp;
  OtherFileSystem other(tmp);
  if (!other.Available()) GTEST_SKIP() << "no second file system";
  const ScopedUmask umask(077);
  const std::string from = tmp.write("a.txt", "uno");
  ASSERT_EQ(::chmod(from.c_str(), 06755), 0);
  const std::string to = (other.path() / "a.txt").string();
  EXPECT_FALSE(MoveFile(from, to));
  struct stat st {};
  ASSERT_EQ(::stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(ReadFile(to), "uno");

  const std::string secret = tmp.write("segreto.txt", "segreto");
  const std::string link = tmp.str("b.txt");
  fs::create_symlink(secret, link);
  const std::string linkTo = (other.path() / "b.txt").string();
  EXPECT_TRUE(MoveFile(link, linkTo));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linkTo)));
  for (const std::string& name : Names(other.path())) EXPECT_EQ(name, "a.txt");
}

// A link another account put at the target's name (a backup name it
// guessed) is never written through, on one file system or across two: the
// move is refused as for any existing target, and the source stays.
TEST(MoveFileTest, LinkAtTheTargetsNameIsNeverWrittenThrough) {
  TempDir tmp;
  OtherFileSystem other(tmp);
  const std::string target = tmp.write("outside/target.txt", "untouched");
  std::vector<fs::path> folders = {tmp.path() / "backup"};
  if (other.Available()) folders.push_back(other.path());
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.string());
    fs::create_directories(folder);
    const std::string from = tmp.write("queue/a.txt", "uno");
    const std::string to = (folder / "a.txt").string();
    PlantLink(target, to);
    EXPECT_EQ(MoveFile(from, to), std::errc::file_exists);
    EXPECT_EQ(ReadFile(from), "uno");
    EXPECT_EQ(ReadFile(target), "untouched");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to)));
    fs::remove(to);
  }
}

// Killed in the middle of a copy between file systems: the source is whole
// in place and no file stands under the target's name; a later move works.
TEST(MoveFileTest, KilledDuringACopyAcrossFileSystemsLeavesNoPartialTarget) {
  TempDir tmp;
  OtherFileSystem other(tmp);
  if (!other.Available()) GTEST_SKIP() << "no second file system";
  const std::string content(300000, 'y');
  const std::string from = tmp.write("a.txt", content);
  const std::string to = (other.path() / "a.txt").string();
  for (int killAt = 1; killAt <= 5; ++killAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt));
    const pid_t pid = ::fork();
    if (pid == 0) {
      int writes = 0;
      const WriteFunction write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++writes == killAt) {
          (void)!::write(fd, data, size / 2);
          ::raise(SIGKILL);
        }
        return ::write(fd, data, size);
      };
      ::_exit(MoveFile(from, to, write) ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy takes five writes";
    EXPECT_EQ(ReadFile(from), content);
    EXPECT_FALSE(fs::exists(to));
    for (const std::string& name : Names(other.path())) EXPECT_EQ(name.rfind(".tessar-move-", 0), 0u) << name;
  }
  EXPECT_FALSE(MoveFile(from, to));
  EXPECT_EQ(ReadFile(to), content);
  EXPECT_FALSE(fs::exists(from));
}

}  // namespace
}  // namespace tessar::testing
