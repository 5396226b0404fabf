#pragma once
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/queue/app_identity.h"
#include "core/queue/last_run.h"
#include "core/queue/queue_delivery.h"
#include "core/queue/queue_sender.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"
#include "core/run/main_form_model.h"
#include "core/run/run_conversion.h"
#include "core/ui/user_messages.h"
#include "core/util/run_progress.h"
#include "core/util/stop_token.h"

namespace tessar {

// The URL as typed made into the portal's base: scheme, "/" and "servlet/".
std::string NormalizeUrl(const std::string& typed);

// What the connection test needs of the fields as they stand: the portal's
// base, the proxy and its credentials, the bypass tick; and of the
// configuration, when there is one, the call limit and the trusted authorities.
RunSettings ConnectionTestSettings(const MainFormModel& model, const IniFile* config);

// The secrets of the fields as a run takes them (trimmed): the passwords and
// the password in the portal's or the proxy's address.
SecretMask FieldSecrets(const MainFormModel& model);

// One transmission run, what the "TRASMISSIONE" button does. A window runs
// BeginRun on its own thread, then RunQueue and EndRun on a worker; the
// console runs all three with Transmit. During RunQueue the
// run reads only what BeginRun took from the fields, so the window's models
// may change meanwhile; the log takes lines from any thread.
class TransmissionRun {
 public:
  struct Dependencies {
    MainFormModel& model;
    RunConversion& conversion;
    RunLog& log;
    Messages& messages;
    // The error box of the run's guard. RunQueue may call it from the worker
    // thread: a window's implementation answers on its own thread.
    UserMessages& userMessages;
    IniFile& config;
    std::function<std::string(const std::string&)> criptaPassword;
    // Creates the portal client for the run's settings (its transport).
    std::function<std::unique_ptr<QueueSender>(const RunSettings&)> makeSender;
    AppIdentity identity;
    bool unattended = false;
    std::string computerName;
    std::string defaultDataFolder;
  };

  explicit TransmissionRun(Dependencies deps) : d_(std::move(deps)) {}

  // Named points of the delivery and the write(2) of the log files, for
  // tests that stop the process there; empty in the program.
  void SetDeliveryHooks(DeliveryHooks hooks) { hooks_ = std::move(hooks); }

  // The whole run on the calling thread: BeginRun, RunQueue when it says so,
  // EndRun. Never raises (errors are logged and raise the outcome).
  void Transmit();

  // Window thread: state Running, header, the fields read, checked, stored
  // and echoed, folders prepared. True when RunQueue must follow.
  bool BeginRun();
  // Any thread: segmentation and delivery inside the run's error guard. A
  // stop (the caller's or the operator's) ends it quietly, the files not
  // accepted left in the queue. Never raises.
  void RunQueue(const StopToken& stop, const ProgressFunction& progress);
  // Any thread, while the run works: the operator's stop. It is honoured
  // where any stop is (between queue files, during the segmentation, during a
  // portal call after its grace) and the log says the operator stopped the
  // run when it cut the run short. Forgotten at the next BeginRun.
  void StopByOperator() { operatorStop_.RequestStop(); }
  // After BeginRun (and RunQueue), on any one thread: summary and logs
  // saved, state Finished (Idle with an empty log), the exit timer started
  // when unattended. A file that cannot
  // be written gives an error line (in the files that can) and outcome 2.
  void EndRun();
  // "OK" on the log tab: back to the settings.
  void ReturnToSettings();

  // What a dry run takes from BeginRun: the header, the checks (folders
  // tested for writing without writing into them), the echo and the working
  // folders' paths; nothing is stored, created or sent, the state stays.
  // True when the settings are valid.
  bool CheckSettingsOnly();
  // The conversion the queue part would use; null when the lines go unconverted.
  const ConversionSettings* QueueConversion() const {
    return settings_.conversionEnabled ? &conversionSettings_ : nullptr;
  }
  // The summary EndRun made: written in the save folder except for an
  // operator's run with invalid settings; kept also when it could not be written.
  const LastRunSummary& LastRun() const { return lastRun_; }

  RunState State() const { return state_.load(); }
  // May be read from any thread; final once RunQueue has returned.
  int Outcome() const { return outcome_.load(); }
  // The last BeginRun found the settings invalid (the run stopped there).
  bool SettingsRefused() const { return settingsRefused_; }
  // The last run was cut short by StopByOperator.
  bool StoppedByOperator() const { return stoppedByOperator_; }
  // How far the last run came, as its progress is shown once it has ended:
  // the files the portal accepted of those the delivery listed; how far the
  // segmentation came when the run ended there; nothing when no step began
  // (settings refused, an error or a stop before the segmentation reported).
  // Read it when no RunQueue is working.
  std::optional<RunProgress> EndProgress() const;
  // Both kept until the next run; read them when no RunQueue is working.
  const RunSettings& Settings() const { return settings_; }
  const std::vector<std::string>& QueueList() const { return queueList_; }

  // Called whenever the state changes (UpdateControls of the front), on the
  // thread that changes it: BeginRun's, EndRun's, ReturnToSettings's.
  std::function<void(RunState)> onStateChanged;
  // Called when an unattended run has finished: the front starts its exit timer.
  std::function<void()> onEnableExitTimer;

 private:
  void SetState(RunState s);
  bool ReadAndCheckSettings();
  void StoreSettings();
  void EchoSettings();
  void PrepareFolders();
  void SetFolderPaths();
  void NoteError(const std::string& text);
  void WarnIfQueueStale();
  // False when the summary could not be written (logged, outcome 2).
  bool WriteLastRunSummary();
  void HandleError(const std::exception& e);
  void RaiseOutcome(int level);
  // A failure after the delivery: an error line, the first error, outcome 2.
  void FailRun(const std::exception& e);
  void SaveLogs(bool settingsValid);

  Dependencies d_;
  DeliveryHooks hooks_;
  std::atomic<RunState> state_{RunState::Idle};
  std::atomic<int> outcome_{OutcomeNothingSent};
  bool settingsValid_ = false;
  bool settingsRefused_ = false;
  StopToken operatorStop_;
  bool stoppedByOperator_ = false;
  // The run's last progress report, kept by the thread running the queue.
  std::optional<RunProgress> lastProgress_;
  RunSettings settings_;
  // Taken at BeginRun: the tab may change while the queue runs.
  ConversionSettings conversionSettings_{};
  std::vector<std::string> queueList_;
  // Folders are probed by writing into them, except in a dry run.
  bool probeFolders_ = true;
  std::chrono::system_clock::time_point started_{};
  DeliveryCounts counts_;
  // Set by the thread running the queue, read by EndRun after it.
  std::string firstError_;
  LastRunSummary lastRun_;
};

}  // namespace tessar
