/*
 * Buffers writes to one file in a fixed block and passes them through write(2) or the injected
 * WriteFunction when the block would overflow. Create opens a fresh file, Write, WriteThrough and
 * Flush feed it, and Close or Discard ends it, because the destructor closes without flushing.
 * used_ counts the buffered bytes and flushed_ the bytes already accepted by the file; Size is
 * their sum.
 */
#include "core/util/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/util/io_error.h"
#include "core/util/message_table_file.h"

namespace tessar {

FileWriter::FileWriter(std::size_t bufferSize, WriteFunction write)
    : write_(std::move(write)), capacity_(bufferSize < 64 ? 64 : bufferSize) {
  buffer_ = std::make_unique<char[]>(capacity_);
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWriter::Create(const std::string& path, std::string displayName) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_ = path;
  displayName_ = displayName.empty() ? path : std::move(displayName);
  used_ = 0;
  flushed_ = 0;
  // A new file of its own, never what stands at the name: an old file, a
  // link or a pipe there is removed first, never opened nor followed.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  fd_ = ::open(path.c_str(), kFlags, 0666);
  // There is exactly one retry: if the name is back between the unlink and the second open, that
  // O_EXCL open fails and raises with EEXIST.
  if (fd_ < 0 && errno == EEXIST && (::unlink(path.c_str()) == 0 || errno == ENOENT))
    fd_ = ::open(path.c_str(), kFlags, 0666);
  if (fd_ < 0) throw FileError(file_messages::kCreateFile, displayName_, errno);
}

bool WriteAllBytes(int fd, std::string_view bytes, const WriteFunction& write) {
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

void FileWriter::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    // After a partial write, data and flushed_ advance by the bytes accepted, so Size counts only
    // what the file took.
    const ssize_t n = write_ ? write_(fd_, data, size) : ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(file_messages::kWritingFile, displayName_, errno);
    }
    // write(2) answers 0 only when nothing more fits.
    if (n == 0) throw FileError(file_messages::kWritingFile, displayName_, ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
    flushed_ += n;
  }
}

void FileWriter::Flush() {
  if (used_ == 0) return;
  const std::size_t n = used_;
  // used_ is cleared before writing, so after a failed flush the buffer is empty and a later Flush
  // or Close does not write those bytes again.
  used_ = 0;
  WriteAll(buffer_.get(), n);
}

void FileWriter::WriteSlow(std::string_view data) {
  Flush();
  // Data at least as large as the buffer goes straight to the file after the flush; smaller data
  // starts the emptied buffer. For example, with capacity 64 and 60 bytes used, 10 more bytes
  // flush the 60 and then buffer the 10.
  if (data.size() >= capacity_) {
    WriteAll(data.data(), data.size());
  } else {
    std::memcpy(buffer_.get(), data.data(), data.size());
    used_ = data.size();
  }
}

void FileWriter::Close(bool sync) {
  if (fd_ < 0) return;
  Flush();
  // EINVAL means this descriptor cannot be synced and counts as done.
  if (sync && ::fdatasync(fd_) != 0 && errno != EINVAL) {
    throw FileError(file_messages::kWritingFile, displayName_, errno);
  }
  const int fd = fd_;
  // fd_ is cleared before close, so after a throwing close neither a second Close nor the
  // destructor closes the same number again.
  fd_ = -1;
  // close(2) reports delayed write errors of some file systems (NFS).
  if (::close(fd) != 0 && errno != EINTR) throw FileError(file_messages::kWritingFile, displayName_, errno);
}

void FileWriter::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  used_ = 0;
  // Removes by path_, so it deletes whatever holds that name at this moment.
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace tessar
