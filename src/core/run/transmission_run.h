#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/i18n/messaggi.h"
#include "core/run/main_form_model.h"
#include "core/run/queue_sender.h"
#include "core/run/run_log.h"
#include "core/run/run_settings.h"
#include "core/ui/user_messages.h"

namespace tessar {

class TMemIniFileDERVO;
struct ConversionSettings;

// The conversion tab as the run sees it: the tick, validation before the run,
// the settings used to convert, and its save into the configuration.
class ConversioneRun {
 public:
  virtual ~ConversioneRun() = default;
  virtual bool Richiesta() const = 0;
  virtual bool ValidateConversionSettings() = 0;
  virtual const ConversionSettings& Settings() const = 0;
  virtual void SaveConversionSettings(TMemIniFileDERVO& ini) = 0;
};

// Names the run writes in its header and uses for folders and queue names.
struct AppIdentity {
  std::string company;      // NomeSocieta
  std::string program;      // NomeProdotto: the internal name
  std::string versionText;  // VersionText
  std::string environment;  // Ambiente, "{default}" when none
};

// What the controls of the main window show for a run state.
struct ControlState {
  enum class Tab { Parametri, Elaborazione };
  bool acLinguaEnabled = false;
  bool acUscitaEnabled = false;
  bool settingsTabsVisible = false;
  bool logTabVisible = false;
  bool btnElaboraEnabled = false;
  bool btnOKEnabled = false;
  Tab activeTab = Tab::Parametri;
};
ControlState UpdateControlsRules(RunState state, bool unattended);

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
