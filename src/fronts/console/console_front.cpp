/*
 * Runs the program without a display. It loads the texts and the configuration, and in unattended
 * mode it transmits the queue by itself. Every log line is echoed to out, with syslog priority
 * prefixes when out is the journal. The run ends with a one-line summary and an optional wait for
 * the exit timer. On a terminal, ShowProgress draws a progress line that EraseProgress wipes
 * before each log line; mutex_ guards that shared progress state. DialogoConfigurazioneConsole
 * supplies the console form of the configuration-file question.
 */
#include "fronts/console/console_front.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>

#include "core/forms/progress_text.h"
#include "core/i18n/message_table_console.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/queue/queue_overview.h"
#include "core/util/error.h"
#include "core/util/stop_token.h"
#include "core/util/termination.h"
#include "core/util/text.h"

namespace tessar {

std::function<std::optional<std::string>(const std::string&)> DialogoConfigurazioneConsole(
    Messages& messages) {
  return [&messages](const std::string& proposed) -> std::optional<std::string> {
    // A prompt needs standard input to read the answer and standard error to show the question. If
    // either is not a terminal, the reason is written and nullopt stands for Cancel.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
      const std::string reason =
          "TESSAR: " + text::Formatta(Messaggio(messages, console::kNoConfigurationNoTerminal), {proposed});
      std::cerr << (IsJournalStream(STDERR_FILENO) ? WithSyslogPrefix(reason, LogSeverity::Error) : reason)
                << "\n";
      return std::nullopt;
    }
    std::cerr << Messaggio(messages, console::kConfigurationChoiceTitle) << "\n"
              << text::Formatta(Messaggio(messages, console::kFileNamePrompt), {proposed}) << std::flush;
    std::string line;
    // End of input or a read error also counts as Cancel. An answer that is empty after trimming
    // keeps the proposed name.
    if (!std::getline(std::cin, line)) return std::nullopt;
    line = text::Trim(line);
    return line.empty() ? proposed : line;
  };
}

std::FILE* ConsoleFront::TerminalStderr() {
  return ::isatty(STDERR_FILENO) ? stderr : nullptr;
}

ConsoleFront::ConsoleFront(TessarStartup& dm, std::FILE* out, std::FILE* progress)
    : out_(out), journal_(out && IsJournalStream(::fileno(out))), progress_(progress), session_(dm), dm_(dm) {
  RunLog::Observer echo;
  echo.lineWithSeverity = [this](std::size_t, const std::string& line, LogSeverity severity) {
    {
      // The log line takes the progress line's place; the next report draws it again.
      const std::lock_guard lock(mutex_);
      EraseProgress();
    }
    Emit(line, severity);
  };
  session_.Log().AddObserver(std::move(echo));
}

void ConsoleFront::Emit(const std::string& line, LogSeverity severity) {
  const std::string shown = journal_ ? WithSyslogPrefix(line, severity) : line;
  std::fputs(shown.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void ConsoleFront::EmitRunSummary(const TransmissionRun& run) {
  const LastRunSummary& s = run.LastRun();
  // The run counts as failed if either the summary or the run's overall outcome says so. For the
  // severity, failure outranks a stop by a signal: Error, else Warning when stopped, else Info.
  const bool failed = s.outcome == LastRunSummary::Outcome::Failed || run.Outcome() >= OutcomeFailed;
  const bool stopped = TerminationRequested();
  Messages& m = dm_.Catalogue();
  const std::string outcome =
      Messaggio(m, failed                                           ? operazioni::kOutcomeRefusedOrError
                   : s.outcome == LastRunSummary::Outcome::Accepted ? operazioni::kOutcomeAccepted
                                                                    : operazioni::kOutcomeNothingSent);
  const std::string line = text::Formatta(
      Messaggio(m, stopped ? console::kRunEndedBySignal : console::kRunEnded),
      {outcome, std::to_string(s.filesSent), std::to_string(s.filesRefused), std::to_string(s.filesQueued)});
  Emit(line, failed ? LogSeverity::Error : stopped ? LogSeverity::Warning : LogSeverity::Info);
}

ConsoleFront::~ConsoleFront() = default;

int ConsoleFront::Esegui() {
  // A run catches its own errors; what reaches here stopped the window
  // before it could run, a value of the configuration file as a rule.
  try {
    session_.PrepareTexts();
    session_.LoadConfiguration();
  } catch (const std::exception& e) {
    // The reason's line ends are normalised before it is shown. The start-stopped summary is
    // written only when a configuration file is loaded.
    const std::string reason = text::NormalizeCrLf(e.what());
    session_.Dm().MessaggioErrore(reason);
    if (dm_.IniConfigurazione) WriteStartStoppedSummary(dm_, *dm_.IniConfigurazione, reason);
    return ToInt(ExitCode::Stopped);
  }
  TransmissionRun& run = session_.Run();
  // This is set before the run, so that the run can ask for the wait at the end of Esegui.
  run.onEnableExitTimer = [this] { exitTimerEnabled_ = true; };
  // Unattended: the run starts by itself, as a press of "TRASMISSIONE".
  if (session_.Unattended()) {
    // With no progress stream, Transmit does the whole run. With one, the run is split into
    // BeginRun, RunQueue and EndRun, so that a progress callback can be passed. EndRun runs even
    // when BeginRun returned false.
    if (!progress_) {
      run.Transmit();
    } else {
      if (run.BeginRun()) {
        const StopToken stop;
        run.RunQueue(stop, [this](const RunProgress& p) { ShowProgress(p); });
      }
      {
        // The progress line is wiped before EndRun, so that the lines EndRun logs and the summary
        // start at the left margin.
        const std::lock_guard lock(mutex_);
        EraseProgress();
      }
      run.EndRun();
    }
    EmitRunSummary(run);
  }
  if (exitTimerEnabled_) {
    // A termination request ends the wait early: the outcome is already known.
    const auto deadline = std::chrono::steady_clock::now() + session_.ExitTimerInterval();
    // The wait sleeps in slices of at most 20 ms, so a termination request is noticed within about
    // that time. A 3 s interval means roughly 150 sleeps.
    while (!TerminationRequested() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
  }
  return session_.ExitCode();
}

void ConsoleFront::ShowProgress(const RunProgress& p) {
  const std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // A terminal redrawn at every block would slow the run down.
  if (progressShown_ && p.done != p.total && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  // "\r\033[K" moves to the line's start and clears it, so a shorter text leaves nothing of the
  // longer one before it.
  const std::string line = "\r\033[K" + ProgressText(p, dm_.Catalogue());
  std::fputs(line.c_str(), progress_);
  std::fflush(progress_);
  progressShown_ = true;
}

void ConsoleFront::EraseProgress() {
  if (!progressShown_) return;
  std::fputs("\r\033[K", progress_);
  std::fflush(progress_);
  progressShown_ = false;
}

}  // namespace tessar
