#include "core/util/file_move.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tessar {

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

std::error_code CopyAll(int in, int out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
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

// Copies source to a new target, then removes source; on any failure the
// target is removed again.
std::error_code CopyThenUnlink(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return LastError();
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const std::error_code error = LastError();
    ::close(in);
    return error;
  }
  std::error_code error = CopyAll(in, out);
  if (!error && ::fdatasync(out) != 0 && errno != EINVAL) error = LastError();
  if (::close(out) != 0 && !error) error = LastError();
  ::close(in);
  if (!error && ::unlink(source.c_str()) != 0) error = LastError();
  if (error) ::unlink(target.c_str());
  return error;
}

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

}  // namespace

std::error_code MoveFile(const std::string& from, const std::string& to) {
  const std::error_code error = RenameNoReplace(from, to);
  if (error != std::errc::cross_device_link) return error;
  return CopyThenUnlink(from, to);
}

}  // namespace tessar
