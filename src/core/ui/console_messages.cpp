/*
 * Shows message boxes on a terminal. MostraMessaggio builds a caption line from the caller's
 * caption and the kind picked by the icon bits, then appends the text with every line break turned
 * into LF and writes it all to the error descriptor. A plain message returns IDOK at once. An
 * OK/Cancel question either prints its default answer when nobody can reply, or prompts and reads
 * one line from the input descriptor. The kind names and prompts come from testi_, which
 * ImpostaTesti replaces.
 */
#include "core/ui/console_messages.h"

#include <unistd.h>

#include <cerrno>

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
      // A CR followed by LF is a single break, so the LF is skipped: "a\r\nb" becomes "a\nb", not
      // "a\n\nb".
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool RispostaOk(const std::string& answer) {
  // The answer is trimmed and lowered before comparing, so " OK " is accepted; any word not in the
  // list counts as Cancel.
  const std::string a = text::LowerAscii(text::Trim(answer));
  for (const char* ok : {"o", "ok", "y", "yes", "s", "si", "sì"})
    if (a == ok) return true;
  return false;
}

}  // namespace

const char* ConsoleMessaggiUtente::Tipo(int flags) const {
  // Only the icon bits choose the kind. For 0x121 (OK/Cancel, question, second default) this gives
  // 0x20. MB_OK alone gives nullptr, so no kind is shown.
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      return testi_.errore.c_str();
    case MB_ICONQUESTION:
      return testi_.domanda.c_str();
    case MB_ICONWARNING:
      return testi_.avviso.c_str();
    case MB_ICONINFORMATION:
      return testi_.informazione.c_str();
    default:
      return nullptr;
  }
}

ConsoleMessaggiUtente::ConsoleMessaggiUtente(int inFd, int errFd, std::optional<bool> interattivo)
    : inFd_(inFd), errFd_(errFd), interattivo_(interattivo) {}

bool ConsoleMessaggiUtente::Interattivo() const {
  if (interattivo_) return *interattivo_;
  return ::isatty(inFd_) == 1 && ::isatty(errFd_) == 1;
}

void ConsoleMessaggiUtente::Scrivi(const std::string& s) const {
  std::string_view rest = s;
  while (!rest.empty()) {
    const ssize_t n = ::write(errFd_, rest.data(), rest.size());
    // An interrupted write is retried, and a short write goes on with the bytes still left.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it; the message is lost, not fatal
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<std::string> ConsoleMessaggiUtente::LeggiRiga() const {
  std::string line;
  char c;
  for (;;) {
    const ssize_t n = ::read(inFd_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // At end of input, a last line without its LF is still returned; nullopt comes only when
    // nothing was read.
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

int ConsoleMessaggiUtente::MostraMessaggio(const std::string& caption, const std::string& text, int flags) {
  std::string out;
  const char* tipo = Tipo(flags);
  // Caption "X" with MB_ICONERROR gives "X - Errore". An empty caption shows the kind alone, or an
  // empty line when there is no kind.
  out += caption.empty() ? std::string(tipo ? tipo : "") : caption + (tipo ? std::string(" - ") + tipo : "");
  out += '\n';
  out += RigheTerminale(text);
  // back() is valid because out already holds at least the '\n' added above.
  if (out.back() != '\n') out += '\n';

  // Only a low nibble of exactly MB_OKCANCEL asks a question; any other button code is shown and
  // answered IDOK.
  const bool question = (flags & 0xF) == MB_OKCANCEL;
  if (!question) {
    Scrivi(out);
    return IDOK;
  }
  const bool defaultOk = (flags & MB_DEFBUTTON2) == 0;
  const int defaultAnswer = defaultOk ? IDOK : IDCANCEL;
  if (!Interattivo()) {
    out += (defaultOk ? testi_.rispostaOk : testi_.rispostaAnnulla) + "\n";
    Scrivi(out);
    return defaultAnswer;
  }
  out += (defaultOk ? testi_.chiediOk : testi_.chiediAnnulla) + " ";
  Scrivi(out);
  const auto answer = LeggiRiga();
  if (!answer) {
    Scrivi("\n");
    // Input that closes before any answer cancels rather than taking the default.
    return IDCANCEL;
  }
  // Enter alone takes the default button; Escape (a control character) cancels.
  if (answer->find_first_not_of(" \t\r") == std::string::npos) return defaultAnswer;
  return RispostaOk(*answer) ? IDOK : IDCANCEL;
}

}  // namespace tessar
