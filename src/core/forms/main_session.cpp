/*
 * Holds the main window's shared setup. PrepareTexts looks up the message table and sets the exit
 * interval. LoadConfiguration reads the configuration into the form and conversion models, then
 * creates the TransmissionRun wired to them, the log and the start-up object. Run, ExitCode and
 * the tool methods read what those two calls prepared, and Run throws until LoadConfiguration has
 * been called.
 */
#include "core/forms/main_session.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/app/exit_code.h"
#include "core/conversion/conversion_tab.h"
#include "core/i18n/message_table_dm_main.h"
#include "core/i18n/message_table_main.h"
#include "core/i18n/message_tables.h"
#include "core/portal/portal_client.h"
#include "core/queue/queue_overview.h"
#include "core/run/configuration_file.h"
#include "core/settings/shell_folders.h"
#include "core/util/error.h"
#include "core/util/process.h"
#include "core/util/text.h"

namespace tessar {

MainSession::MainSession(TessarStartup& dm, portal::InternetErrorDialog* errorDialog)
    : dm_(dm), errorDialog_(errorDialog), log_(dm.Catalogue()) {}

MainSession::~MainSession() = default;

void MainSession::PrepareTexts() {
  // Looked up once so that capture mode records their texts.
  LookUpTable(dm_.Catalogue(), fm_main::kTable);
  model_.TranslateLabels(dm_.Catalogue());
  // The "nowait" switch shortens the exit timer to 100 ms; otherwise it is 5000 ms.
  exitInterval_ = std::chrono::milliseconds(dm_.SwitchPresente("nowait") ? 100 : 5000);
}

void MainSession::LoadConfiguration() {
  // A second call returns at once, so the models are loaded and the run is wired only once.
  if (run_) return;
  computerName_ = NomeComputer();
  defaultDataFolder_ = DefaultDataFolder(dm_.PercorsoShellWindows(CSIDL_COMMON_APPDATA),
                                         AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, "", dm_.Ambiente});
  std::error_code ec;
  // The error_code overload reports a failed creation in ec instead of throwing. Loading goes on,
  // and the path is still used as the default.
  std::filesystem::create_directories(defaultDataFolder_, ec);

  IniFile& ini = *dm_.IniConfigurazione;
  // A value that cannot be taken (a password beyond the cipher's limit) is an
  // error of the configuration file, named as the start-up names them.
  try {
    // The lambda captures this, so decryption goes through dm_ with the key dm_ holds.
    LoadParametersAndSystem(
        ini, model_, [this](const std::string& s) { return dm_.DecriptaPassword(s); }, computerName_,
        defaultDataFolder_);
    conversion_.Load(ini);
    // Turns the loaded texts into conversion settings and tab state before the run is wired to
    // read them.
    conversion_.ApplyConversionFields();
  } catch (const std::exception& e) {
    // The configuration error message gets two arguments: the exception's text with normalised
    // line ends, then the configuration file's name.
    throw Error(text::Formatta(dm_.Messaggio(dm_main::kConfigurationError),
                               {text::NormalizeCrLf(e.what()), ini.FileName()}));
  }

  // Dependencies keeps references to model_, conversion_, log_ and ini. run_ is declared after
  // those members, so it is destroyed before them.
  run_ = std::make_unique<TransmissionRun>(TransmissionRun::Dependencies{
      model_, conversion_, log_, dm_.Catalogue(), dm_.Boxes(), ini,
      [this](const std::string& p) { return dm_.CriptaPassword(p); },
      [this](const RunSettings& s) -> std::unique_ptr<QueueSender> {
        // Each run gets a new sender for its own settings, sharing the session's log and the error
        // dialog, which may be null.
        return std::make_unique<PortalClient>(s, log_, dm_.Catalogue(), errorDialog_);
      },
      AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, dm_.VersionText, dm_.Ambiente}, dm_.ModoBatch,
      computerName_, defaultDataFolder_});
}

TransmissionRun& MainSession::Run() {
  if (!run_) throw std::logic_error("MainSession::Run before LoadConfiguration");
  return *run_;
}

// Each exit code equals its run outcome, so ExitCode can return Outcome() unchanged.
static_assert(ToInt(ExitCode::NothingSent) == OutcomeNothingSent &&
                  ToInt(ExitCode::Accepted) == OutcomeAccepted && ToInt(ExitCode::Failed) == OutcomeFailed,
              "an unattended run ends with its outcome");

int MainSession::ExitCode() const {
  // An attended session, or one whose configuration was never loaded, ends with NothingSent.
  if (!dm_.ModoBatch || !run_) return ToInt(tessar::ExitCode::NothingSent);
  // Settings that stop the run are an error for whoever scheduled it; the
  // outcome itself stays "nothing sent", as the run log and summary tell.
  if (run_->SettingsRefused()) return ToInt(tessar::ExitCode::Failed);
  return run_->Outcome();
}

QueueTabView MainSession::QueueView(const MainFormModel& typed) const {
  // With no configuration store the default threshold applies.
  const std::int32_t staleHours =
      dm_.IniConfigurazione ? StaleQueueHours(*dm_.IniConfigurazione) : DefaultStaleQueueHours;
  const std::string saveFolder = QueueSaveFolder(typed, defaultDataFolder_);
  // QueueSaveFolder ends with "/", so appending "backup/" gives for example "/data/backup/".
  return MakeQueueTabView(ReadQueueOverview(saveFolder, staleHours, std::chrono::system_clock::now()),
                          dm_.Catalogue(), ListRecentBackups(saveFolder + "backup/"));
}

RunSettings MainSession::ConnectionTestSettings(const MainFormModel& typed) const {
  return tessar::ConnectionTestSettings(typed, dm_.IniConfigurazione.get());
}

std::string MainSession::TestConversion(const std::string& sourceField, const std::string& sourceCaption) {
  ConversionTestRequest request;
  request.sourceField = sourceField;
  request.sourceCaption = sourceCaption;
  request.workFolder = dm_.WorkFolder;
  request.programName = dm_.NomeProdotto;
  UserMessages& boxes = dm_.Boxes();
  try {
    // Every report of the test becomes a warning box, and the report's kind is ignored.
    return RunConversionTest(
               request, conversion_.settings, dm_.Catalogue(), boxes,
               [&boxes](ConversionTestReport, const std::string& text) { boxes.MessaggioAvviso(text); })
        .resultPath;
  } catch (const std::exception& e) {
    // Any exception becomes an error box and an empty path, so the caller opens no result file.
    boxes.MessaggioErrore(e.what());
    return {};
  }
}

void MainSession::SaveConversion() {
  // Stores the tab's switch together with the settings last validated, not the fields as typed.
  tessar::SaveConversionAndConfirm(conversion_.fields.cbConv, conversion_.settings, *dm_.IniConfigurazione,
                                   dm_.Catalogue(), dm_.Boxes());
}

}  // namespace tessar
