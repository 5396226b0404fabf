#include "core/app/help_opener.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/util/text.h"

namespace tessar {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// A page that forwards to the address, in a file only this user can read;
// empty when it cannot be written.
std::string ForwardingPage(const std::string& address) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessar-guide-XXXXXX.html";
  const int fd = ::mkstemps(pattern.data(), 5);
  if (fd < 0) return {};
  const std::string a = text::XmlEscape(address);
  const std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"0; url=" +
      a + "\"></head><body><a href=\"" + a + "\">" + a + "</a></body></html>\n";
  const bool ok = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  ::close(fd);
  if (!ok) {
    ::unlink(pattern.c_str());
    return {};
  }
  return pattern;
}

// Starts the opener detached (its child is adopted by init, so no zombie
// stays behind); false when none is installed, when it could not be started,
// or when it ended at once with a failure (xdg-open says so with its exit
// status when nothing can show the page). One still running after a moment
// has found its program: some openers run the browser in the foreground.
bool StartOpener(const std::string& target) {
  for (const char* opener : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open"}) {
    if (::access(opener, X_OK) != 0) continue;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      const pid_t child = ::fork();
      if (child < 0) ::_exit(127);
      if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
          ::dup2(null, STDIN_FILENO);
          ::dup2(null, STDOUT_FILENO);
        }
        ::execl(opener, opener, target.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Only async-signal-safe calls here: the parent may have threads.
      const timespec pause{0, 50'000'000};
      for (int waited = 0; waited < 40; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
          ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
        ::nanosleep(&pause, nullptr);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return false;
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

bool DesktopHelpOpener::Open(const std::string& address) {
  const std::string file = LocalFileOf(address);
  std::error_code ec;
  if (!file.empty() && !std::filesystem::is_regular_file(file, ec)) return false;
  if (!DisplayNamed()) return false;
  std::string page;
  if (!file.empty() && address.find('#') != std::string::npos) page = ForwardingPage(address);
  const bool opened = StartOpener(page.empty() ? address : page);
  // Nobody will read the page: it must not stay behind.
  if (!opened && !page.empty()) ::unlink(page.c_str());
  return opened;
}

}  // namespace tessar
