#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

// Faults made for real, without mocks: a file system that fills up, reads
// the kernel refuses, a name that leads to a full device.
namespace tessar::testing {

// A tmpfs of the given size mounted at where while the object lives (when
// the process may mount: root in most containers); a real full disk.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& where, const std::string& size = "64k") : where_(where) {
    std::filesystem::create_directories(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string where_;
  bool mounted_ = false;
};

// Reads (or opens) of one file refused by the kernel through a fanotify
// permission listener: the way to make a file unreadable for root.
class DeniedReads {
 public:
  explicit DeniedReads(const std::string& path, uint64_t events = FAN_ACCESS_PERM) {
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd_ < 0) return;
    if (fanotify_mark(fd_, FAN_MARK_ADD, events, AT_FDCWD, path.c_str()) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    listener_ = std::thread([this] {
      alignas(fanotify_event_metadata) char buffer[4096];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        auto* m = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = n; FAN_EVENT_OK(m, left); m = FAN_EVENT_NEXT(m, left)) {
          fanotify_response answer{m->fd, FAN_DENY};
          (void)!::write(fd_, &answer, sizeof answer);
          ::close(m->fd);
        }
      }
    });
  }
  ~DeniedReads() {
    stop_ = true;
    if (listener_.joinable()) listener_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  DeniedReads(const DeniedReads&) = delete;
  DeniedReads& operator=(const DeniedReads&) = delete;
  bool Active() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread listener_;
};

// A name that leads to /dev/full while the object lives: every write through
// it fails with ENOSPC, for root too. The link is removed afterwards, before
// any clean-up could follow it to the device.
class FullDeviceLink {
 public:
  explicit FullDeviceLink(const std::string& name) : name_(name) {
    std::filesystem::create_symlink("/dev/full", name_);
  }
  ~FullDeviceLink() { Remove(); }
  FullDeviceLink(const FullDeviceLink&) = delete;
  FullDeviceLink& operator=(const FullDeviceLink&) = delete;
  void Remove() {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(name_, ec)))
      std::filesystem::remove(name_, ec);
  }

 private:
  std::string name_;
};

// Fills the file system that holds path with a file of that name, leaving
// exactly pagesLeft pages free: a full disk, or one with room for one small
// file more. True when the file system did fill up.
inline bool FillUp(const std::string& path, std::size_t pagesLeft) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string block(page, 'x');
  off_t size = 0;
  ssize_t n;
  while ((n = ::write(fd, block.data(), block.size())) > 0) size += n;
  const bool full = n < 0 && errno == ENOSPC;
  const auto keep = static_cast<off_t>(pagesLeft * page);
  const bool ok = full && size >= keep && ::ftruncate(fd, size - keep) == 0;
  ::close(fd);
  return ok;
}

// A symbolic link at name to target, owned by uid as if another account had
// planted it (chown -h needs root; the link is then left to the caller's
// account). Returns whether the link has that owner.
inline bool PlantLink(const std::string& target, const std::string& name, uid_t uid = 65534) {
  std::filesystem::create_symlink(target, name);
  return ::lchown(name.c_str(), uid, uid) == 0;
}

// Tells whether anything opened an entry (a pipe, a file) while it lives:
// an inotify watch on the entry itself, never on what a link points at.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Active() const { return fd_ >= 0; }
  // True once an open was seen; reads the events so far.
  bool Opened() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_OPEN) opened_ = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return opened_;
  }

 private:
  int fd_ = -1;
  bool opened_ = false;
};

// A pipe's reading end held open while the object lives, so that a writer
// that opens the pipe is let through instead of waiting for ever (a test
// that watches for the open then fails instead of hanging).
class PipeReader {
 public:
  explicit PipeReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~PipeReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The process's umask set while the object lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace tessar::testing
