#pragma once
#include <string>
#include <string_view>

namespace tessar {

// How much a line matters to whoever reads the output later: the journal's
// priorities err, warning and info.
enum class LogSeverity { Info, Warning, Error };

// Whether the descriptor is the journal's stream: systemd names it in
// JOURNAL_STREAM as "device:inode", compared with fstat(2) of the descriptor,
// so that a redirected stream is never taken for the journal.
bool IsJournalStream(int fd);

// "<3>", "<4>" or "<6>": the syslog priority prefix journald reads.
std::string_view SyslogPrefix(LogSeverity severity);

// The text with the prefix before each of its lines (CR LF, lone CR and LF
// each end one), so that journald gives every line the same priority. No
// line end is added after the last line.
std::string WithSyslogPrefix(std::string_view text, LogSeverity severity);

}  // namespace tessar
