#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/tessar_startup.h"
#include "core/forms/main_session.h"
#include "core/util/journal.h"

namespace tessar {

// The main window's unattended path for a machine without a display: the
// settings are loaded into the model, the run starts by itself, every log
// line is echoed to standard output, one line sums the run up (outcome,
// files sent, refused and left queued, a stop by a signal), and the exit
// timer ends the program with the run's outcome. Started from a terminal,
// the run also shows its progress in one line that rewrites itself;
// otherwise nothing is added. When standard output is the journal, every
// line carries its syslog priority ("<3>" errors, "<4>" warnings, "<6>" the
// rest), so that the journal can be filtered by priority.
class ConsoleFront {
 public:
  // progress: where the progress line goes; none by default unless standard
  // error is a terminal, so that a scheduled run's output stays as it was.
  explicit ConsoleFront(TessarStartup& dm, std::FILE* out = stdout, std::FILE* progress = TerminalStderr());
  ~ConsoleFront();

  // Creation, first activation (and the run in unattended mode), exit timer,
  // destruction. Returns the process exit code.
  int Esegui();

  std::chrono::milliseconds ExitTimerInterval() const { return session_.ExitTimerInterval(); }

  static std::FILE* TerminalStderr();

 private:
  void ShowProgress(const RunProgress& p);
  void Emit(const std::string& line, LogSeverity severity);
  void EmitRunSummary(const TransmissionRun& run);
  // Called with mutex_ held.
  void EraseProgress();

  std::FILE* out_;
  bool journal_;
  std::FILE* progress_;
  std::mutex mutex_;
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
  MainSession session_;
  TessarStartup& dm_;
  bool exitTimerEnabled_ = false;
};

// The configuration dialog on the console, its texts from messages: asks for
// a file name on the terminal when there is one; otherwise says why start-up
// stops, on standard error, and answers Cancel.
std::function<std::optional<std::string>(const std::string&)> DialogoConfigurazioneConsole(
    Messages& messages);

}  // namespace tessar
