#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cmdline/command_line.h"
#include "core/crypto/password_cipher.h"
#include "core/i18n/message_catalogue.h"
#include "core/settings/ini_file.h"
#include "core/settings/user_store.h"
#include "core/ui/console_user_messages.h"
#include "core/ui/user_messages.h"

namespace tessar {

// The shell folder of the number (28 or 35, see ShellFolderPath); any other
// number raises Error with dm_util msg11.
std::string PercorsoShellWindows(int csidl, Messages& messages);

// The company's name in the per-user store's keys and the data folders.
inline constexpr const char* kNomeSocieta = "Vestrando";
// "\SOFTWARE\" + company + "\" + product + "\" + environment: the key of the
// program's per-user settings (language, last configuration file).
std::string ApplicationKeyPath(const std::string& company, const std::string& product,
                               const std::string& environment);

// The shared services of the program, composed of small pieces (command
// line, catalogue, per-user store, cipher, message boxes) with the state the
// start-up establishes. One per process, created first and destroyed last.
class Services {
 public:
  struct Options {
    Options() = default;
    explicit Options(std::vector<std::string> args) : arguments(std::move(args)) {}

    std::vector<std::string> arguments;  // without the program's own path
    // The executable's folder when empty; made the current folder when asked.
    std::string applicationFolder;
    bool setCurrentFolder = true;
    // The executable's file name, extension included; its own when empty.
    std::string executableName;
    // UserStore::DefaultRoot() when empty.
    std::string registryRoot;
    // From TESSAR_CAPTURE_MESSAGES when not given.
    std::optional<bool> captureMode;
    // From TESSAR_PASSWORD_KEY_FILE or built in when not given.
    std::optional<PasswordKey> passwordKey;
    // Console messages when null; not owned.
    UserMessages* userMessages = nullptr;
  };

  explicit Services(Options options);
  Services(int argc, const char* const* argv);
  virtual ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The shutdown of the services: IniConfigurazione written back when it
  // changed and released, the per-user key closed, the language file saved
  // (capture mode) and released. A failed write raises and leaves the rest
  // undone. Runs once; the destructor calls it when nobody did.
  void Close();

  std::string NomeSocieta = kNomeSocieta;
  std::string NomeProdotto;
  std::string Ambiente;
  bool ModoBatch = false;
  std::string Azione;
  std::string CartellaApplicazione;  // with trailing "/"
  std::unique_ptr<IniFile> IniConfigurazione;

  bool ModoSviluppo() const { return catalogue_.ModoSviluppo(); }
  // Lower case, extension included (the layout key).
  const std::string& CurrentExecutableName() const { return lowerExecutableName_; }
  // In its own letter case, extension included (the working folder).
  const std::string& ExecutableName() const { return executableName_; }

  CommandLine& CmdLine() { return cmdLine_; }
  MessageCatalogue& Catalogue() { return catalogue_; }
  // Not named UserStore, so that the type stays visible in derived classes.
  tessar::UserStore& UserRegistry() { return registry_; }
  UserMessages& Boxes() { return *userMessages_; }
  const PasswordCipher& Cipher() const { return cipher_; }
  // The window front's message boxes replace the console's.
  void SetUserMessages(UserMessages& userMessages);

  // Command line.
  bool ParametroPresente(std::string_view name) const { return cmdLine_.ParametroPresente(name); }
  bool SwitchPresente(std::string_view name) const { return cmdLine_.SwitchPresente(name); }
  std::string ValoreParametro(std::string_view def, std::string_view name) const {
    return cmdLine_.ValoreParametro(def, name);
  }

  // Catalogue.
  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) {
    return catalogue_.Messaggio(unit, id, def);
  }
  std::string Messaggio(const MessageRecord& record) { return tessar::Messaggio(catalogue_, record); }
  // The console boxes' texts from the active language (unit "console"); the
  // window front's boxes translate themselves.
  void TranslateConsoleTexts();
  // The texts of the language the user chose, activated without writing to
  // the per-user store, else the built-in Italian ones: for answers given
  // without a start-up (NomeProdotto must name the product first).
  Messages& TextsWithoutStartUp();

  // The language TESSAR_LANGUAGE names for this process, when it is the plain
  // name of a language file ("English" for ../lng/English.ini); it wins over
  // the user's choice and is not stored. Set to anything else, the value
  // ignored is returned in ignored.
  std::optional<std::string> EnvironmentLanguage(std::string& ignored);
  // The process's language: TESSAR_LANGUAGE's, else the user's choice
  // (ImpostaLingua with LinguaSalvata). A value of TESSAR_LANGUAGE that was
  // ignored is returned, to be told once the texts are translated.
  std::string ActivateLanguage();
  // The warning about an ignored TESSAR_LANGUAGE, in the messages' language.
  std::string IgnoredLanguageWarning(const std::string& ignored, Messages& messages);

  // Per-user store: "\SOFTWARE\" + company + "\" + product + "\" + environment,
  // an empty argument replaced by NomeSocieta, NomeProdotto, Ambiente.
  tessar::UserStore& ChiaveApplicazione(const std::string& company = {}, const std::string& product = {},
                                        const std::string& environment = {}, bool create = true);
  // The application key + "\[" + executable file name + "]", created when missing.
  tessar::UserStore& ChiaveLayout();
  std::string ApplicationKeyPath(const std::string& company = {}, const std::string& product = {},
                                 const std::string& environment = {}) const;
  std::string LayoutKeyPath() const;

  std::string PercorsoShellWindows(int csidl);

  // Message boxes.
  void MessaggioAvviso(const std::string& text) { userMessages_->MessaggioAvviso(text); }
  void MessaggioInformazione(const std::string& text) { userMessages_->MessaggioInformazione(text); }
  void MessaggioErrore(const std::string& text) { userMessages_->MessaggioErrore(text); }
  bool Conferma(const std::string& text, bool defaultOk) { return userMessages_->Conferma(text, defaultOk); }

  // Password protection.
  std::string CriptaPassword(std::string_view password) const { return cipher_.CriptaPassword(password); }
  std::string DecriptaPassword(std::string_view stored) const { return cipher_.DecriptaPassword(stored); }

 private:
  static Options FromArguments(int argc, const char* const* argv);

  CommandLine cmdLine_;
  std::string executableName_;
  std::string lowerExecutableName_;
  std::unique_ptr<ConsoleUserMessages> consoleBoxes_;
  UserMessages* userMessages_;
  tessar::UserStore registry_;
  PasswordCipher cipher_;
  MessageCatalogue catalogue_;
  DefaultMessages builtInTexts_;
  bool chiuso_ = false;
};

}  // namespace tessar
