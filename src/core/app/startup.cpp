/*
 * Runs the program's start-up in a fixed order: the product identity and version are written under
 * the layout key, the language is activated and every message table is looked up, then a help
 * request, the working folder, the account, the single-instance lock, the configuration file and
 * the application hook. Each step that gives up returns false from Start and leaves stopCode_
 * saying whether anything is wrong. The free functions keep the portal password enciphered in the
 * configuration file, compose the version text, and gather what the configuration selection needs.
 * WriteStartStoppedSummary leaves a stopped unattended start's reason where monitoring reads it.
 */
#include "core/app/startup.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/app/config_selection.h"
#include "core/app/help_opener.h"
#include "core/i18n/message_table_dm_main.h"
#include "core/i18n/message_table_help.h"
#include "core/i18n/message_tables.h"
#include "core/queue/app_identity.h"
#include "core/queue/last_run.h"
#include "core/settings/shell_folders.h"
#include "core/util/error.h"
#include "core/util/paths.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "tessar/version_info.h"

namespace tessar {

std::string ClearPortalPassword(const IniFile& ini) {
  return text::Trim(ini.ReadString("parameters", "password", ""));
}

// The untrimmed value is what gets enciphered; the trimmed copy only decides whether there is one,
// so a blank value returns false and leaves the key in place.
bool EncipherClearPassword(IniFile& ini, const PasswordCipher& cipher) {
  const std::string clear = ini.ReadString("parameters", "password", "");
  if (ClearPortalPassword(ini).empty()) return false;
  ini.WriteString("parameters", "passwd", cipher.CriptaPassword(clear));
  ini.DeleteKey("parameters", "password");
  return true;
}

void StorePortalPassword(IniFile& ini, const PasswordCipher& cipher, std::string_view password) {
  ini.WriteString("parameters", "passwd", cipher.CriptaPassword(password));
  // Removed only when present, so a file without a clear password is not touched there.
  if (ini.ValueExists("parameters", "password")) ini.DeleteKey("parameters", "password");
}

std::string ComposeVersionText(int major, int minor, int release, const std::string& fileVersion,
                               bool preRelease) {
  if (preRelease) return fileVersion + "-pre";
  // For example, 1, 3, 0 gives "01.03.00".
  return fmt::format("{:02}.{:02}.{:02}", major, minor, release);
}

// Services is built first, so Catalogue() is ready for guard_; parameters_ is declared before
// guard_, so its lockFolder is already set when guard_ reads it.
Startup::Startup(Options options, Parameters parameters)
    : Services(std::move(options)),
      parameters_(std::move(parameters)),
      guardNotices_(*this),
      guard_(Catalogue(), guardNotices_, parameters_.lockFolder) {}

int Startup::GuardNotices::MostraMessaggio(const std::string&, const std::string& text, int flags) {
  UserMessages& boxes = dm_.Boxes();
  const bool unattended = dm_.ModoBatch || dm_.SwitchPresente("batch");
  // An OK/Cancel question always goes to a box; every other notice goes to a box only when someone
  // is there to see it.
  if ((!unattended && boxes.CanAsk()) || (flags & 0xF) == MB_OKCANCEL)
    return boxes.MostraMessaggio(boxes.Caption(), text, flags);
  std::string line = text::NormalizeCrLf(text);
  // Each CR LF becomes a blank, so the notice is one line; the caller is answered IDOK as if the
  // box were acknowledged.
  for (std::size_t at; (at = line.find("\r\n")) != std::string::npos;) line.replace(at, 2, " ");
  std::fprintf(stderr, "%s: %s\n", dm_.NomeProdotto.c_str(), line.c_str());
  std::fflush(stderr);
  return IDOK;
}

Startup::~Startup() = default;

void Startup::WriteIdentity(const std::string& name, const std::string& value) {
  ChiaveLayout().WriteString("", name, value);
}

void Startup::TakeProgramIdentity() {
  NomeProdotto = version::InternalName;
  FileVersion = version::FileVersion;
  VersionText =
      ComposeVersionText(version::Major, version::Minor, version::Release, FileVersion, version::PreRelease);
}

bool Startup::Start() {
  // Any return false from the first block therefore ends with Stopped.
  stopCode_ = ExitCode::Stopped;
  // Identity, version and language: nothing here is expected to fail with an
  // intact installation; a failure is still told and stops the start-up.
  try {
    Description = parameters_.Description;
    TakeProgramIdentity();
    Title = version::FileDescription;

    WriteIdentity("CompanyName", version::CompanyName);
    WriteIdentity("InternalName", version::InternalName);
    WriteIdentity("FileDescription", version::FileDescription);
    WriteIdentity("FileVersion", FileVersion);
    WriteIdentity("4:version", VersionText);
    WriteIdentity("1:copyright", std::string("Copyright (C) ") + version::CompanyName);

    Boxes().SetCaption(NomeProdotto);

    // A TESSAR_LANGUAGE value that was ignored is only warned about after TranslateConsoleTexts,
    // so the warning appears in the active language.
    const std::string ignoredLanguage = ActivateLanguage();
    Title = Messaggio("app", "titolo", Title);
    Description = Messaggio("app", "descrizione", Description);
    WriteIdentity("2:title", Title);
    std::string description = text::NormalizeCrLf(Description);
    // Kept on one line in the store: "A\r\nB" is written as "A/B".
    for (std::size_t pos; (pos = description.find("\r\n")) != std::string::npos;)
      description.replace(pos, 2, "/");
    WriteIdentity("3:description", description);

    Catalogue().PreparaMessaggi();
    // Every unit's messages, looked up once so that capture mode records them.
    for (const MessageTable table : MessageTables()) LookUpTable(Catalogue(), table);
    TranslateConsoleTexts();
    if (!ignoredLanguage.empty()) MessaggioAvviso(IgnoredLanguageWarning(ignoredLanguage, Catalogue()));

    // With CartellaApplicazione "/opt/app/bin/" and language "English" this expands
    // "/opt/app/bin/../lng/English.html".
    HelpFile = ExpandPath(CartellaApplicazione + "../lng/" + Catalogue().Lingua() + ".html");
    NoSplash = ParametroPresente("nosplash");
    if (CreateSplash) CreateSplash();
  } catch (const std::exception& e) {
    MessaggioErrore(text::NormalizeCrLf(e.what()));
    return false;
  }

  try {
    if (SwitchPresente("?") || SwitchPresente("help")) {
      // A missing hook is treated like a hook that failed: the guide's path is checked to tell
      // which message applies.
      if (!OpenHelp || !OpenHelp(HelpAddress(HelpFile, kHelpContents))) {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(HelpFile, missing)) {
          MessaggioErrore(text::Formatta(Messaggio(help_messages::kGuideNotFound), {HelpFile}));
        } else {
          // A server has nothing to show the guide with: its path on standard
          // output, for a person or a script to take it elsewhere.
          std::printf("%s\n", HelpFile.c_str());
          std::fflush(stdout);
          MessaggioAvviso(text::Formatta(Messaggio(help_messages::kGuideNotOpened), {HelpFile}));
        }
      }
      // Asking for help is not a fault, so the run ends as NothingSent.
      stopCode_ = ExitCode::NothingSent;
      return false;
    }

    // For example, a local data folder "/home/u/.local/share" and executable "Tessar.bin" give
    // "/home/u/.local/share/Vestrando/<product>/Tessar/".
    WorkFolder = PercorsoShellWindows(CSIDL_LOCAL_APPDATA) + "/" + NomeSocieta + "/" + NomeProdotto + "/" +
                 std::filesystem::path(ExecutableName()).stem().string() + "/";
    std::error_code ec;
    std::filesystem::create_directories(WorkFolder, ec);
    // The folder's existence decides, not ec, so a folder that was already there passes.
    if (!std::filesystem::is_directory(WorkFolder)) {
      MessaggioErrore("La directory di lavoro non può essere creata.\r\n" + WorkFolder);
      return false;
    }

    // Raises when the account cannot be found; the catch below then reports it and stops with
    // Stopped.
    const UserAndDomain ud = UtenteDominioWindows(Catalogue());
    WindowsUser = ud.user;
    WindowsDomain = ud.domain;

    // Another run under way is no fault: this one simply has nothing to do.
    // A lock that cannot be taken at all raises, and stops with Stopped.
    if (!guard_.TestUnicitaApplicazione(parameters_.InstanceScope, NomeProdotto, ExecutablePath())) {
      stopCode_ = ExitCode::NothingSent;
      return false;
    }

    NewConfiguration = false;
    PreviousVersion.clear();
    ConfigFileName.clear();
    CurrentUser = WindowsUser;

    if (parameters_.LoginMode == 2) {
      // When no configuration is chosen, stopCode_ has already been set from the selection's
      // outcome.
      if (!SelectConfiguration()) return false;  // stopCode_ set there
      ConfigFileName =
          text::LowerAscii(std::filesystem::path(IniConfigurazione->FileName()).filename().string());
    }
    // A false from the hook leaves stopCode_ at Stopped.
    if (!InitApplication()) return false;
    stopCode_ = ExitCode::NothingSent;
    return true;
  } catch (const std::exception& e) {
    const std::string reason = Messaggio(dm_main::kStartUpError) + "\r\n" + text::NormalizeCrLf(e.what());
    MessaggioErrore(reason);
    // A summary can be written only once a configuration file has been opened, since its save
    // folder comes from that file.
    if (IniConfigurazione) WriteStartStoppedSummary(*this, *IniConfigurazione, reason);
    stopCode_ = ExitCode::Stopped;
    return false;
  }
}

bool Startup::SelectConfiguration() {
  // The per-user application key is created here, unlike in ConfigurationFileOfARun.
  ConfigSelection in = ConfigSelectionOf(*this, true);
  in.forceDialog = DialogKeyHeld;
  in.dialog = ConfigurationDialog;
  // The chosen file's name is remembered for the user in the application key, under "login\ini".
  in.remember = [this](const std::string& name) {
    ChiaveApplicazione().WriteString("login\\ini", "filename", name);
  };
  in.encipherClearPassword = [this](IniFile& ini) { return EncipherClearPassword(ini, Cipher()); };
  in.notice = [this](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", NomeProdotto.c_str(), line.c_str());
    std::fflush(stderr);
  };

  SelectionOutcome esito = SelectConfigurationFile(in, Catalogue(), Boxes());
  if (esito.newConfiguration) NewConfiguration = true;
  if (!esito.ini) {
    stopCode_ = esito.stopCode;
    return false;
  }
  IniConfigurazione = std::move(esito.ini);
  PreviousVersion = esito.previousVersion;
  return true;
}

ConfigSelection ConfigSelectionOf(Startup& dm, bool createKey) {
  ConfigSelection in;
  in.productName = dm.NomeProdotto;
  in.fileVersion = dm.FileVersion;
  in.iniOnCommandLine = dm.ParametroPresente("ini");
  in.iniValue = dm.ValoreParametro("", "ini");
  // With createKey false only an existing key is read, so asking which file a run takes creates
  // nothing.
  in.rememberedName = dm.ChiaveApplicazione({}, {}, {}, createKey).ReadString("login\\ini", "filename", "");
  in.defaultFileName = dm.PercorsoShellWindows(CSIDL_COMMON_APPDATA) + "/" + dm.NomeSocieta + "/" +
                       text::LowerAscii(dm.NomeProdotto) + ".ini";
  in.appFolder = dm.CartellaApplicazione;
  return in;
}

std::string ConfigurationFileOfARun(Startup& dm) {
  const ConfigSelection in = ConfigSelectionOf(dm, false);
  const std::string name = NameWithoutAsking(in);
  // An empty name from NameWithoutAsking falls back to the default in the common data folder.
  return name.empty() ? in.defaultFileName : name;
}

bool WriteStartStoppedSummary(Startup& dm, const IniFile& config, const std::string& reason, int exitCode) {
  // Only an unattended run (ModoBatch or "/batch") writes a summary; anyone else has already seen
  // the error box.
  if (!dm.ModoBatch && !dm.SwitchPresente("batch")) return false;
  try {
    const AppIdentity id{dm.NomeSocieta, dm.NomeProdotto, dm.VersionText, dm.Ambiente};
    const std::string folder =
        SaveFolderOf(config, DefaultDataFolder(dm.PercorsoShellWindows(CSIDL_COMMON_APPDATA), id));
    return WriteStoppedSummary(folder, dm.NomeProdotto, dm.VersionText, reason, exitCode);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tessar
