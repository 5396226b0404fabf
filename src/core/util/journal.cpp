/*
 * Helps write output that the systemd journal files under a priority. IsJournalStream reads
 * JOURNAL_STREAM as "device:inode" and compares both numbers with fstat of the descriptor.
 * WithSyslogPrefix puts the severity's prefix before every line of a text.
 */
#include "core/util/journal.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>

namespace tessar {

namespace {

template <typename T>
bool ParseUnsigned(std::string_view s, T& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end check rejects trailing characters, so "34x" fails instead of being read as 34.
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

bool IsJournalStream(int fd) {
  const char* env = std::getenv("JOURNAL_STREAM");
  if (!env) return false;
  const std::string_view value = env;
  const auto colon = value.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned long long device = 0, inode = 0;
  if (!ParseUnsigned(value.substr(0, colon), device) || !ParseUnsigned(value.substr(colon + 1), inode))
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

std::string_view SyslogPrefix(LogSeverity severity) {
  switch (severity) {
    case LogSeverity::Error:
      return "<3>";
    case LogSeverity::Warning:
      return "<4>";
    case LogSeverity::Info:
      break;
  }
  return "<6>";
}

std::string WithSyslogPrefix(std::string_view text, LogSeverity severity) {
  const std::string_view prefix = SyslogPrefix(severity);
  std::string out(prefix);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    // CR LF counts as a single line end, so "a\r\nb" with Error gives "<3>a\n<3>b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += '\n';
    // A prefix is added only when more text follows, so "a\n" gives "<6>a\n" with no dangling
    // prefix.
    if (i + 1 < text.size()) out += prefix;
  }
  return out;
}

}  // namespace tessar
