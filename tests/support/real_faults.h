#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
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

}  // namespace tessar::testing
