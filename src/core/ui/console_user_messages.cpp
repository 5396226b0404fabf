/*
 * Shows console message boxes on the error descriptor, like the Italian-named console class, and
 * can also tag them for the journal. journal_ is decided once, at construction, from the error
 * descriptor. When it is set, plain messages and unattended questions go through WithSyslogPrefix
 * with a severity taken from the flags. MostraMessaggio writes the caption and text, then returns
 * IDOK, the default answer, or the answer read from the input descriptor. CanAsk reports the same
 * interactive test that decides whether a question is asked.
 */
#include "core/ui/console_user_messages.h"

#include <unistd.h>

#include <cerrno>

#include "core/util/journal.h"
#include "core/util/text.h"

namespace tessar {

namespace {

// CR LF, lone CR and lone LF all end a line on the terminal.
std::string RigheTerminale(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      // CR LF is treated as one break, so the LF after a CR is skipped.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool RispostaOk(const std::string& answer) {
  // The answer is trimmed and lowered ASCII before comparing; any reply not in this list cancels.
  const std::string a = text::LowerAscii(text::Trim(answer));
  for (const char* ok : {"o", "ok", "y", "yes", "s", "si", "sì"})
    if (a == ok) return true;
  return false;
}

}  // namespace

const char* ConsoleUserMessages::KindCaption(int flags) const {
  // Masking keeps only the icon bits, so the button and default-button bits never change the kind
  // shown.
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      return texts_.error.c_str();
    case MB_ICONQUESTION:
      return texts_.question.c_str();
    case MB_ICONWARNING:
      return texts_.warning.c_str();
    case MB_ICONINFORMATION:
      return texts_.information.c_str();
    default:
      return nullptr;
  }
}

ConsoleUserMessages::ConsoleUserMessages(int inFd, int errFd, std::optional<bool> interactive)
    : inFd_(inFd), errFd_(errFd), interactive_(interactive), journal_(IsJournalStream(errFd)) {}

bool ConsoleUserMessages::Interactive() const {
  if (interactive_) return *interactive_;
  // When not forced, asking needs both descriptors to be terminals.
  return ::isatty(inFd_) == 1 && ::isatty(errFd_) == 1;
}

void ConsoleUserMessages::Write(const std::string& s) const {
  std::string_view rest = s;
  while (!rest.empty()) {
    const ssize_t n = ::write(errFd_, rest.data(), rest.size());
    // EINTR retries the write; a short write continues with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it; the message is lost, not fatal
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<std::string> ConsoleUserMessages::ReadLine() const {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = ::read(inFd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A final line without LF is returned as it is; nullopt means nothing at all was read.
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

int ConsoleUserMessages::MostraMessaggio(const std::string& caption, const std::string& text, int flags) {
  std::string out;
  const char* tipo = KindCaption(flags);
  out += caption.empty() ? std::string(tipo ? tipo : "") : caption + (tipo ? std::string(" - ") + tipo : "");
  out += '\n';
  out += RigheTerminale(text);
  if (out.back() != '\n') out += '\n';

  // Examples: 0x21 (OK/Cancel with question icon) gives Warning, 0x11 gives Error because the
  // error check comes first, and 0x40 gives Info.
  const bool question = (flags & 0xF) == MB_OKCANCEL;
  // A question nobody can answer takes its default, which as a rule stops
  // the start: worth a warning.
  const LogSeverity severity = (flags & 0xF0) == MB_ICONERROR                 ? LogSeverity::Error
                               : (flags & 0xF0) == MB_ICONWARNING || question ? LogSeverity::Warning
                                                                              : LogSeverity::Info;
  // The lambda captures the severity above and adds the prefix only when writing to the journal.
  const auto written = [&](const std::string& s) { return journal_ ? WithSyslogPrefix(s, severity) : s; };
  if (!question) {
    Write(written(out));
    return IDOK;
  }
  const bool defaultOk = (flags & MB_DEFBUTTON2) == 0;
  // MB_DEFBUTTON2 makes Cancel the default; without it OK is the default.
  const int defaultAnswer = defaultOk ? IDOK : IDCANCEL;
  if (!Interactive()) {
    out += (defaultOk ? texts_.answerOk : texts_.answerCancel) + "\n";
    Write(written(out));
    return defaultAnswer;
  }
  out += (defaultOk ? texts_.askOk : texts_.askCancel) + " ";
  // The prompt goes out without a journal prefix and waits on the same line for the reply.
  Write(out);
  const auto answer = ReadLine();
  if (!answer) {
    Write("\n");
    // Input that ends before any reply gives Cancel, not the default, after the newline that
    // finishes the prompt line.
    return IDCANCEL;
  }
  // Enter alone takes the default button; Escape (a control character) cancels.
  if (answer->find_first_not_of(" \t\r") == std::string::npos) return defaultAnswer;
  // Non-blank replies are matched against the accepted words; anything else is IDCANCEL.
  return RispostaOk(*answer) ? IDOK : IDCANCEL;
}

}  // namespace tessar
