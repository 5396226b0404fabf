#pragma once
#include <string>

#include "core/i18n/message_table_riga_comando.h"
#include "core/i18n/messages.h"

namespace tessar {

// The exit codes of the tessar process, in one place: the README's table,
// the manual page's EXIT STATUS and "tessar --help" list them, and a test
// keeps the manual page in step with this list. A transmission that ran ends
// with its outcome (0, 1, 2); a start that cannot reach a run never ends
// with 0 unless nothing is wrong (a help answer, another run under way, an
// operator's Cancel).
enum class ExitCode : int {
  NothingSent = 0,  // nothing sent; also a help or version answer, another run under way
  Accepted = 1,     // every file sent was accepted
  Failed = 2,       // a refusal or an error during the run, invalid settings included
  NoDisplay = 3,    // the window was asked for and no display answers
  Stopped = 4,      // stopped before any run on what an administrator must put right; a refused queue action
};

constexpr int ToInt(ExitCode code) {
  return static_cast<int>(code);
}

struct ExitCodeDescription {
  ExitCode code;
  MessageRecord text;
};

inline constexpr ExitCodeDescription kExitCodes[] = {
    {ExitCode::NothingSent, riga_comando::kExit0}, {ExitCode::Accepted, riga_comando::kExit1},
    {ExitCode::Failed, riga_comando::kExit2},      {ExitCode::NoDisplay, riga_comando::kExit3},
    {ExitCode::Stopped, riga_comando::kExit4},
};

// The codes of "/status", as monitoring plugins read them.
enum class StatusCode : int {
  Ok = 0,
  Warning = 1,
  Critical = 2,
  Unknown = 3,
};

constexpr int ToInt(StatusCode code) {
  return static_cast<int>(code);
}

// "tessar --help": how to call, one line per switch form, the exit codes.
std::string UsageText(Messages& messages, const std::string& program);

}  // namespace tessar
