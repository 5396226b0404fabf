/*
 * Builds the process's shared services from options or from argv. The constructor fills the
 * members in their declaration order, each using the ones before it, then sets the application
 * folder (made current when asked), the product name and the values copied from the command line.
 * Chiudi shuts everything down once, writing IniConfigurazione first, and the destructor calls it
 * and swallows its failures. The key helpers build paths from NomeSocieta, NomeProdotto and
 * Ambiente and reopen the one registro_ on each call, so a reference returned earlier now stands
 * on the newest key.
 */
#include "core/app/dm_util.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/i18n/messaggi_console.h"
#include "core/i18n/messaggi_dm_util.h"
#include "core/settings/shell_folders.h"
#include "core/util/error.h"
#include "core/util/helpers.h"
#include "core/util/io_error.h"
#include "core/util/text.h"

namespace tessar {

namespace {

// The executable's folder with its trailing slash, e.g. "/opt/t/tessar" gives "/opt/t/"; "./" when
// the path holds no slash.
std::string CartellaEseguibile() {
  const std::string exe = PercorsoEseguibile();
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

// Drops only the last extension: "a.b.c" gives "a.b", while ".profile" or a name with no dot comes
// back whole.
std::string SenzaEstensione(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// argv[0] is skipped, and a null entry becomes an empty string so the argument count is kept.
Tdm_util_::Opzioni Tdm_util_::DaArgomenti(int argc, const char* const* argv) {
  Opzioni o;
  for (int i = 1; i < argc; ++i) o.argomenti.emplace_back(argv[i] ? argv[i] : "");
  return o;
}

Tdm_util_::Tdm_util_(int argc, const char* const* argv) : Tdm_util_(DaArgomenti(argc, argv)) {}

// Order matters: nomeEseguibile_ lower-cases executableName_, messaggiUtente_ falls back to
// console_ (created only when no boxes are given), and the catalogue receives *messaggiUtente_,
// all of them initialised earlier.
Tdm_util_::Tdm_util_(Opzioni opzioni)
    : cmdLine_(opzioni.argomenti),
      executableName_(opzioni.nomeEseguibile.empty()
                          ? std::filesystem::path(PercorsoEseguibile()).filename().string()
                          : opzioni.nomeEseguibile),
      nomeEseguibile_(text::LowerAscii(executableName_)),
      console_(opzioni.messaggiUtente ? nullptr : std::make_unique<ConsoleMessaggiUtente>()),
      messaggiUtente_(opzioni.messaggiUtente ? opzioni.messaggiUtente : console_.get()),
      registro_(opzioni.radiceRegistro),
      cifrario_(opzioni.chiavePassword ? *opzioni.chiavePassword : ChiavePasswordConfigurata()),
      catalogo_(
          ConSeparatore(opzioni.cartellaApplicazione.empty() ? CartellaEseguibile()
                                                             : opzioni.cartellaApplicazione),
          opzioni.modoSviluppo.value_or(CatalogoMessaggi::ModoSviluppoDaAmbiente()),
          [this]() -> tessar::Registro& { return ChiaveApplicazione(); }, *messaggiUtente_) {
  // Worked out the same way as the catalogue's folder; a failed chdir raises ErroreFile carrying
  // errno.
  CartellaApplicazione = ConSeparatore(opzioni.cartellaApplicazione.empty() ? CartellaEseguibile()
                                                                            : opzioni.cartellaApplicazione);
  // Relative paths (the language folder, configuration files) are taken against it.
  if (opzioni.impostaCartellaCorrente && ::chdir(CartellaApplicazione.c_str()) != 0)
    throw ErroreFile("impossibile usare la cartella dell'applicazione", CartellaApplicazione, errno);
  // Taken from the lower-cased name, so "Tessar.bin" gives the product "tessar".
  NomeProdotto = SenzaEstensione(nomeEseguibile_);
  // Copied once at start-up; later reads of these fields do not consult the command line again.
  Ambiente = cmdLine_.Ambiente();
  ModoBatch = cmdLine_.ModoBatch();
  Azione = cmdLine_.Azione();
}

Tdm_util_::~Tdm_util_() {
  try {
    Chiudi();
  } catch (...) {
    // Whoever needs to see the failure calls Chiudi before destruction.
  }
}

// chiuso_ is set before the write, so a throwing UpdateFile is not retried by the destructor; on
// that failure the catalogue is discarded rather than closed and the key stays open.
void Tdm_util_::Chiudi() {
  if (chiuso_) return;
  chiuso_ = true;
  if (IniConfigurazione) {
    try {
      IniConfigurazione->UpdateFile();
    } catch (...) {
      IniConfigurazione.reset();
      catalogo_.Scarta();
      throw;
    }
    IniConfigurazione.reset();
  }
  registro_.CloseKey();
  catalogo_.Chiudi();
}

// Supplied boxes are left alone; only the built-in console boxes get translated texts.
void Tdm_util_::TranslateConsoleTexts() {
  if (!console_) return;
  TestiConsole testi;
  const std::pair<std::string*, MessageRecord> texts[] = {
      {&testi.errore, console::kErrore},         {&testi.domanda, console::kDomanda},
      {&testi.avviso, console::kAvviso},         {&testi.informazione, console::kInformazione},
      {&testi.rispostaOk, console::kRispostaOk}, {&testi.rispostaAnnulla, console::kRispostaAnnulla},
      {&testi.chiediOk, console::kChiediOk},     {&testi.chiediAnnulla, console::kChiediAnnulla},
  };
  // Without an active language the catalogue answers nothing: keep the built-in text.
  for (const auto& [text, record] : texts)
    if (std::string translated = Messaggio(record); !translated.empty()) *text = std::move(translated);
  console_->ImpostaTesti(std::move(testi));
}

// The catalogue is switched too, so its own prompts reach the new boxes; the object is not owned
// and must stay alive while in use.
void Tdm_util_::ImpostaMessaggiUtente(MessaggiUtente& messaggiUtente) {
  messaggiUtente_ = &messaggiUtente;
  catalogo_.ImpostaMessaggiUtente(messaggiUtente);
}

// With NomeSocieta "Vestrando", product "tessar" and environment "prod" this gives
// "\SOFTWARE\Vestrando\tessar\prod".
std::string Tdm_util_::PercorsoChiaveApplicazione(const std::string& company, const std::string& product,
                                                  const std::string& environment) const {
  return "\\SOFTWARE\\" + (company.empty() ? NomeSocieta : company) + "\\" +
         (product.empty() ? NomeProdotto : product) + "\\" + (environment.empty() ? Ambiente : environment);
}

// E.g. "\SOFTWARE\Vestrando\tessar\prod\[tessar.bin]".
std::string Tdm_util_::PercorsoChiaveLayout() const {
  return PercorsoChiaveApplicazione() + "\\[" + nomeEseguibile_ + "]";
}

// The same registro_ is reopened and returned each time; create is passed through to OpenKey.
tessar::Registro& Tdm_util_::ChiaveApplicazione(const std::string& company, const std::string& product,
                                                const std::string& environment, bool create) {
  registro_.OpenKey(PercorsoChiaveApplicazione(company, product, environment), create);
  return registro_;
}

tessar::Registro& Tdm_util_::ChiaveLayout() {
  registro_.OpenKey(PercorsoChiaveLayout(), true);
  return registro_;
}

// An empty answer from ShellFolderPath raises Errore with msg11, formatted with the number.
std::string PercorsoShellWindows(int csidl, Messaggi& messaggi) {
  if (auto path = ShellFolderPath(csidl)) return *path;
  throw Errore(text::Formatta(Messaggio(messaggi, dm_util::kMsg11), {std::to_string(csidl)}));
}

// Error texts come from the catalogue.
std::string Tdm_util_::PercorsoShellWindows(int csidl) {
  return tessar::PercorsoShellWindows(csidl, catalogo_);
}

}  // namespace tessar
