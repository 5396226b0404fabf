#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/app/dm_main.h"
#include "core/forms/conversion_tab_model.h"
#include "core/forms/main_form_model.h"
#include "core/forms/transmission_run.h"
#include "core/run/run_log.h"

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

  std::chrono::milliseconds ExitTimerInterval() const { return exitInterval_; }

 private:
  void FormCreate();
  void FormActivate();
  int FormDestroy();

  TdmMain& dm_;
  std::FILE* out_;
  MainFormModel model_;
  ConversionTabModel conversion_;
  RunLog log_;
  std::unique_ptr<TransmissionRun> run_;
  std::chrono::milliseconds exitInterval_{5000};
  bool exitTimerEnabled_ = false;
  std::string computerName_;
  std::string defaultDataFolder_;
};

// The configuration dialog on the console, its texts from messaggi: asks for
// a file name on the terminal when there is one; otherwise says why start-up
// stops, on standard error, and answers Cancel.
std::function<std::optional<std::string>(const std::string&)> DialogoConfigurazioneConsole(
    Messaggi& messaggi);

}  // namespace tessar
