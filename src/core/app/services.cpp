/*
 * Builds the process's shared services from options or argv. The constructor fills the members in
 * declaration order, each using those before it, then sets the application folder, the product
 * name and the command-line values. Close shuts down once, writing IniConfigurazione first.
 * Language selection runs through EnvironmentLanguage, which accepts TESSAR_LANGUAGE only as a
 * listed plain name; ActivateLanguage, which prefers it over the saved language; and
 * IgnoredLanguageWarning, which words the rejected case. TextsWithoutStartUp serves the built-in
 * texts unless another language was saved. Key helpers reopen the single registry_ on each call.
 */
#include "core/app/services.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/i18n/message_table_avvio.h"
#include "core/i18n/message_table_console.h"
#include "core/i18n/message_table_dm_util.h"
#include "core/settings/shell_folders.h"
#include "core/util/error.h"
#include "core/util/io_error.h"
#include "core/util/paths.h"
#include "core/util/process.h"
#include "core/util/text.h"

namespace tessar {

namespace {

// Drops only the last extension: "a.b.c" gives "a.b", while ".profile" or a name with no dot comes
// back whole.
std::string SenzaEstensione(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// argv[0] is skipped, and a null entry becomes an empty string so the argument count is kept.
Services::Options Services::FromArguments(int argc, const char* const* argv) {
  Options o;
  for (int i = 1; i < argc; ++i) o.arguments.emplace_back(argv[i] ? argv[i] : "");
  return o;
}

Services::Services(int argc, const char* const* argv) : Services(FromArguments(argc, argv)) {}

// Order matters: lowerExecutableName_ uses executableName_, userMessages_ falls back to
// consoleBoxes_ (made only when none are given), and the catalogue takes *userMessages_.
Services::Services(Options options)
    : cmdLine_(options.arguments),
      executableName_(options.executableName.empty()
                          ? std::filesystem::path(ExecutablePath()).filename().string()
                          : options.executableName),
      lowerExecutableName_(text::LowerAscii(executableName_)),
      consoleBoxes_(options.userMessages ? nullptr : std::make_unique<ConsoleUserMessages>()),
      userMessages_(options.userMessages ? options.userMessages : consoleBoxes_.get()),
      registry_(options.registryRoot),
      cipher_(options.passwordKey ? *options.passwordKey : ConfiguredPasswordKey()),
      catalogue_(
          WithSeparator(options.applicationFolder.empty() ? ExecutableFolder() : options.applicationFolder),
          options.captureMode.value_or(MessageCatalogue::CaptureModeFromEnvironment()),
          [this]() -> tessar::UserStore& { return ChiaveApplicazione(); }, *userMessages_) {
  // Worked out as for the catalogue; a failed chdir raises FileError with
  // avvio::kApplicationFolder and errno.
  CartellaApplicazione =
      WithSeparator(options.applicationFolder.empty() ? ExecutableFolder() : options.applicationFolder);
  // Relative paths (the language folder, configuration files) are taken against it.
  if (options.setCurrentFolder && ::chdir(CartellaApplicazione.c_str()) != 0)
    throw FileError(avvio::kApplicationFolder, CartellaApplicazione, errno);
  // From the lower-cased name, so "Tessar.bin" gives "tessar".
  NomeProdotto = SenzaEstensione(lowerExecutableName_);
  Ambiente = cmdLine_.Ambiente();
  ModoBatch = cmdLine_.ModoBatch();
  Azione = cmdLine_.Azione();
}

Services::~Services() {
  try {
    Close();
  } catch (...) {
    // Whoever needs to see the failure calls Close before destruction.
  }
}

// chiuso_ is set first, so the destructor never retries a throwing UpdateFile; on that failure the
// catalogue is discarded, not closed, and the key stays open.
void Services::Close() {
  if (chiuso_) return;
  chiuso_ = true;
  if (IniConfigurazione) {
    try {
      IniConfigurazione->UpdateFile();
    } catch (...) {
      IniConfigurazione.reset();
      catalogue_.Discard();
      throw;
    }
    IniConfigurazione.reset();
  }
  registry_.CloseKey();
  catalogue_.Close();
}

// Supplied boxes are left alone; only the built-in console boxes get translated texts.
void Services::TranslateConsoleTexts() {
  if (!consoleBoxes_) return;
  ConsoleTexts consoleTexts;
  const std::pair<std::string*, MessageRecord> entries[] = {
      {&consoleTexts.error, console::kError},       {&consoleTexts.question, console::kQuestion},
      {&consoleTexts.warning, console::kWarning},   {&consoleTexts.information, console::kInformation},
      {&consoleTexts.answerOk, console::kAnswerOk}, {&consoleTexts.answerCancel, console::kAnswerCancel},
      {&consoleTexts.askOk, console::kAskOk},       {&consoleTexts.askCancel, console::kAskCancel},
  };
  // Without an active language the catalogue answers nothing: keep the built-in text.
  for (const auto& [text, record] : entries)
    if (std::string translated = Messaggio(record); !translated.empty()) *text = std::move(translated);
  consoleBoxes_->SetTexts(std::move(consoleTexts));
}

// The key is opened with create false, so reading the choice writes nothing; an empty value or
// "Italiano" leaves the catalogue untouched and returns builtInTexts_.
Messages& Services::TextsWithoutStartUp() {
  // Italian is the built-in default: nothing to activate for it, and a user
  // who chose nothing gets nothing written.
  const std::string saved = ChiaveApplicazione({}, {}, {}, false).ReadString("localization", "language", "");
  if (saved.empty() || saved == "Italiano") return builtInTexts_;
  catalogue_.ImpostaLingua(catalogue_.LinguaSalvata());
  return catalogue_;
}

// Unset or empty gives nullopt with ignored empty; a value that is a path or not among
// ElencoLingue gives nullopt and lands in ignored, e.g. "../x".
std::optional<std::string> Services::EnvironmentLanguage(std::string& ignored) {
  ignored.clear();
  const char* env = std::getenv("TESSAR_LANGUAGE");
  if (!env || !*env) return std::nullopt;
  const std::string wanted = env;
  // A plain name only: never a path that would open a file elsewhere.
  const bool plain = wanted.find_first_of("/\\") == std::string::npos && wanted.front() != '.';
  if (plain) {
    for (const std::string& l : catalogue_.ElencoLingue())
      if (l == wanted) return wanted;
  }
  ignored = wanted;
  return std::nullopt;
}

// The environment's language wins over the saved one; the returned name is empty unless
// TESSAR_LANGUAGE was rejected.
std::string Services::ActivateLanguage() {
  std::string ignored;
  if (const auto language = EnvironmentLanguage(ignored)) {
    catalogue_.UseLanguage(*language);
  } else {
    catalogue_.ImpostaLingua(catalogue_.LinguaSalvata());
  }
  return ignored;
}

// With no active language the warning names "Italiano"; the arguments are the rejected name, the
// language folder and the language in use.
std::string Services::IgnoredLanguageWarning(const std::string& ignored, Messages& messages) {
  const std::string used = catalogue_.Lingua().empty() ? std::string("Italiano") : catalogue_.Lingua();
  return text::Formatta(tessar::Messaggio(messages, dm_util::kLanguageIgnored),
                        {ignored, catalogue_.LanguageFolder(), used});
}

void Services::SetUserMessages(UserMessages& userMessages) {
  userMessages_ = &userMessages;
  catalogue_.SetUserMessages(userMessages);
}

// Plain concatenation with no defaults: empty parts give empty path segments.
std::string ApplicationKeyPath(const std::string& company, const std::string& product,
                               const std::string& environment) {
  return "\\SOFTWARE\\" + company + "\\" + product + "\\" + environment;
}

// Each empty argument is replaced by NomeSocieta, NomeProdotto or Ambiente.
std::string Services::ApplicationKeyPath(const std::string& company, const std::string& product,
                                         const std::string& environment) const {
  return tessar::ApplicationKeyPath(company.empty() ? NomeSocieta : company,
                                    product.empty() ? NomeProdotto : product,
                                    environment.empty() ? Ambiente : environment);
}

std::string Services::LayoutKeyPath() const {
  return ApplicationKeyPath() + "\\[" + lowerExecutableName_ + "]";
}

// Reopens and returns the one registry_; a reference returned earlier follows it to this key.
tessar::UserStore& Services::ChiaveApplicazione(const std::string& company, const std::string& product,
                                                const std::string& environment, bool create) {
  registry_.OpenKey(ApplicationKeyPath(company, product, environment), create);
  return registry_;
}

// The layout key is always opened with create true.
tessar::UserStore& Services::ChiaveLayout() {
  registry_.OpenKey(LayoutKeyPath(), true);
  return registry_;
}

// An empty answer from ShellFolderPath raises Error naming the number.
std::string PercorsoShellWindows(int csidl, Messages& messages) {
  if (auto path = ShellFolderPath(csidl)) return *path;
  throw Error(text::Formatta(Messaggio(messages, dm_util::kShellFolderUnknown), {std::to_string(csidl)}));
}

// Error texts come from the catalogue.
std::string Services::PercorsoShellWindows(int csidl) {
  return tessar::PercorsoShellWindows(csidl, catalogue_);
}

}  // namespace tessar
