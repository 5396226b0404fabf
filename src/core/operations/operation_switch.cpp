#include "core/operations/operation_switch.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/app/dm_main.h"
#include "core/app/exit_code.h"
#include "core/forms/configuration_file.h"
#include "core/forms/conversion_tab_model.h"
#include "core/forms/main_form_model.h"
#include "core/forms/queue_tab_view.h"
#include "core/forms/transmission_run.h"
#include "core/i18n/message_table_dm_main.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/operations/dry_run.h"
#include "core/operations/run_status.h"
#include "core/portal/connection_test.h"
#include "core/run/queue_overview.h"
#include "core/settings/ini_store.h"
#include "core/settings/shell_folders.h"
#include "core/util/helpers.h"
#include "core/util/text.h"
#include "tessar/version_info.h"

namespace tessar {

namespace {

using namespace operazioni;

enum class Operation { Test, DryRun, Status };

void Print(std::FILE* f, const std::string& line) {
  std::fputs(line.c_str(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// The services a run would have, without the start-up's side effects: no
// identity written, no working folder, no lock, no question.
class Operator {
 public:
  Operator(Tdm_util_::Options options, const OperationStreams& streams, Operation op)
      : dm_(std::move(options)), streams_(streams), op_(op) {
    dm_.NomeProdotto = version::InternalName;
    dm_.FileVersion = version::FileVersion;
    dm_.VersionText = ComposeVersionText(version::Major, version::Minor, version::Release, dm_.FileVersion,
                                         version::PreRelease);
    messages_ = &dm_.TextsWithoutStartUp();
  }

  int Run() {
    // What cannot be known: /status says "unknown", the others "failed".
    const int cannot = op_ == Operation::Status ? ToInt(StatusCode::Unknown) : ToInt(ExitCode::Failed);
    if (!OpenConfiguration()) return cannot;
    LoadModels();
    switch (op_) {
      case Operation::Test:
        return Test();
      case Operation::DryRun:
        return Dry();
      case Operation::Status:
        return Status();
    }
    return cannot;
  }

 private:
  Messages& Texts() { return *messages_; }

  std::string Msg(const MessageRecord& record, const std::vector<std::string>& args = {}) {
    return text::Formatta(Messaggio(Texts(), record), args);
  }

  // Which file and whether it may be read, as the start-up would decide,
  // without creating, stamping or remembering anything.
  bool OpenConfiguration() {
    const std::string name = ConfigurationFileOfARun(dm_);
    ReadOnlyConfiguration conf = OpenConfigurationReadOnly(name, dm_.NomeProdotto, dm_.FileVersion, Texts());
    if (!conf.ini) {
      Print(streams_.err, dm_.NomeProdotto + ": " + conf.reason);
      return false;
    }
    ini_ = std::move(conf.ini);
    if (op_ != Operation::Status) Print(streams_.out, Msg(kConf01, {name}));
    if (!conf.version.empty() && NormalizzaVersione(conf.version) < NormalizzaVersione(dm_.FileVersion) &&
        op_ == Operation::DryRun)
      Print(streams_.out, Msg(kConf05, {conf.version}));
    return true;
  }

  void LoadModels() {
    computerName_ = NomeComputer();
    identity_ = AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, dm_.VersionText, dm_.Ambiente};
    defaultDataFolder_ = DefaultDataFolder(dm_.PercorsoShellWindows(CSIDL_COMMON_APPDATA), identity_);
    model_.TranslateLabels(Texts());
    LoadParametersAndSystem(
        *ini_, model_, [this](const std::string& s) { return dm_.DecriptaPassword(s); }, computerName_,
        defaultDataFolder_);
    // A password written in clear is the one a run takes: its start-up
    // enciphers it first, whatever the file's age.
    const std::string clear = ini_->ReadString("parameters", "password", "");
    if (!text::Trim(clear).empty()) model_.edPassword.text = text::Trim(clear);
    conversion_.Load(*ini_);
    conversion_.edConv_Change();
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
    const RunStatus st = EvaluateStatus(overview, saveFolder, now, dm_.NomeProdotto, Texts());
    if (dm_.SwitchPresente("json")) {
      std::fputs(st.json.c_str(), streams_.out);
      std::fflush(streams_.out);
    } else {
      Print(streams_.out, st.line);
    }
    return st.code;
  }

  TdmMain dm_;
  Messages* messages_ = nullptr;
  OperationStreams streams_;
  Operation op_;
  std::unique_ptr<TMemIniFileDERVO> ini_;
  MainFormModel model_;
  ConversionTabModel conversion_;
  std::string computerName_;
  std::string defaultDataFolder_;
  AppIdentity identity_;
};

std::optional<Operation> Requested(const cdsCmdLine& cmd) {
  if (cmd.SwitchPresente("test")) return Operation::Test;
  if (cmd.SwitchPresente("dryrun")) return Operation::DryRun;
  if (cmd.SwitchPresente("status")) return Operation::Status;
  return std::nullopt;
}

}  // namespace

std::string ConfigurationFileOfARun(Tdm_util_& dm) {
  std::string name;
  if (dm.ParametroPresente("ini")) {
    name = dm.ValoreParametro("", "ini");
  } else {
    name = dm.ChiaveApplicazione({}, {}, {}, false).ReadString("login\\ini", "filename", "");
  }
  if (name.empty())
    name = dm.PercorsoShellWindows(CSIDL_COMMON_APPDATA) + "/" + dm.NomeSocieta + "/" +
           text::LowerAscii(dm.NomeProdotto) + ".ini";
  return name;
}

ReadOnlyConfiguration OpenConfigurationReadOnly(const std::string& name, const std::string& product,
                                                const std::string& fileVersion, Messages& messages) {
  ReadOnlyConfiguration out;
  const auto refuse = [&](const MessageRecord& record, const std::vector<std::string>& args) {
    out.ini.reset();
    out.reason = text::Formatta(Messaggio(messages, record), args);
    return std::move(out);
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return refuse(kConf02, {name});
  try {
    out.ini = std::make_unique<TMemIniFileDERVO>(name);
  } catch (const std::exception& e) {
    return refuse(kConf06, {name, text::NormalizeCrLf(e.what())});
  }
  const std::string owner = out.ini->ReadString("programma", "nome", product);
  if (owner != product) return refuse(kConf03, {name, owner});
  out.version = out.ini->ReadString("programma", "versione", "");
  if (!out.version.empty() && NormalizzaVersione(out.version) > NormalizzaVersione(fileVersion))
    return refuse(kConf04, {name, out.version, fileVersion});
  return out;
}

std::optional<int> RunOperationSwitch(Tdm_util_::Options options, const OperationStreams& streams) {
  const cdsCmdLine cmd(options.arguments);
  const auto op = Requested(cmd);
  if (!op) return std::nullopt;
  try {
    Operator o(std::move(options), streams, *op);
    return o.Run();
  } catch (const std::exception& e) {
    Print(streams.err, std::string(version::InternalName) + ": " + text::NormalizeCrLf(e.what()));
    return *op == Operation::Status ? ToInt(StatusCode::Unknown) : ToInt(ExitCode::Failed);
  }
}

std::optional<int> RunOperationSwitch(int argc, char** argv) {
  Tdm_util_::Options options;
  options.arguments.assign(argv + 1, argv + argc);
  return RunOperationSwitch(std::move(options));
}

}  // namespace tessar
