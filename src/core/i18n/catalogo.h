#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/componente.h"
#include "core/i18n/messaggi.h"
#include "core/settings/ini_store.h"

namespace tessar {

class MessaggiUtente;
class Registro;

// The message catalogue: built-in Italian texts replaced by the active
// language file "<application folder>/../lng/<language>.ini".
// In capture mode (ModoSviluppo) with language "Italiano" every lookup and
// every translated component writes its Italian text into that file, which
// becomes the translators' template.
// Lookups, translations and capture may come from any thread (the run looks
// its messages up on a worker thread); the language is chosen once, at
// start-up, before other threads exist.
class CatalogoMessaggi : public Messaggi {
 public:
  // What ImpostaLingua needs of the main window when the language changes
  // while the program runs.
  struct FinestraPrincipale {
    std::function<bool()> esiste;
    // Removes the close question and closes the window, ending the program.
    std::function<void()> chiudiSenzaConferma;
  };

  // cartellaApplicazione: the executable's folder; chiaveApplicazione: opens
  // the application's registry key (created when missing) and returns it.
  CatalogoMessaggi(std::string cartellaApplicazione, bool modoSviluppo,
                   std::function<Registro&()> chiaveApplicazione, MessaggiUtente& messaggiUtente);
  ~CatalogoMessaggi() override;
  CatalogoMessaggi(const CatalogoMessaggi&) = delete;
  CatalogoMessaggi& operator=(const CatalogoMessaggi&) = delete;

  // Capture mode is on when TESSAR_CAPTURE_MESSAGES is "1".
  static bool ModoSviluppoDaAmbiente();

  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) override;
  std::string LeggiTesto(std::string_view section, std::string_view unit, std::string_view id, bool capture,
                         std::string_view def);

  void TraduciForm(Componente& component);
  void TraduciComponente(const std::string& section, const std::string& prefix, Componente& component);

  // Base names of "<lng folder>/*.ini", built once.
  const std::vector<std::string>& ElencoLingue();
  std::string LinguaSalvata();
  void ImpostaLingua(const std::string& lingua);
  // Looks up the unit's own messages (recording them in capture mode), then
  // translates the data module when one is given.
  void PreparaMessaggi(Componente* modulo = nullptr);

  static std::string CodificaTestoIni(std::string_view s);
  static std::string DecodificaTestoIni(std::string_view s);

  void ImpostaFinestraPrincipale(FinestraPrincipale finestra) { finestra_ = std::move(finestra); }
  // The message boxes used from now on (the window front replaces the console's).
  void ImpostaMessaggiUtente(MessaggiUtente& messaggiUtente) { messaggiUtente_ = &messaggiUtente; }

  // Writes the language file back (capture mode with "Italiano" only, and
  // only when it changed) and releases it. Raises when the write fails.
  void Chiudi();
  // Releases the language file without writing it.
  void Scarta() {
    const std::lock_guard lock(mutex_);
    iniLingua_.reset();
  }

  const std::string& Lingua() const { return lingua_; }
  bool ModoSviluppo() const { return modoSviluppo_; }
  TMemIniFileDERVO* IniLingua() const { return iniLingua_.get(); }
  // Absolute "lng" folder beside the application folder, with trailing "/".
  std::string CartellaLingue() const;
  // "<lng folder>/<lingua>.ini", or the listed file of that name whose
  // extension differs in letter case ("Deutsch.INI").
  std::string FileLingua(const std::string& lingua) const;

 private:
  bool Cattura() const { return modoSviluppo_ && lingua_ == "Italiano"; }

  // Guards the language store and the language list; recursive because a
  // translation may look a text up again through a component.
  mutable std::recursive_mutex mutex_;
  std::string cartellaApplicazione_;
  bool modoSviluppo_;
  std::function<Registro&()> chiaveApplicazione_;
  MessaggiUtente* messaggiUtente_;
  FinestraPrincipale finestra_;
  std::string lingua_;
  std::unique_ptr<TMemIniFileDERVO> iniLingua_;
  std::optional<std::vector<std::string>> lingue_;
};

}  // namespace tessar
