#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tessar {

// Replaces write(2) for the files a FileWriter writes; tests inject failures
// (a full disk, an I/O error) through it. Same contract as write(2).
using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes every byte through write (write(2) when empty), again after EINTR.
// False with errno set when it cannot; a write that answers 0 (nothing more
// fits) sets ENOSPC.
bool WriteAllBytes(int fd, std::string_view bytes, const WriteFunction& write = {});

// Buffered writer of one file through write(2), for files of any size in
// constant memory. Failures raise Error naming displayName and the system error.
class FileWriter {
 public:
  explicit FileWriter(std::size_t bufferSize = std::size_t{1} << 20, WriteFunction write = {});
  ~FileWriter();  // closes without flushing
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates path as a new file (mode 0666 less the umask), replacing any
  // file, link or pipe of that name without opening or following it.
  // displayName is the name used in error messages (empty: path).
  void Create(const std::string& path, std::string displayName = {});
  bool IsOpen() const { return fd_ >= 0; }

  void Write(std::string_view data) {
    if (data.size() <= capacity_ - used_) {
      if (!data.empty()) std::memcpy(buffer_.get() + used_, data.data(), data.size());
      used_ += data.size();
    } else {
      WriteSlow(data);
    }
  }
  // Writes large data straight from where it stands, after the buffered bytes.
  void WriteThrough(std::string_view data) {
    Flush();
    WriteAll(data.data(), data.size());
  }
  void Flush();
  // Flushes, forces the data to the storage device and closes.
  void Close(bool sync);
  // Closes without flushing and deletes the file (after a failure).
  void Discard() noexcept;

  // Bytes written to the file so far, buffered ones included.
  long long Size() const { return flushed_ + static_cast<long long>(used_); }
  std::size_t BufferSize() const { return capacity_; }
  const std::string& Path() const { return path_; }

 private:
  void WriteSlow(std::string_view data);
  void WriteAll(const char* data, std::size_t size);

  WriteFunction write_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  long long flushed_ = 0;
  int fd_ = -1;
  std::string path_;
  std::string displayName_;
};

}  // namespace tessar
