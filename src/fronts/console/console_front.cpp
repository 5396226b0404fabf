#include "fronts/console/console_front.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/forms/configuration_file.h"
#include "core/i18n/message_tables.h"
#include "core/i18n/messaggi_console.h"
#include "core/i18n/messaggi_dm_main.h"
#include "core/i18n/messaggi_main.h"
#include "core/portal/portal_client.h"
#include "core/util/error.h"
#include "core/util/helpers.h"
#include "core/util/termination.h"
#include "core/util/text.h"

namespace tessar {

namespace {
constexpr int kCsidlCommonAppData = 35;
}  // namespace

std::function<std::optional<std::string>(const std::string&)> DialogoConfigurazioneConsole(
    Messaggi& messaggi) {
  return [&messaggi](const std::string& proposed) -> std::optional<std::string> {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
      std::cerr << "TESSAR: " << text::Formatta(Messaggio(messaggi, console::kMsg03), {proposed}) << "\n";
      return std::nullopt;
    }
    std::cerr << Messaggio(messaggi, console::kMsg01) << "\n"
              << text::Formatta(Messaggio(messaggi, console::kMsg02), {proposed}) << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    line = text::Trim(line);
    return line.empty() ? proposed : line;
  };
}

ConsoleFront::ConsoleFront(TdmMain& dm, std::FILE* out) : dm_(dm), out_(out), log_(dm.Catalogo()) {
  log_.AddObserver({[this](std::size_t, const std::string& line) {
                      std::fputs(line.c_str(), out_);
                      std::fputc('\n', out_);
                      std::fflush(out_);
                    },
                    nullptr});
}

ConsoleFront::~ConsoleFront() = default;

void ConsoleFront::FormCreate() {
  // Looked up once so that capture mode records their texts.
  LookUpTable(dm_.Catalogo(), fm_main::kTabella);
  model_.TraduciEtichette(dm_.Catalogo());
  exitInterval_ = std::chrono::milliseconds(dm_.SwitchPresente("nowait") ? 100 : 5000);
}

void ConsoleFront::FormActivate() {
  computerName_ = NomeComputer();
  defaultDataFolder_ = DefaultDataFolder(dm_.PercorsoShellWindows(kCsidlCommonAppData),
                                         AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, "", dm_.Ambiente});
  std::error_code ec;
  std::filesystem::create_directories(defaultDataFolder_, ec);

  TMemIniFileDERVO& ini = *dm_.IniConfigurazione;
  try {
    CaricaParametriESistema(
        ini, model_, [this](const std::string& s) { return dm_.DecriptaPassword(s); }, computerName_,
        defaultDataFolder_);
    conversion_.Carica(ini);
    conversion_.edConv_Change();
  } catch (const std::exception& e) {
    throw Errore(
        text::Formatta(dm_.Messaggio(dm_main::kMsg09), {text::NormalizeCrLf(e.what()), ini.FileName()}));
  }

  run_ = std::make_unique<TransmissionRun>(TransmissionRun::Dependencies{
      model_, conversion_, log_, dm_.Catalogo(), dm_.Utente(), ini,
      [this](const std::string& p) { return dm_.CriptaPassword(p); },
      [this](const RunSettings& s) -> std::unique_ptr<QueueSender> {
        return std::make_unique<PortalClient>(s, log_, dm_.Catalogo());
      },
      AppIdentity{dm_.NomeSocieta, dm_.NomeProdotto, dm_.VersionText, dm_.Ambiente}, dm_.ModoBatch,
      computerName_, defaultDataFolder_});
  run_->onEnableExitTimer = [this] { exitTimerEnabled_ = true; };

  // Unattended: the run starts by itself, as a press of "TRASMISSIONE".
  if (dm_.ModoBatch) run_->btnElaboraClick();
}

int ConsoleFront::FormDestroy() {
  return dm_.ModoBatch ? run_->Outcome() : 0;
}

int ConsoleFront::Esegui() {
  // A run catches its own errors; what reaches here stopped the window
  // before it could run, a value of the configuration file as a rule.
  try {
    FormCreate();
    FormActivate();
  } catch (const std::exception& e) {
    dm_.MessaggioErrore(text::NormalizeCrLf(e.what()));
    return ExitCodeError;
  }
  if (exitTimerEnabled_) {
    // A termination request ends the wait early: the outcome is already known.
    const auto deadline = std::chrono::steady_clock::now() + exitInterval_;
    while (!TerminazioneRichiesta() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
  }
  return FormDestroy();
}

}  // namespace tessar
