#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/forms/conversione_run.h"
#include "core/forms/main_form_model.h"
#include "core/i18n/messaggi.h"
#include "core/run/app_identity.h"
#include "core/run/queue_sender.h"
#include "core/run/run_log.h"
#include "core/run/run_settings.h"
#include "core/ui/user_messages.h"

namespace tessar {

// The URL as typed made into the portal's base: scheme, "/" and "servlet/".
std::string NormalizeUrl(const std::string& typed);

// Common application data + company + program [+ environment] + "/".
std::string DefaultDataFolder(const std::string& commonAppData, const AppIdentity& id);

// One transmission run, what the "TRASMISSIONE" button does.
class TransmissionRun {
 public:
  struct Dependencies {
    MainFormModel& model;
    ConversioneRun& conversion;
    RunLog& log;
    Messaggi& messaggi;
    MessaggiUtente& messaggiUtente;
    TMemIniFileDERVO& config;
    std::function<std::string(const std::string&)> criptaPassword;
    // Creates the portal client for the run's settings (its transport).
    std::function<std::unique_ptr<QueueSender>(const RunSettings&)> makeSender;
    AppIdentity identity;
    bool unattended = false;
    std::string computerName;
    std::string defaultDataFolder;
  };

  explicit TransmissionRun(Dependencies deps) : d_(std::move(deps)) {}

  // The whole run; never raises (errors are logged and raise the outcome).
  void btnElaboraClick();
  // "OK" on the log tab: back to the settings.
  void btnOKClick();

  RunState State() const { return state_; }
  int Outcome() const { return outcome_; }
  const RunSettings& Settings() const { return settings_; }
  const std::vector<std::string>& QueueList() const { return queueList_; }

  // Called whenever the state changes (UpdateControls of the front).
  std::function<void(RunState)> onStateChanged;
  // Called when an unattended run has finished: the front starts its exit timer.
  std::function<void()> onEnableExitTimer;

 private:
  void SetState(RunState s);
  bool ReadAndCheckSettings();
  void StoreSettings();
  void EchoSettings();
  void PrepareFolders();
  void RunQueue();
  void HandleError(const std::exception& e);
  void SaveLogs(bool settingsValid);

  Dependencies d_;
  RunState state_ = RunState::Idle;
  int outcome_ = OutcomeNothingSent;
  RunSettings settings_;
  std::vector<std::string> queueList_;
};

}  // namespace tessar
