#include "core/operations/set_password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/app/exit_code.h"
#include "core/app/tessar_startup.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/util/process.h"
#include "core/util/termination.h"
#include "core/util/text.h"
#include "tessar/version_info.h"

namespace tessar {

namespace {

using namespace operazioni;

// Longer than any password the cipher takes: such a line is refused there.
constexpr std::size_t kLongestLine = 65536;

void Print(std::FILE* f, const std::string& line) {
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

void Write(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One line without its end (LF, CR LF); nullopt when nothing was read or a
// termination was asked for.
std::optional<std::string> ReadLine(int fd) {
  std::string line;
  bool any = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) {
      if (TerminationRequested()) return std::nullopt;
      continue;
    }
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() < kLongestLine) line += c;
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Echo off for as long as it lives; the newline typed is still shown.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// The new password, or the reason why there is none.
struct NewPassword {
  std::optional<std::string> password;
  std::string reason;
};

NewPassword ReadNewPassword(const PasswordStreams& s, Messages& texts, const std::string& file) {
  NewPassword out;
  std::optional<std::string> first;
  if (::isatty(s.in) == 1) {
    // A password typed blind is asked twice.
    const EchoOff quiet(s.in);
    Write(s.errFd, text::Formatta(Messaggio(texts, kPasswordPrompt), {file}));
    first = ReadLine(s.in);
    if (first) {
      Write(s.errFd, Messaggio(texts, kPasswordRepeat));
      const std::optional<std::string> again = ReadLine(s.in);
      if (again != first) {
        out.reason = Messaggio(texts, again ? kPasswordsDiffer : kPasswordNotRead);
        return out;
      }
    }
  } else {
    first = ReadLine(s.in);
  }
  // Blanks around it are dropped, as the window and the run drop them.
  if (!first || text::Trim(*first).empty()) {
    out.reason = Messaggio(texts, kPasswordNotRead);
    return out;
  }
  out.password = text::Trim(*first);
  return out;
}

}  // namespace

int RunSetPassword(Services::Options options, const PasswordStreams& streams) {
  const std::string program = version::InternalName;
  const int notStored = ToInt(ExitCode::Stopped);
  try {
    TessarStartup dm(std::move(options));
    dm.TakeProgramIdentity();
    Messages& texts = dm.TextsWithoutStartUp();
    const auto refuse = [&](const std::string& reason) {
      Print(streams.err, program + ": " + reason);
      return notStored;
    };

    const std::string name = ConfigurationFileOfARun(dm);
    if (const auto conf = OpenConfigurationReadOnly(name, dm.NomeProdotto, dm.FileVersion, texts); !conf.ini)
      return refuse(conf.reason);

    const NewPassword typed = ReadNewPassword(streams, texts, name);
    if (!typed.password) return refuse(typed.reason);

    // The same lock as a run's (one per machine): a run under way would
    // save the file with the old password over the new one.
    if (!dm.Guard().TestUnicitaApplicazione(0, dm.NomeProdotto, ExecutablePath()))
      return refuse(Messaggio(texts, kPasswordLocked));
    // Read again under the lock: the file a run may just have saved.
    ReadOnlyConfiguration conf = OpenConfigurationReadOnly(name, dm.NomeProdotto, dm.FileVersion, texts);
    if (!conf.ini) return refuse(conf.reason);
    StorePortalPassword(*conf.ini, dm.Cipher(), *typed.password);
    conf.ini->UpdateFile();
    Print(streams.out, text::Formatta(Messaggio(texts, kPasswordStored), {name}));
    return ToInt(ExitCode::NothingSent);
  } catch (const std::exception& e) {
    Print(streams.err, program + ": " + text::NormalizeCrLf(e.what()));
    return notStored;
  }
}

}  // namespace tessar
