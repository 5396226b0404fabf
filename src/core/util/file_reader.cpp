/*
 * Reads a file whole into a string in one of two ways. ReadWholeFile follows the name;
 * ReadRegularFile goes through OpenRegularFile, which accepts only an entry that is itself a
 * regular file. Both hand the descriptor to ReadAll, which closes it and turns any failed read
 * into the kReadFile Error, so a partial read is never returned.
 */
#include "core/util/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/util/error.h"
#include "core/util/io_error.h"
#include "core/util/message_table_file.h"

namespace tessar {

namespace {
Error ReadError(const std::string& path, int err) {
  return FileError(file_messages::kReadFile, path, err);
}

// Reads all of fd (closed here).
std::string ReadAll(int fd, const std::string& path) {
  std::string content;
  struct stat st {};
  // Queue files run to megabytes: one allocation instead of a growing string.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    content.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // EINTR retries the read; any other failure keeps errno before close can change it, closes,
    // then raises.
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw ReadError(path, err);
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}
}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Non-blocking: a pipe put at the name must not hold the program waiting
  // for a writer that never comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw ReadError(path, errno);
  }
  struct stat st {};
  // A folder passes this test, and reading it then fails, raising the read Error through ReadAll.
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw ReadError(path, EINVAL);
  }
  return ReadAll(fd, path);
}

int OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    err = EINVAL;
  }
  // On refusal errno is set again after close, so the caller sees why: ELOOP from O_NOFOLLOW for a
  // link, EISDIR for a folder, EINVAL for a pipe or device.
  if (err == 0) return fd;
  ::close(fd);
  errno = err;
  return -1;
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    // A missing file or a missing folder on its path gives nullopt; every other refusal, a link
    // included, raises.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw ReadError(path, errno);
  }
  return ReadAll(fd, path);
}

}  // namespace tessar
