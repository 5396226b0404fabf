#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/app/dm_main.h"
#include "core/forms/main_session.h"

namespace tessar {

// The main window's unattended path for a machine without a display: the
// settings are loaded into the model, the run starts by itself, every log
// line is echoed to standard output, and the exit timer ends the program
// with the run's outcome.
class ConsoleFront {
 public:
  explicit ConsoleFront(TdmMain& dm, std::FILE* out = stdout);
  ~ConsoleFront();

  // Creation, first activation (and the run in unattended mode), exit timer,
  // destruction. Returns the process exit code.
  int Esegui();

  std::chrono::milliseconds ExitTimerInterval() const { return session_.ExitTimerInterval(); }

 private:
  std::FILE* out_;
  MainSession session_;
  bool exitTimerEnabled_ = false;
};

// The configuration dialog on the console, its texts from messages: asks for
// a file name on the terminal when there is one; otherwise says why start-up
// stops, on standard error, and answers Cancel.
std::function<std::optional<std::string>(const std::string&)> DialogoConfigurazioneConsole(
    Messages& messages);

}  // namespace tessar
