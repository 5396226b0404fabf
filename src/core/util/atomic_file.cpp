#include "core/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "core/util/error.h"
#include "core/util/io_error.h"
#include "core/util/message_table_file.h"

namespace tessar {

namespace {

// Links followed on the way to the configuration file, as many as the kernel follows.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fallisci(const std::string& path, int err) {
  throw FileError(file_messages::kWriteFile, path, err);
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// The program's own account or root: whose links and files may be trusted.
bool OwnOrRoot(uid_t uid) {
  return uid == ::geteuid() || uid == 0;
}

void WriteInPlace(const std::string& path, const std::string& target, std::string_view bytes,
                  const WriteFunction& write) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) Fallisci(path, errno);
  int err = 0;
  if (!WriteAllBytes(fd, bytes, write)) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) Fallisci(path, err);
}

// Writes bytes into a new file beside name and renames it over name, which
// is never opened: a link, a pipe or a file standing there is replaced.
// createMode goes to open(2) (the umask applies); exactMode, when set, is
// given to the file afterwards whatever the umask.
void ReplaceEntry(const std::string& path, const std::string& name, std::string_view bytes, mode_t createMode,
                  std::optional<mode_t> exactMode, const WriteFunction& write) {
  const std::string folder = FolderOf(name);
  std::string temp;
  const int fd = CreateUniqueFile(folder, ".tessar-", createMode, temp);
  if (fd < 0) Fallisci(path, errno);

  int err = 0;
  if ((exactMode && ::fchmod(fd, *exactMode) != 0) || !WriteAllBytes(fd, bytes, write) || ::fsync(fd) != 0)
    err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    Fallisci(path, err);
  }

  // The new name must survive a crash too; a folder that cannot be synced
  // still holds the complete file.
  (void)SyncFolder(folder);
}

// The entry the configuration form writes, with its lstat in st: path, or
// where the links of the program's own account or root lead from it; a
// chain that ends nowhere or loops gives path itself. nullopt when nothing
// stands at path.
std::optional<std::string> FollowTrustedLinks(const std::string& path, struct stat& st) {
  std::string entry = path;
  for (int followed = 0;; ++followed) {
    if (followed > kMaxLinks || ::lstat(entry.c_str(), &st) != 0) {
      if (followed == 0 || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
      return path;
    }
    if (!S_ISLNK(st.st_mode) || !OwnOrRoot(st.st_uid)) return entry;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry, ec);
    if (ec) Fallisci(path, ec.value());
    entry =
        target.is_absolute() ? target.string() : (std::filesystem::path(FolderOf(entry)) / target).string();
  }
}

}  // namespace

int CreateUniqueFile(const std::string& folder, std::string_view prefix, mode_t mode, std::string& path) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  const std::string base = folder.empty() ? std::string("./") : folder.back() == '/' ? folder : folder + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = base;
    path += prefix;
    for (int i = 0; i < 12; ++i) path += kLetters[pick(random)];
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode,
                     const WriteFunction& write) {
  if (path.empty()) Fallisci(path, ENOENT);
  struct stat old {};
  const std::optional<std::string> found = FollowTrustedLinks(path, old);
  const std::string target = found ? *found : path;

  mode_t mode = newFileMode;
  if (found && !S_ISLNK(old.st_mode)) {
    if (S_ISDIR(old.st_mode)) Fallisci(path, EISDIR);
    if (!S_ISREG(old.st_mode) && OwnOrRoot(old.st_uid)) return WriteInPlace(path, target, bytes, write);
    if (S_ISREG(old.st_mode) && OwnOrRoot(old.st_uid)) mode = old.st_mode & 07777;
  }
  // Private from the start; its final bits once nobody else can have it open.
  ReplaceEntry(path, target, bytes, 0600, mode, write);
}

void ReplaceFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode,
                       const WriteFunction& write) {
  if (path.empty()) Fallisci(path, ENOENT);
  mode_t mode = newFileMode;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) Fallisci(path, EISDIR);
    if (S_ISREG(old.st_mode) && OwnOrRoot(old.st_uid)) mode = old.st_mode & 0777;
  }
  ReplaceEntry(path, path, bytes, mode, std::nullopt, write);
}

std::error_code SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) return {err, std::generic_category()};
  return {};
}

}  // namespace tessar
