#include "core/run/transmission_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/i18n/message_table_main.h"
#include "core/queue/queue_overview.h"
#include "core/queue/run_queue.h"
#include "core/queue/transactions_file.h"
#include "core/run/configuration_file.h"
#include "core/settings/ini_file.h"
#include "core/util/error.h"
#include "core/util/folders.h"
#include "core/util/joined_text.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {
using namespace fm_main;
constexpr const char* kDefaultEnvironment = "{default}";

// Writable as far as the permissions tell, without leaving a trace.
bool FolderLooksWritable(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Non-numeric text counts as 0.
int32_t ReadNumber(const std::string& trimmed) {
  return text::ParseDecimal(trimmed).value_or(0);
}
}  // namespace

std::string NormalizeUrl(const std::string& typed) {
  std::string url = typed;
  if (!text::ContainsIgnoreCase(url, "://")) url = "http://" + url;
  if (!text::EndsWithIgnoreCase(url, "/")) url += "/";
  if (!text::EndsWithIgnoreCase(url, "servlet/")) url += "servlet/";
  return url;
}

SecretMask FieldSecrets(const MainFormModel& m) {
  RunSettings typed;
  typed.url = text::Trim(m.edURL.text);
  typed.password = text::Trim(m.edPassword.text);
  typed.proxyAddress = text::Trim(m.edProxyAddress.text);
  typed.proxyPassword = text::Trim(m.edProxyPassword.text);
  return RunSecrets(typed);
}

RunSettings ConnectionTestSettings(const MainFormModel& m, const IniFile* config) {
  RunSettings s;
  s.url = NormalizeUrl(text::Trim(m.edURL.text));
  // Never sent by the test; known to it so that its lines can hide it.
  s.password = text::Trim(m.edPassword.text);
  s.proxyEnabled = m.cbProxyEnabled;
  s.proxyAddress = text::Trim(m.edProxyAddress.text);
  s.proxyPort = text::ParseDecimal(text::Trim(m.edProxyPort.text)).value_or(0);
  s.proxyUserName = text::Trim(m.edProxyUsername.text);
  s.proxyPassword = text::Trim(m.edProxyPassword.text);
  s.bypassCertCheck = m.cbBypassCertCheck;
  if (config) {
    s.callTimeoutSeconds = CallTimeoutSeconds(*config);
    s.caFile = CaFile(*config);
  }
  return s;
}

void TransmissionRun::SetState(RunState s) {
  state_.store(s);
  if (onStateChanged) onStateChanged(s);
}

void TransmissionRun::RaiseOutcome(int level) {
  int current = outcome_.load();
  while (current < level && !outcome_.compare_exchange_weak(current, level)) {
  }
}

void TransmissionRun::ReturnToSettings() {
  SetState(RunState::Idle);
}

void TransmissionRun::Transmit() {
  if (BeginRun()) {
    const StopToken stop;
    RunQueue(stop, {});
  }
  EndRun();
}

bool TransmissionRun::CheckSettingsOnly() {
  outcome_.store(OutcomeNothingSent);
  d_.log.Clear();
  std::vector<std::string> header{d_.identity.company, d_.identity.program, d_.identity.versionText};
  d_.log.LogLine(UnisciElenco(header, " "), false);
  if (d_.identity.environment != kDefaultEnvironment) d_.log.LogLine(d_.identity.environment, false);
  d_.log.LogLine("", false);
  probeFolders_ = false;
  settingsValid_ = ReadAndCheckSettings();
  probeFolders_ = true;
  if (!settingsValid_) return false;
  EchoSettings();
  SetFolderPaths();
  WarnIfQueueStale();
  if (settings_.conversionEnabled) conversionSettings_ = d_.conversion.Settings();
  return true;
}

bool TransmissionRun::BeginRun() {
  operatorStop_.Reset();
  stoppedByOperator_ = false;
  lastProgress_.reset();
  outcome_.store(OutcomeNothingSent);
  started_ = std::chrono::system_clock::now();
  counts_ = {};
  firstError_.clear();
  d_.log.Clear();
  SetState(RunState::Running);

  std::vector<std::string> header{d_.identity.company, d_.identity.program, d_.identity.versionText};
  d_.log.LogLine(UnisciElenco(header, " "), false);
  if (d_.identity.environment != kDefaultEnvironment) d_.log.LogLine(d_.identity.environment, false);
  d_.log.LogLine("", false);

  settingsValid_ = ReadAndCheckSettings();
  settingsRefused_ = !settingsValid_;
  if (!settingsValid_) return false;
  // A configuration file that cannot be written must not leave the run
  // half-done and the window stuck in Running: it is handled as a run error.
  try {
    StoreSettings();
  } catch (const std::exception& e) {
    HandleError(e);
  }
  EchoSettings();
  PrepareFolders();
  WarnIfQueueStale();
  if (settings_.conversionEnabled) conversionSettings_ = d_.conversion.Settings();
  return outcome_.load() < OutcomeFailed;
}

void TransmissionRun::EndRun() {
  // The summary first, so that its failure is in the logs; written again
  // when saving the logs failed, so that it tells the final outcome.
  const bool summarySaved = WriteLastRunSummary();
  const int outcome = outcome_.load();
  SaveLogs(settingsValid_);
  if (summarySaved && outcome_.load() != outcome) WriteLastRunSummary();
  SetState(d_.log.Count() > 0 ? RunState::Finished : RunState::Idle);
  if (state_.load() == RunState::Finished && d_.unattended && onEnableExitTimer) onEnableExitTimer();
}

bool TransmissionRun::ReadAndCheckSettings() {
  MainFormModel& m = d_.model;
  Messages& msg = d_.messages;
  RunLog& log = d_.log;
  RunSettings s;
  bool valid = true;
  // Before the first line that could quote a field.
  log.SetSecrets(FieldSecrets(m));
  const auto writable = [this](const std::string& folder) {
    return probeFolders_ ? CartellaScrivibile(folder) : FolderLooksWritable(folder);
  };
  auto fault = [&](const std::string& text, bool asError) {
    if (asError) {
      log.LogError(text);
    } else {
      // Written as a plain line, yet it stops the run like the others.
      log.LogLine(text, false, LogSeverity::Error);
    }
    NoteError(text);
    valid = false;
  };
  auto empty = [&](const LabelledField& c) {
    fault(Messaggio(msg, kEmptyValue) + " " + c.labelCaption, true);
  };
  auto notAllowed = [&](const LabelledField& c) {
    fault(Messaggio(msg, kValueNotAllowed) + " " + c.labelCaption, true);
  };

  s.url = NormalizeUrl(text::Trim(m.edURL.text));

  s.userName = text::Trim(m.edUsername.text);
  if (s.userName.empty()) empty(m.edUsername);

  s.password = text::Trim(m.edPassword.text);

  s.environment = text::Trim(m.edAmbiente.text);
  if (s.environment.empty()) empty(m.edAmbiente);

  s.procedure = text::Trim(m.edProcedura.text);
  if (text::Utf8Length(s.procedure) != 3) notAllowed(m.edProcedura);

  s.layout = text::Trim(m.edTracciato.text);
  if (s.layout.empty()) empty(m.edTracciato);

  s.plant = text::Trim(m.edImpianto.text);
  const auto plantLength = text::Utf8Length(s.plant);
  if (plantLength < 2 || plantLength > 6) notAllowed(m.edImpianto);

  s.location = text::Trim(m.edPostazione.text);
  if (s.location.empty()) {
    s.location = d_.computerName;
    m.edPostazione.text = s.location;
  }

  std::string saveFolder = text::Trim(m.edPathSalva.text);
  if (saveFolder.empty()) {
    saveFolder = d_.defaultDataFolder;
    m.edPathSalva.text = saveFolder;
  }
  s.saveFolder = WithSeparator(ExpandPath(saveFolder));
  if (!writable(s.saveFolder))
    fault(text::Formatta(Messaggio(msg, kFolderNotWritable), {s.saveFolder}), true);

  const std::string transactions = text::Trim(m.edNomeFile.text);
  const std::string expanded = ExpandPath(transactions);
  const auto slash = expanded.rfind('/');
  s.inputFolder = expanded.substr(0, slash + 1);
  s.inputFileName = expanded.substr(slash + 1);
  if (!writable(s.inputFolder))
    fault(text::Formatta(Messaggio(msg, kFolderNotWritable), {s.inputFolder}), false);
  if (transactions.empty()) empty(m.edNomeFile);

  s.proxyEnabled = m.cbProxyEnabled;
  s.proxyAddress = text::Trim(m.edProxyAddress.text);
  if (s.proxyEnabled && s.proxyAddress.empty()) empty(m.edProxyAddress);
  s.proxyPort = ReadNumber(text::Trim(m.edProxyPort.text));
  if (s.proxyEnabled && (s.proxyPort < 1 || s.proxyPort > 65535)) notAllowed(m.edProxyPort);
  s.proxyUserName = text::Trim(m.edProxyUsername.text);
  s.proxyPassword = text::Trim(m.edProxyPassword.text);
  if (s.proxyEnabled) s.proxyText = s.proxyAddress + ":" + std::to_string(s.proxyPort);

  s.bypassCertCheck = m.cbBypassCertCheck;
  s.maxSegmentSizeKb = ReadNumber(text::Trim(m.edMaxSegmentSize.text));
  if (s.maxSegmentSizeKb < 1 || s.maxSegmentSizeKb > 2047) notAllowed(m.edMaxSegmentSize);

  s.callTimeoutSeconds = CallTimeoutSeconds(d_.config);
  s.caFile = CaFile(d_.config);

  s.conversionEnabled = d_.conversion.Richiesta();
  if (s.conversionEnabled && !d_.conversion.ValidateConversionSettings())
    fault(Messaggio(msg, kConversionSettingsInvalid), true);

  settings_ = std::move(s);
  return valid;
}

void TransmissionRun::StoreSettings() {
  IniFile& ini = d_.config;
  // The fields hold what ReadAndCheckSettings made of them.
  StoreParametersAndSystem(ini, d_.model, d_.criptaPassword);
  d_.conversion.SaveConversionSettings(ini);
  ini.UpdateFile();
}

void TransmissionRun::EchoSettings() {
  const MainFormModel& m = d_.model;
  const RunSettings& s = settings_;
  RunLog& log = d_.log;
  log.LogSetting(m.edURL.labelCaption, s.url);
  log.LogSetting(m.edUsername.labelCaption, s.userName);
  log.LogSetting(m.edPassword.labelCaption, std::string(text::Utf8Length(s.password), '*'));
  log.LogSetting(m.edAmbiente.labelCaption, s.environment);
  log.LogSetting(m.edProcedura.labelCaption, s.procedure);
  log.LogSetting(m.edTracciato.labelCaption, s.layout);
  log.LogSetting(m.edImpianto.labelCaption, s.plant);
  log.LogSetting(m.edPostazione.labelCaption, s.location);
  log.LogSetting(m.edPathSalva.labelCaption, s.saveFolder);
  log.LogSetting(m.edNomeFile.labelCaption, s.inputFolder + s.inputFileName);
  if (s.proxyEnabled) log.LogSetting("proxy", s.proxyText);
  log.LogLine("", false);
}

void TransmissionRun::PrepareFolders() {
  SetFolderPaths();
  RunSettings& s = settings_;
  // A folder that cannot be created shows up at the first file operation in it.
  for (const auto* folder : {&s.backupFolder, &s.backupOrigFolder, &s.logFolder, &s.queueFolder}) {
    // A link another account put in the save folder in place of one of these
    // would take the run's files, or the files it sends, elsewhere: it is
    // replaced by a folder. One of this account or root is the
    // administrator's, and followed.
    const std::string name = folder->substr(0, folder->size() - 1);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0)
      ::unlink(name.c_str());
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
  }
}

void TransmissionRun::SetFolderPaths() {
  RunSettings& s = settings_;
  s.backupFolder = SaveSubfolder(s.saveFolder, BackupFolderName);
  s.backupOrigFolder = SaveSubfolder(s.saveFolder, BackupOrigFolderName);
  s.logFolder = SaveSubfolder(s.saveFolder, LogFolderName);
  s.queueFolder = SaveSubfolder(s.saveFolder, QueueFolderName);
  s.holdFolder = SaveSubfolder(s.saveFolder, HoldFolderName);
  // After every file already queued, whatever the clock did since they were.
  s.runTimestamp = QueueTimestampAfter(s, CompactTimestamp(false));
  // The transport takes the proxy credentials only when the proxy is in use.
  if (!s.proxyEnabled) {
    s.proxyText.clear();
    s.proxyUserName.clear();
    s.proxyPassword.clear();
  }
}

void TransmissionRun::RunQueue(const StopToken& stop, const ProgressFunction& progress) {
  int outcome = outcome_.load();
  const StopToken either(stop, operatorStop_);
  const ProgressFunction kept = [this, &progress](const RunProgress& p) {
    lastProgress_ = p;
    if (progress) progress(p);
  };
  bool stopped = false;
  try {
    const ConversionSettings* conversion = settings_.conversionEnabled ? &conversionSettings_ : nullptr;
    const SenderFactory counted = [this](const RunSettings& s) -> std::unique_ptr<QueueSender> {
      return std::make_unique<CountingSender>(d_.makeSender(s), counts_);
    };
    stopped = tessar::RunQueue(settings_, conversion, d_.identity.program, counted, d_.log, d_.messages,
                               either, kept, outcome, queueList_, hooks_);
    RaiseOutcome(outcome);
    if (counts_.refused > 0) NoteError(Messaggio(d_.messages, kCallRefused));
  } catch (const RunStopped&) {
    // A stop is no failure: what was sent stays sent, the rest waits in the queue.
    RaiseOutcome(outcome);
    stopped = true;
  } catch (const std::exception& e) {
    RaiseOutcome(outcome);
    HandleError(e);
  }
  // Said only when the operator's stop is what ended the run: a run that had
  // already done everything, or that a signal ended, is not told as stopped.
  if (stopped && operatorStop_.RequestedHere()) {
    stoppedByOperator_ = true;
    d_.log.LogLine(Messaggio(d_.messages, kStoppedByOperator), true, LogSeverity::Warning);
  }
}

std::optional<RunProgress> TransmissionRun::EndProgress() const {
  if (!lastProgress_) return std::nullopt;
  if (lastProgress_->phase != RunProgress::Phase::Delivery) return lastProgress_;
  RunProgress end = *lastProgress_;
  end.done = static_cast<std::uint64_t>(std::max<std::int64_t>(counts_.sent, 0));
  end.name.clear();
  return end;
}

void TransmissionRun::HandleError(const std::exception& e) {
  // An error text may quote the portal's fault, which may quote the password.
  if (!d_.unattended) d_.userMessages.MessaggioErrore(d_.log.Mask(text::NormalizeCrLf(e.what())));
  FailRun(e);
}

void TransmissionRun::NoteError(const std::string& text) {
  if (firstError_.empty()) firstError_ = text;
}

void TransmissionRun::WarnIfQueueStale() {
  const auto files = ListQueueOverview(settings_.queueFolder, std::chrono::system_clock::now(), false);
  if (auto warning = StaleQueueWarning(files, StaleQueueHours(d_.config), d_.messages))
    d_.log.LogLine(*warning, true, LogSeverity::Warning);
}

bool TransmissionRun::WriteLastRunSummary() {
  const auto now = std::chrono::system_clock::now();
  LastRunSummary& s = lastRun_;
  s = {};
  s.program = d_.identity.program;
  s.version = d_.identity.versionText;
  s.start = started_;
  s.end = now;
  s.exitCode = outcome_.load();
  s.outcome = s.exitCode >= OutcomeFailed     ? LastRunSummary::Outcome::Failed
              : s.exitCode == OutcomeAccepted ? LastRunSummary::Outcome::Accepted
                                              : LastRunSummary::Outcome::NothingSent;
  // Invalid settings send nothing, yet no run will ever go ahead with them:
  // for a supervisor that is a failure, whatever the operator's exit code.
  if (!settingsValid_) {
    s.outcome = LastRunSummary::Outcome::Failed;
    s.exitCode = OutcomeFailed;
  }
  s.filesSent = counts_.sent;
  s.filesRefused = counts_.refused;
  s.bytesSent = counts_.bytesSent;
  s.bytesRefused = counts_.bytesRefused;
  const auto files = ListQueueOverview(SaveSubfolder(settings_.saveFolder, QueueFolderName), now, false);
  s.filesQueued = static_cast<std::int64_t>(files.size());
  if (auto oldest = OldestAge(files)) s.oldestQueuedSeconds = oldest->count();
  // An error text may quote what was typed; the secrets stay out of the file.
  s.firstError = d_.log.Mask(firstError_);
  s.refusedFile = counts_.refusedFile;

  if (!settingsValid_) {
    // Unattended, the faults would otherwise reach nobody until the summary
    // went stale; an operator sees them on the screen. Only an existing save
    // folder is written into: invalid settings create nothing.
    std::error_code ec;
    if (!d_.unattended || !std::filesystem::is_directory(settings_.saveFolder, ec)) return true;
    try {
      WriteLastRun(settings_.saveFolder, s);
    } catch (const std::exception& e) {
      d_.log.LogError(text::NormalizeCrLf(e.what()));
    }
    return true;
  }
  try {
    WriteLastRun(settings_.saveFolder, s);
    return true;
  } catch (const std::exception& e) {
    // A supervisor would read an older summary: the run must not look clean.
    FailRun(e);
    return false;
  }
}

void TransmissionRun::FailRun(const std::exception& e) {
  const std::string message = text::NormalizeCrLf(e.what());
  d_.log.LogError(message);
  NoteError(message);
  RaiseOutcome(OutcomeFailed);
}

void TransmissionRun::SaveLogs(bool settingsValid) {
  if (!settingsValid || d_.log.Count() == 0) return;
  // A run whose log could not be kept must not look like a clean one; its
  // error line goes into whichever of the two files can still be written.
  const auto save = [this](const std::string& path) {
    try {
      d_.log.SaveToFile(path, hooks_.write);
      return true;
    } catch (const std::exception& e) {
      FailRun(e);
      return false;
    }
  };
  const std::string perRun = settings_.logFolder + settings_.runTimestamp + "-log.txt";
  const bool perRunSaved = save(perRun);
  if (outcome_.load() > OutcomeNothingSent && !save(settings_.saveFolder + "lastlog.txt") && perRunSaved)
    save(perRun);
}

}  // namespace tessar
