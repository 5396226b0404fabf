#include "core/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/util/error.h"
#include "core/util/io_error.h"

namespace tessar {

namespace {

[[noreturn]] void Fallisci(const std::string& path, int err) {
  throw FileError("impossibile scrivere il file", path, err);
}

bool ScriviTutto(int fd, std::string_view bytes, const WriteFunction& write) {
  while (!bytes.empty()) {
    const ssize_t n = write ? write(fd, bytes.data(), bytes.size()) : ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // write(2) answers 0 only when nothing more fits.
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WriteInPlace(const std::string& path, const std::string& target, std::string_view bytes,
                  const WriteFunction& write) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Fallisci(path, errno);
  int err = 0;
  if (!ScriviTutto(fd, bytes, write)) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) Fallisci(path, err);
}

// A link is followed so that the file it points at is replaced, not the link.
std::string Destinazione(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    auto target = std::filesystem::canonical(path, ec);
    if (!ec) return target.string();
  }
  return path;
}

}  // namespace

void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode,
                     const WriteFunction& write) {
  if (path.empty()) Fallisci(path, ENOENT);
  const std::string target = Destinazione(path);
  const std::filesystem::path targetPath(target);
  const std::string folder =
      targetPath.has_parent_path() ? targetPath.parent_path().string() : std::string(".");

  mode_t mode = newFileMode;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) Fallisci(path, EISDIR);
    if (!S_ISREG(old.st_mode)) return WriteInPlace(path, target, bytes, write);
    mode = old.st_mode & 07777;
  }

  std::string temp = folder + "/.tessar-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) Fallisci(path, errno);

  int err = 0;
  if (::fchmod(fd, mode) != 0 || !ScriviTutto(fd, bytes, write) || ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    Fallisci(path, err);
  }

  // The new name must survive a crash too; a folder that cannot be synced
  // still holds the complete file.
  (void)SyncFolder(folder);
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
