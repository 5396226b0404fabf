#include "core/app/help_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/util/text.h"

namespace tessar {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// The page that forwards to the address.
std::string PageText(const std::string& address) {
  const std::string a = text::XmlEscape(address);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta http-equiv=\"refresh\" content=\"0; url=" +
         a + "\"></head><body><a href=\"" + a + "\">" + a + "</a></body></html>\n";
}

// Starts the opener; its process id, or -1 when none could be run.
pid_t StartOpener(const std::vector<std::string>& openers, const std::string& target) {
  for (const std::string& opener : openers) {
    if (::access(opener.c_str(), X_OK) != 0) continue;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      // Only async-signal-safe calls here: the parent may have threads.
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
      }
      ::execl(opener.c_str(), opener.c_str(), target.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  return -1;
}

// The opener's outcome once it has ended: true when it succeeded.
bool Succeeded(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a graphical session is named: without one no opener can show a
// page, and a text browser would need the terminal a detached opener lacks.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

std::string HelpAddress(const std::string& guide, int helpNumber) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : guide) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "#help-" + std::to_string(helpNumber);
}

std::string LocalFileOf(const std::string& address) {
  constexpr std::string_view kScheme = "file://";
  if (address.compare(0, kScheme.size(), kScheme) != 0) return {};
  const std::string_view rest = std::string_view(address).substr(kScheme.size());
  const std::string_view path = rest.substr(0, rest.find_first_of("#?"));
  return text::PercentDecode(path);
}

DesktopHelpOpener::DesktopHelpOpener() : DesktopHelpOpener(Options{}) {}

DesktopHelpOpener::DesktopHelpOpener(Options options) : options_(std::move(options)) {}

DesktopHelpOpener::~DesktopHelpOpener() {
  // Openers still running are left to end by themselves: the process that
  // inherits them reaps them once this one has ended.
  for (const pid_t pid : running_) ::waitpid(pid, nullptr, WNOHANG);
  if (pageFd_ < 0) return;
  // Removed only while the name still holds the file written here.
  struct stat own {};
  struct stat named {};
  if (!options_.leavePage && ::fstat(pageFd_, &own) == 0 && ::lstat(page_.c_str(), &named) == 0 &&
      own.st_dev == named.st_dev && own.st_ino == named.st_ino)
    ::unlink(page_.c_str());
  ::close(pageFd_);
}

std::string DesktopHelpOpener::ForwardingPage(const std::string& address) {
  if (pageFd_ < 0) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessar-guide-XXXXXX.html";
    // A file only this user can read, made here: never one found at the name.
    const int fd = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
    if (fd < 0) return {};
    pageFd_ = fd;
    page_ = pattern;
  }
  // Written again through the descriptor kept open, never by its name.
  const std::string page = PageText(address);
  if (::ftruncate(pageFd_, 0) != 0 ||
      ::pwrite(pageFd_, page.data(), page.size(), 0) != static_cast<ssize_t>(page.size()))
    return {};
  return page_;
}

bool DesktopHelpOpener::Open(const std::string& address) {
  const std::string file = LocalFileOf(address);
  std::error_code ec;
  if (!file.empty() && !std::filesystem::is_regular_file(file, ec)) return false;
  if (!DisplayNamed()) return false;
  std::string page;
  if (!file.empty() && address.find('#') != std::string::npos) page = ForwardingPage(address);
  const pid_t pid = StartOpener(options_.openers, page.empty() ? address : page);
  if (pid < 0) return false;
  const auto end = std::chrono::steady_clock::now() + options_.answerWait;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return Succeeded(status);
    if (ended < 0) return true;  // reaped elsewhere: nothing more to know
    if (std::chrono::steady_clock::now() >= end) break;
    const timespec pause{0, 20'000'000};
    ::nanosleep(&pause, nullptr);
  }
  // Still running: it has found its program, or is still looking for one.
  running_.push_back(pid);
  return true;
}

int DesktopHelpOpener::LateFailures() {
  int failures = 0;
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    const pid_t ended = ::waitpid(*it, &status, WNOHANG);
    if (ended == 0) {
      ++it;
      continue;
    }
    if (ended == *it && !Succeeded(status)) ++failures;
    it = running_.erase(it);
  }
  return failures;
}

}  // namespace tessar
