#include "core/util/file_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/util/atomic_file.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tessar {

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

std::error_code CopyAll(int in, int out, const WriteFunction& write) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      const auto size = static_cast<std::size_t>(n - done);
      const ssize_t w = write ? write(out, buffer + done, size) : ::write(out, buffer + done, size);
      if (w > 0) {
        done += w;
      } else if (w == 0) {
        return std::make_error_code(std::errc::no_space_on_device);
      } else if (errno != EINTR) {
        return LastError();
      }
    }
  }
}

// Copies source under a temporary name beside target, syncs it, gives it the
// target's name, syncs that folder, and only then removes source.
std::error_code CopyThenUnlink(const std::string& source, const std::string& target,
                               const WriteFunction& write) {
  // The file itself, never what a link points at; a pipe is not waited on.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return LastError();
  struct stat st {};
  std::error_code error;
  if (::fstat(in, &st) != 0) {
    error = LastError();
  } else if (S_ISDIR(st.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(st.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  }
  if (error) {
    ::close(in);
    return error;
  }
  const std::string targetFolder = FolderOf(target);
  // Hidden and without "!": no listing takes it for a queue file. The copy
  // keeps the source's permission bits, as a rename would, less the umask
  // and any set-id bit (the source may be another account's file).
  std::string temp;
  const int out = CreateUniqueFile(targetFolder, ".tessar-move-", st.st_mode & 0777, temp);
  if (out < 0) {
    error = LastError();
    ::close(in);
    return error;
  }
  error = CopyAll(in, out, write);
  if (!error && ::fsync(out) != 0 && errno != EINVAL) error = LastError();
  if (::close(out) != 0 && !error) error = LastError();
  ::close(in);
  if (!error) error = RenameNoReplace(temp, target);
  if (error) {
    ::unlink(temp.c_str());
    return error;
  }
  // The copy's name must be on the device before the source goes.
  if (const std::error_code synced = SyncFolder(targetFolder)) {
    ::unlink(target.c_str());
    return synced;
  }
  if (::unlink(source.c_str()) != 0) {
    error = LastError();
    ::unlink(target.c_str());
    return error;
  }
  // A source folder that cannot be synced still lost the name in memory; at
  // worst a power loss brings the source back beside its copy.
  (void)SyncFolder(FolderOf(source));
  return {};
}

}  // namespace

std::error_code RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return LastError();
  // File systems without RENAME_NOREPLACE: link fails on an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) return LastError();
  if (::unlink(from.c_str()) != 0) {
    const std::error_code error = LastError();
    ::unlink(to.c_str());
    return error;
  }
  return {};
}

std::error_code MoveFile(const std::string& from, const std::string& to, const WriteFunction& write) {
  const std::error_code error = RenameNoReplace(from, to);
  if (error == std::errc::cross_device_link) return CopyThenUnlink(from, to, write);
  if (error) return error;
  // The target's folder first: where the two are not committed together, a
  // power loss in between leaves the file in both folders, never in neither.
  (void)SyncFolder(FolderOf(to));
  (void)SyncFolder(FolderOf(from));
  return {};
}

}  // namespace tessar
