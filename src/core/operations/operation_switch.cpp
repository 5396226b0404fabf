#include "core/operations/operation_switch.h"

#include <unistd.h>

#include <chrono>
#include <memory>

#include "core/app/exit_code.h"
#include "core/app/single_instance_guard.h"
#include "core/app/tessar_startup.h"
#include "core/forms/conversion_tab_model.h"
#include "core/forms/queue_tab_view.h"
#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_main.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/operations/dry_run.h"
#include "core/operations/queue_actions.h"
#include "core/operations/run_status.h"
#include "core/portal/connection_test.h"
#include "core/queue/queue_overview.h"
#include "core/run/configuration_file.h"
#include "core/run/main_form_model.h"
#include "core/run/transmission_run.h"
#include "core/settings/ini_file.h"
#include "core/settings/shell_folders.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"
#include "tessar/version_info.h"

namespace tessar {

namespace {

using namespace operazioni;

enum class Operation { Test, DryRun, Status, Queue, Hold, Release, Show, Resend };
// How /status answers: the plugin line, a JSON object, Prometheus' metrics.
enum class StatusForm { Line, Json, Prometheus };

// The switch of a queue action, as the action log names it.
const char* SwitchOf(Operation op) {
  switch (op) {
    case Operation::Hold:
      return "hold";
    case Operation::Release:
      return "release";
    case Operation::Show:
      return "show";
    case Operation::Resend:
      return "resend";
    default:
      return "queue";
  }
}

bool IsQueueOperation(Operation op) {
  return op == Operation::Queue || op == Operation::Hold || op == Operation::Release ||
         op == Operation::Show || op == Operation::Resend;
}

// What cannot be known or done: /status says "unknown", a queue action
// "refused", the others "failed".
int CannotCode(Operation op) {
  if (op == Operation::Status) return ToInt(StatusCode::Unknown);
  if (IsQueueOperation(op)) return ToInt(ExitCode::Stopped);
  return ToInt(ExitCode::Failed);
}

void Print(std::FILE* f, const std::string& line) {
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// "/name", "-name", and "--name" as other tools spell their switches.
bool Switch(const CommandLine& cmd, const std::string& name) {
  return cmd.SwitchPresente(name) || cmd.SwitchPresente("-" + name);
}

// The value of such a switch ("/hold=NAME", "--hold=NAME"); empty without one.
std::string SwitchValue(const CommandLine& cmd, const std::string& name) {
  const std::string value = cmd.ValoreParametro("", name);
  return value.empty() ? cmd.ValoreParametro("", "-" + name) : value;
}

StatusForm StatusFormOf(const CommandLine& cmd) {
  if (Switch(cmd, "prometheus")) return StatusForm::Prometheus;
  if (Switch(cmd, "json")) return StatusForm::Json;
  return StatusForm::Line;
}

// Machine-readable forms are printed as they are, whatever the output is.
void PrintStatus(std::FILE* out, const RunStatus& st, StatusForm form) {
  switch (form) {
    case StatusForm::Json:
      std::fputs(st.json.c_str(), out);
      break;
    case StatusForm::Prometheus:
      std::fputs(st.prometheus.c_str(), out);
      break;
    case StatusForm::Line:
      std::fputs((st.PluginLine() + "\n").c_str(), out);
      break;
  }
  std::fflush(out);
}

// The services a run would have, without the start-up's side effects: no
// identity written, no working folder, no lock, no question.
class Operator {
 public:
  Operator(Services::Options options, const OperationStreams& streams, Operation op)
      : dm_(std::move(options)), streams_(streams), op_(op) {
    dm_.TakeProgramIdentity();
    messages_ = &dm_.TextsWithoutStartUp();
    // TESSAR_LANGUAGE's language wins over the one the user chose.
    std::string ignored;
    if (const auto language = dm_.EnvironmentLanguage(ignored)) {
      dm_.Catalogue().UseLanguage(*language);
      messages_ = &dm_.Catalogue();
    }
    if (!ignored.empty())
      Print(streams_.err, dm_.NomeProdotto + ": " + dm_.IgnoredLanguageWarning(ignored, Texts()));
  }

  int Run() {
    const int cannot = CannotCode(op_);
    if (const auto failure = OpenConfiguration()) {
      // A monitoring system still gets its answer, in the form it reads.
      if (op_ == Operation::Status)
        PrintStatus(streams_.out, StatusWithoutConfiguration(configurationFile_, *failure, dm_.NomeProdotto),
                    StatusFormOf(dm_.CmdLine()));
      return cannot;
    }
    LoadModels();
    switch (op_) {
      case Operation::Test:
        return Test();
      case Operation::DryRun:
        return Dry();
      case Operation::Status:
        return Status();
      case Operation::Queue:
        return ListQueue();
      case Operation::Show:
        return Show();
      case Operation::Hold:
      case Operation::Release:
      case Operation::Resend:
        return ChangeQueue();
    }
    return cannot;
  }

 private:
  Messages& Texts() { return *messages_; }

  std::string Msg(const MessageRecord& record, const std::vector<std::string>& args = {}) {
    return text::Formatta(Messaggio(Texts(), record), args);
  }

  // Which file and whether it may be read, as the start-up would decide,
  // without creating, stamping or remembering anything. The reason, also
  // told on standard error, when it may not.
  std::optional<std::string> OpenConfiguration() {
    const std::string name = ConfigurationFileOfARun(dm_);
    configurationFile_ = name;
    ReadOnlyConfiguration conf = OpenConfigurationReadOnly(name, dm_.NomeProdotto, dm_.FileVersion, Texts());
    if (!conf.ini) {
      Print(streams_.err, dm_.NomeProdotto + ": " + conf.reason);
      return conf.reason;
    }
    ini_ = std::move(conf.ini);
    // The answers meant for a script or a pipe stay as they are.
    if (op_ == Operation::Test || op_ == Operation::DryRun)
      Print(streams_.out, Msg(kConfigurationFile, {name}));
    if (conf.stamp.older && op_ == Operation::DryRun)
      Print(streams_.out, Msg(kConfigurationOfOlderVersion, {conf.stamp.version}));
    return std::nullopt;
  }

  void LoadModels() {
    computerName_ = NomeComputer();
    identity_ = AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, dm_.VersionText, dm_.Ambiente};
    defaultDataFolder_ = DefaultDataFolder(dm_.PercorsoShellWindows(CSIDL_COMMON_APPDATA), identity_);
    model_.TranslateLabels(Texts());
    // /status needs no password: one the cipher cannot take is the run's
    // fault, told by the summary it left, not a reason to know nothing.
    LoadParametersAndSystem(
        *ini_, model_,
        [this](const std::string& s) {
          return op_ == Operation::Status ? std::string() : dm_.DecriptaPassword(s);
        },
        computerName_, defaultDataFolder_);
    // A password written in clear is the one a run takes: its start-up
    // enciphers it first, whatever the file's age.
    if (const std::string clear = ClearPortalPassword(*ini_); !clear.empty()) model_.edPassword.text = clear;
    conversion_.Load(*ini_);
    conversion_.ApplyConversionFields();
  }

  int Test() {
    const RunSettings s = ConnectionTestSettings(model_, ini_.get());
    const auto result = portal::TestConnection(s, Texts(), [this](const portal::ConnectionStep& step) {
      Print(streams_.out, portal::FormatStep(step));
    });
    return ToInt(result.passed ? ExitCode::NothingSent : ExitCode::Failed);
  }

  int Dry() {
    RunLog log(Texts());
    log.AddObserver({[this](std::size_t, const std::string& line) { Print(streams_.out, line); }, nullptr});
    TransmissionRun run(TransmissionRun::Dependencies{
        model_, conversion_, log, Texts(), dm_.Boxes(), *ini_,
        [this](const std::string& p) { return dm_.CriptaPassword(p); },
        [](const RunSettings&) -> std::unique_ptr<QueueSender> { return nullptr; }, identity_, true,
        computerName_, defaultDataFolder_});
    return DryRun(run, log, Texts(), dm_.NomeProdotto);
  }

  int Status() {
    const std::string saveFolder = QueueSaveFolder(model_, defaultDataFolder_);
    const auto now = std::chrono::system_clock::now();
    QueueOverview overview = ReadQueueOverview(saveFolder, StaleQueueHours(*ini_), now);
    // A summary that an older version wrote may still quote a secret.
    if (overview.lastRun)
      overview.lastRun->firstError = FieldSecrets(model_).Apply(overview.lastRun->firstError);
    const RunStatus st =
        EvaluateStatus(overview, saveFolder, configurationFile_, now, dm_.NomeProdotto, Texts());
    PrintStatus(streams_.out, st, StatusFormOf(dm_.CmdLine()));
    return st.code;
  }

  QueueFolders Folders() {
    return QueueFoldersOf(QueueSaveFolder(model_, defaultDataFolder_), model_.edNomeFile.text);
  }

  int Refuse(const std::string& reason) {
    Print(streams_.err, dm_.NomeProdotto + ": " + reason);
    return ToInt(ExitCode::Stopped);
  }

  int ListQueue() {
    const QueueFolders folders = Folders();
    const QueueListing listing = ListQueueAndHeld(folders, std::chrono::system_clock::now());
    const std::string out = Switch(dm_.CmdLine(), "json") ? QueueListingJson(listing, folders)
                                                          : QueueListingText(listing, folders, Texts());
    std::fputs(out.c_str(), streams_.out);
    return std::fflush(streams_.out) == 0 ? ToInt(ExitCode::NothingSent) : ToInt(ExitCode::Stopped);
  }

  // Reads only: it needs no lock, and a run under way does not hold it up.
  int Show() {
    const std::string name = SwitchValue(dm_.CmdLine(), SwitchOf(op_));
    if (name.empty()) return Refuse(text::Formatta(Messaggio(Texts(), azioni_coda::kNoName), {"/show"}));
    const ShownFile shown = ShowQueueFile(Folders(), name, Texts());
    if (!shown.found) return Refuse(shown.reason);
    // The delivery's own words for each character it leaves out.
    for (const auto& r : shown.removed)
      Print(streams_.err, text::Formatta(Messaggio(Texts(), fm_main::kInvalidCharacterRemoved),
                                         {std::to_string(r.code), std::to_string(r.position)}));
    std::fwrite(shown.text.data(), 1, shown.text.size(), streams_.out);
    return std::fflush(streams_.out) == 0 ? ToInt(ExitCode::NothingSent) : ToInt(ExitCode::Stopped);
  }

  // Hold, release, resend: under the single-instance lock, so that they
  // never race a run or an open window; each attempt is one line of the
  // action log.
  int ChangeQueue() {
    const char* action = SwitchOf(op_);
    const std::string name = SwitchValue(dm_.CmdLine(), action);
    const QueueFolders folders = Folders();
    QueueActionResult result;
    if (name.empty()) {
      result.message = text::Formatta(Messaggio(Texts(), azioni_coda::kNoName), {std::string("/") + action});
    } else {
      try {
        if (!dm_.Guard().TestUnicitaApplicazione(0, dm_.NomeProdotto, ExecutablePath())) {
          result.message = Messaggio(Texts(), azioni_coda::kLocked);
        } else if (op_ == Operation::Hold) {
          result = HoldQueueFile(folders, name, Texts());
        } else if (op_ == Operation::Release) {
          result = ReleaseHeldFile(folders, name, Texts());
        } else {
          result = ResendBackupFile(folders, name, dm_.NomeProdotto, CompactTimestamp(false), Texts());
        }
      } catch (const std::exception& e) {
        result = {};
        result.message = text::NormalizeCrLf(e.what());
      }
    }
    std::string account, domain;
    if (!GetCurrentUserAndDomain(account, domain)) account = std::to_string(::geteuid());
    const std::string logged = AppendQueueActionLog(folders, action, name, result, account,
                                                    std::chrono::system_clock::now(), Texts());
    if (result.done) Print(streams_.out, result.message);
    if (!logged.empty()) Print(streams_.err, dm_.NomeProdotto + ": " + logged);
    return result.done ? ToInt(ExitCode::NothingSent) : Refuse(result.message);
  }

  TessarStartup dm_;
  Messages* messages_ = nullptr;
  OperationStreams streams_;
  Operation op_;
  std::string configurationFile_;
  std::unique_ptr<IniFile> ini_;
  MainFormModel model_;
  ConversionTabModel conversion_;
  std::string computerName_;
  std::string defaultDataFolder_;
  AppIdentity identity_;
};

std::optional<Operation> Requested(const CommandLine& cmd) {
  if (Switch(cmd, "test")) return Operation::Test;
  if (Switch(cmd, "dryrun")) return Operation::DryRun;
  if (Switch(cmd, "status")) return Operation::Status;
  if (Switch(cmd, "queue")) return Operation::Queue;
  if (Switch(cmd, "hold")) return Operation::Hold;
  if (Switch(cmd, "release")) return Operation::Release;
  if (Switch(cmd, "show")) return Operation::Show;
  if (Switch(cmd, "resend")) return Operation::Resend;
  return std::nullopt;
}

}  // namespace

std::optional<int> RunOperationSwitch(Services::Options options, const OperationStreams& streams) {
  const CommandLine cmd(options.arguments);
  const auto op = Requested(cmd);
  if (!op) return std::nullopt;
  try {
    Operator o(std::move(options), streams, *op);
    return o.Run();
  } catch (const std::exception& e) {
    // What stops a start before its configuration is read (a password key
    // file it cannot take) stops /status the same way, and says so.
    const std::string reason = text::NormalizeCrLf(e.what());
    Print(streams.err, std::string(version::InternalName) + ": " + reason);
    if (*op != Operation::Status) return CannotCode(*op);
    PrintStatus(streams.out,
                StatusWithoutConfiguration(cmd.ValoreParametro("", "ini"), reason, version::InternalName),
                StatusFormOf(cmd));
    return ToInt(StatusCode::Unknown);
  }
}

std::optional<int> RunOperationSwitch(int argc, char** argv) {
  Services::Options options;
  options.arguments.assign(argv + 1, argv + argc);
  return RunOperationSwitch(std::move(options));
}

}  // namespace tessar
