/*
 * Holds the main window's non-widget state and prepares it in two steps. FormCreate looks up the
 * messages, translates the model's labels and picks the exit delay. FormActivate then reads the
 * computer name, creates the default data folder, and loads the parameters, system and conversion
 * settings from the configuration file. Only after that does it build the transmission run over
 * those same objects. FormActivate dereferences the data module's configuration file, so that file
 * must be set by then.
 */
#include "gui/window_session.h"

#include <filesystem>

#include "core/forms/configuration_file.h"
#include "core/i18n/messaggi_main.h"
#include "core/portal/portal_client.h"
#include "core/util/helpers.h"

namespace tessar::gui {

namespace {
constexpr int kCsidlCommonAppData = 35;
}  // namespace

WindowSession::WindowSession(TdmMain& dm, portal::InternetErrorDialog* errorDialog)
    : dm_(dm), errorDialog_(errorDialog), log_(dm.Catalogo()) {}

void WindowSession::FormCreate() {
  // Looked up once so that capture mode records their texts.
  using namespace fm_main;
  for (const auto& [id, def] : {std::pair{"msg01", kMsg01},
                                {"msg02", kMsg02},
                                {"msg03", kMsg03},
                                {"msg04", kMsg04},
                                {"msg07", kMsg07},
                                {"msg08", kMsg08},
                                {"msg09", kMsg09},
                                {"msg10", kMsg10},
                                {"msg11", kMsg11},
                                {"msg12", kMsg12},
                                {"msg14", kMsg14},
                                {"msg15", kMsg15},
                                {"msg16", kMsg16},
                                {"msg18", kMsg18},
                                {"msg19", kMsg19},
                                {"msg20", kMsg20},
                                {"msg21", kMsg21}})
    dm_.Messaggio(kUnita, id, def);
  model_.TraduciEtichette(dm_.Catalogo());
  // With the nowait switch the delay is 100 ms; otherwise it is 5000 ms.
  exitInterval_ = std::chrono::milliseconds(dm_.SwitchPresente("nowait") ? 100 : 5000);
}

void WindowSession::FormActivate() {
  computerName_ = NomeComputer();
  defaultDataFolder_ = DefaultDataFolder(dm_.PercorsoShellWindows(kCsidlCommonAppData),
                                         AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, "", dm_.Ambiente});
  std::error_code ec;
  // The error_code form reports a failure instead of throwing; the folder path is used afterwards
  // either way.
  std::filesystem::create_directories(defaultDataFolder_, ec);

  TMemIniFileDERVO& ini = *dm_.IniConfigurazione;
  CaricaParametriESistema(
      ini, model_, [this](const std::string& s) { return dm_.DecriptaPassword(s); }, computerName_,
      defaultDataFolder_);
  conversion_.Carica(ini);
  conversion_.edConv_Change();

  // In batch mode every portal client gets a null dialog.
  portal::InternetErrorDialog* dialog = dm_.ModoBatch ? nullptr : errorDialog_;
  run_ = std::make_unique<TransmissionRun>(TransmissionRun::Dependencies{
      model_, conversion_, log_, dm_.Catalogo(), dm_.Utente(), ini,
      [this](const std::string& p) { return dm_.CriptaPassword(p); },
      [this, dialog](const RunSettings& s) -> std::unique_ptr<QueueSender> {
        // Each call creates a new client from the settings it is given, writing to the same log_.
        return std::make_unique<PortalClient>(s, log_, dm_.Catalogo(), dialog);
      },
      AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, dm_.VersionText, dm_.Ambiente}, dm_.ModoBatch,
      computerName_, defaultDataFolder_});
}

}  // namespace tessar::gui
