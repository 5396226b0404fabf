#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/component.h"
#include "core/i18n/messages.h"
#include "core/settings/ini_file.h"

namespace tessar {

class UserMessages;
class UserStore;

// The message catalogue: built-in Italian texts replaced by the active
// language file "<application folder>/../lng/<language>.ini".
// In capture mode (ModoSviluppo) with language "Italiano" every lookup and
// every translated component writes its Italian text into that file, which
// becomes the translators' template.
// Lookups, translations and capture may come from any thread (the run looks
// its messages up on a worker thread); the language is chosen once, at
// start-up, before other threads exist. The code that is handed no catalogue
// (util, settings, the cipher) gets the texts of the active language through
// RecordText.
class MessageCatalogue : public Messages {
 public:
  // What ImpostaLingua needs of the main window when the language changes
  // while the program runs.
  struct MainWindowHooks {
    std::function<bool()> esiste;
    // Removes the close question and closes the window, ending the program.
    std::function<void()> closeWithoutQuestion;
  };

  // applicationFolder: the executable's folder; applicationKey: opens
  // the application's registry key (created when missing) and returns it.
  MessageCatalogue(std::string applicationFolder, bool captureMode,
                   std::function<UserStore&()> applicationKey, UserMessages& userMessages);
  ~MessageCatalogue() override;
  MessageCatalogue(const MessageCatalogue&) = delete;
  MessageCatalogue& operator=(const MessageCatalogue&) = delete;

  // Capture mode is on when TESSAR_CAPTURE_MESSAGES is "1".
  static bool CaptureModeFromEnvironment();

  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) override;
  std::string LeggiTesto(std::string_view section, std::string_view unit, std::string_view id, bool capture,
                         std::string_view def) override;

  void TraduciForm(Component& component);
  void TraduciComponente(const std::string& section, const std::string& prefix, Component& component);

  // Base names of "<lng folder>/*.ini", built once.
  const std::vector<std::string>& ElencoLingue();
  std::string LinguaSalvata();
  void ImpostaLingua(const std::string& lingua);
  // The first activation of a language for this process only, the user's
  // choice left as it is (a service's language set by its administrator,
  // texts told before the start-up activates the language). Nothing happens
  // once a language is active. Opening a language installs the texts of
  // every table for RecordText, until the catalogue is destroyed.
  void UseLanguage(const std::string& lingua);
  // Looks up the unit's own messages (recording them in capture mode), then
  // translates the data module when one is given.
  void PreparaMessaggi(Component* modulo = nullptr);

  static std::string CodificaTestoIni(std::string_view s);
  static std::string DecodificaTestoIni(std::string_view s);

  void SetMainWindow(MainWindowHooks mainWindow) { mainWindow_ = std::move(mainWindow); }
  // The message boxes used from now on (the window front replaces the console's).
  void SetUserMessages(UserMessages& userMessages) { userMessages_ = &userMessages; }

  // Writes the language file back (capture mode with "Italiano" only, and
  // only when it changed) and releases it. Raises when the write fails.
  void Close();
  // Releases the language file without writing it.
  void Discard() {
    const std::lock_guard lock(mutex_);
    languageIni_.reset();
  }

  const std::string& Lingua() const { return language_; }
  bool ModoSviluppo() const { return captureMode_; }
  IniFile* IniLingua() const { return languageIni_.get(); }
  // Absolute "lng" folder beside the application folder, with trailing "/".
  std::string LanguageFolder() const;
  // "<lng folder>/<lingua>.ini", or the listed file of that name whose
  // extension differs in letter case ("Deutsch.INI").
  std::string LanguageFile(const std::string& lingua) const;

 private:
  bool Capturing() const { return captureMode_ && language_ == "Italiano"; }

  // Guards the language store and the language list; recursive because a
  // translation may look a text up again through a component.
  mutable std::recursive_mutex mutex_;
  std::string applicationFolder_;
  bool captureMode_;
  std::function<UserStore&()> applicationKey_;
  UserMessages* userMessages_;
  MainWindowHooks mainWindow_;
  std::string language_;
  std::unique_ptr<IniFile> languageIni_;
  std::optional<std::vector<std::string>> languages_;
};

}  // namespace tessar
