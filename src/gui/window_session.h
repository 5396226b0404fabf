/*
 * Gathers the models one main window works with: a form model, a conversion-tab model, a run log
 * and a TransmissionRun owned through a unique_ptr. All of them are tied to one TdmMain and one
 * InternetErrorDialog pointer. Callers reach the models through reference accessors, and
 * unattended mode is read from TdmMain's ModoBatch.
 */
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "core/app/dm_main.h"
#include "core/forms/conversion_tab_model.h"
#include "core/forms/main_form_model.h"
#include "core/forms/transmission_run.h"
#include "core/portal/http_transport.h"
#include "core/run/run_log.h"

namespace tessar::gui {

// The loading and wiring of the main window's models: messages, label
// captions, exit interval, settings, the run.
class WindowSession {
 public:
  WindowSession(TdmMain& dm, portal::InternetErrorDialog* errorDialog);

  void FormCreate();
  void FormActivate();

  MainFormModel& Model() { return model_; }
  ConversionTabModel& Conversion() { return conversion_; }
  RunLog& Log() { return log_; }
  // Dereferences run_ without a check, so it may be called only once a run exists; ExitCode tests
  // run_ itself.
  TransmissionRun& Run() { return *run_; }
  std::chrono::milliseconds ExitTimerInterval() const { return exitInterval_; }
  bool Unattended() const { return dm_.ModoBatch; }
  // 0 outside batch mode or while no run exists; otherwise the run's Outcome().
  int ExitCode() const { return dm_.ModoBatch && run_ ? run_->Outcome() : 0; }

 private:
  TdmMain& dm_;
  portal::InternetErrorDialog* errorDialog_;
  MainFormModel model_;
  ConversionTabModel conversion_;
  RunLog log_;
  std::unique_ptr<TransmissionRun> run_;
  std::chrono::milliseconds exitInterval_{5000};
  std::string computerName_;
  std::string defaultDataFolder_;
};

}  // namespace tessar::gui
