#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "core/app/tessar_startup.h"
#include "core/forms/conversion_tab_model.h"
#include "core/forms/queue_tab_view.h"
#include "core/portal/http_transport.h"
#include "core/queue/run_log.h"
#include "core/run/main_form_model.h"
#include "core/run/transmission_run.h"

namespace tessar {

// The main window's loading and wiring that every front shares: the
// messages looked up once, the captions, the exit interval, the settings
// loaded into the models and the run with its dependencies. A front binds
// its widgets (or its console) to the models and the log, and starts the
// run: on its own thread (Transmit) or split over a worker.
class MainSession {
 public:
  // errorDialog answers a 401/407 during a run (may be null: the call ends
  // with its error). The error box of the run's guard goes through
  // dm.Boxes() and may be called from the worker thread: a window's
  // UserMessages must answer on its own thread. Both outlive the session.
  explicit MainSession(TessarStartup& dm, portal::InternetErrorDialog* errorDialog = nullptr);
  ~MainSession();
  MainSession(const MainSession&) = delete;
  MainSession& operator=(const MainSession&) = delete;

  // Messages looked up once (capture mode records them), label captions
  // translated, exit interval (100 ms with "nowait", else 5000).
  void PrepareTexts();
  // Acts once: computer name, DefaultDataFolder (created), settings loaded
  // into the models, ApplyConversionFields, the run wired. A value of the
  // configuration file that cannot be taken raises Error (dm_main msg09). It does not start the
  // run: in unattended mode the front does, as a press of the button.
  void LoadConfiguration();

  MainFormModel& Model() { return model_; }
  ConversionTabModel& Conversion() { return conversion_; }
  RunLog& Log() { return log_; }
  // The run; exists from LoadConfiguration on (std::logic_error before).
  TransmissionRun& Run();

  std::chrono::milliseconds ExitTimerInterval() const { return exitInterval_; }
  bool Unattended() const { return dm_.ModoBatch; }
  TessarStartup& Dm() { return dm_; }
  // The run's outcome when unattended, else 0.
  int ExitCode() const;
  const std::string& ComputerName() const { return computerName_; }
  const std::string& DefaultDataFolderPath() const { return defaultDataFolder_; }

  // What the tools beside the run need, from the fields as typed (not yet
  // taken into the model) and the configuration store; a front asks here
  // rather than reading the store itself.
  // The "Coda" tab's texts: the queue of the typed save folder (else the
  // default data folder) against the configuration's threshold.
  QueueTabView QueueView(const MainFormModel& typed) const;
  // The connection test's settings.
  RunSettings ConnectionTestSettings(const MainFormModel& typed) const;
  // The conversion tab's test button, with the transactions file's field and
  // its label's caption as shown. Its reports and a failure are told in boxes:
  // the log tab is hidden while the conversion tab is in use. Returns the
  // result file to open, empty when the test stopped before it.
  std::string TestConversion(const std::string& sourceField, const std::string& sourceCaption);
  // The conversion tab's save button: the section "conversion" into the
  // configuration store, then the confirmation box.
  void SaveConversion();

 private:
  TessarStartup& dm_;
  portal::InternetErrorDialog* errorDialog_;
  MainFormModel model_;
  ConversionTabModel conversion_;
  RunLog log_;
  std::unique_ptr<TransmissionRun> run_;
  std::chrono::milliseconds exitInterval_{5000};
  std::string computerName_;
  std::string defaultDataFolder_;
};

}  // namespace tessar
