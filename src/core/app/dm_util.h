#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cmdline/cmdline.h"
#include "core/crypto/blowfish.h"
#include "core/i18n/catalogo.h"
#include "core/settings/ini_store.h"
#include "core/settings/registro.h"
#include "core/ui/console_messages.h"
#include "core/ui/user_messages.h"

namespace tessar {

// The shell folder of the number (28 or 35, see ShellFolderPath); any other
// number raises Errore with dm_util msg11.
std::string PercorsoShellWindows(int csidl, Messaggi& messaggi);

// The shared services of the program, composed of small pieces (command
// line, catalogue, per-user store, cipher, message boxes) with the state the
// start-up establishes. One per process, created first and destroyed last.
class Tdm_util_ {
 public:
  struct Opzioni {
    Opzioni() = default;
    explicit Opzioni(std::vector<std::string> args) : argomenti(std::move(args)) {}

    std::vector<std::string> argomenti;  // without the program's own path
    // The executable's folder when empty; made the current folder when asked.
    std::string cartellaApplicazione;
    bool impostaCartellaCorrente = true;
    // The executable's file name, extension included; its own when empty.
    std::string nomeEseguibile;
    // Registro::RadicePredefinita() when empty.
    std::string radiceRegistro;
    // From TESSAR_CAPTURE_MESSAGES when not given.
    std::optional<bool> modoSviluppo;
    // From TESSAR_PASSWORD_KEY_FILE or built in when not given.
    std::optional<ChiavePassword> chiavePassword;
    // Console messages when null; not owned.
    MessaggiUtente* messaggiUtente = nullptr;
  };

  explicit Tdm_util_(Opzioni opzioni);
  Tdm_util_(int argc, const char* const* argv);
  virtual ~Tdm_util_();
  Tdm_util_(const Tdm_util_&) = delete;
  Tdm_util_& operator=(const Tdm_util_&) = delete;

  // The shutdown of the services: IniConfigurazione written back when it
  // changed and released, the per-user key closed, the language file saved
  // (capture mode) and released. A failed write raises and leaves the rest
  // undone. Runs once; the destructor calls it when nobody did.
  void Chiudi();

  std::string NomeSocieta = "Vestrando";
  std::string NomeProdotto;
  std::string Ambiente;
  bool ModoBatch = false;
  std::string Azione;
  std::string CartellaApplicazione;  // with trailing "/"
  std::unique_ptr<TMemIniFileDERVO> IniConfigurazione;

  bool ModoSviluppo() const { return catalogo_.ModoSviluppo(); }
  // Lower case, extension included (the layout key).
  const std::string& NomeEseguibileCorrente() const { return nomeEseguibile_; }
  // In its own letter case, extension included (the working folder).
  const std::string& ExecutableName() const { return executableName_; }

  cdsCmdLine& CmdLine() { return cmdLine_; }
  CatalogoMessaggi& Catalogo() { return catalogo_; }
  // Not named Registro, so that the type stays visible in derived classes.
  tessar::Registro& RegistroUtente() { return registro_; }
  MessaggiUtente& Utente() { return *messaggiUtente_; }
  const CifrarioPassword& Cifrario() const { return cifrario_; }
  // The window front's message boxes replace the console's.
  void ImpostaMessaggiUtente(MessaggiUtente& messaggiUtente);

  // Command line.
  bool ParametroPresente(std::string_view name) const { return cmdLine_.ParametroPresente(name); }
  bool SwitchPresente(std::string_view name) const { return cmdLine_.SwitchPresente(name); }
  std::string ValoreParametro(std::string_view def, std::string_view name) const {
    return cmdLine_.ValoreParametro(def, name);
  }

  // Catalogue.
  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) {
    return catalogo_.Messaggio(unit, id, def);
  }
  std::string Messaggio(const MessageRecord& record) { return tessar::Messaggio(catalogo_, record); }
  // The console boxes' texts from the active language (unit "console"); the
  // window front's boxes translate themselves.
  void TranslateConsoleTexts();

  // Per-user store: "\SOFTWARE\" + company + "\" + product + "\" + environment,
  // an empty argument replaced by NomeSocieta, NomeProdotto, Ambiente.
  tessar::Registro& ChiaveApplicazione(const std::string& company = {}, const std::string& product = {},
                                       const std::string& environment = {}, bool create = true);
  // The application key + "\[" + executable file name + "]", created when missing.
  tessar::Registro& ChiaveLayout();
  std::string PercorsoChiaveApplicazione(const std::string& company = {}, const std::string& product = {},
                                         const std::string& environment = {}) const;
  std::string PercorsoChiaveLayout() const;

  std::string PercorsoShellWindows(int csidl);

  // Message boxes.
  void MessaggioAvviso(const std::string& text) { messaggiUtente_->MessaggioAvviso(text); }
  void MessaggioInformazione(const std::string& text) { messaggiUtente_->MessaggioInformazione(text); }
  void MessaggioErrore(const std::string& text) { messaggiUtente_->MessaggioErrore(text); }
  bool Conferma(const std::string& text, bool defaultOk) {
    return messaggiUtente_->Conferma(text, defaultOk);
  }

  // Password protection.
  std::string CriptaPassword(std::string_view password) const { return cifrario_.CriptaPassword(password); }
  std::string DecriptaPassword(std::string_view stored) const { return cifrario_.DecriptaPassword(stored); }

 private:
  static Opzioni DaArgomenti(int argc, const char* const* argv);

  cdsCmdLine cmdLine_;
  std::string executableName_;
  std::string nomeEseguibile_;
  std::unique_ptr<ConsoleMessaggiUtente> console_;
  MessaggiUtente* messaggiUtente_;
  tessar::Registro registro_;
  CifrarioPassword cifrario_;
  CatalogoMessaggi catalogo_;
  bool chiuso_ = false;
};

}  // namespace tessar
