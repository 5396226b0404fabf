/*
 * Runs the start-up sequence of Tdm_main_ and gives TdmMain its application hook. Avvia sets
 * identity, version and language, writing the identity values under the layout key; it then
 * handles the help switch, the working folder, the Windows user, the single-instance check and, in
 * login mode 2, the configuration selection before calling InitApplication. Any false result ends
 * the start-up. A failure in the identity block is shown as it is, a later one prefixed with
 * kMsg37.
 */
#include "core/app/dm_main.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/app/config_selection.h"
#include "core/i18n/message_tables.h"
#include "core/i18n/messaggi_dm_main.h"
#include "core/settings/shell_folders.h"
#include "core/util/error.h"
#include "core/util/helpers.h"
#include "core/util/text.h"
#include "tessar/version_info.h"

namespace tessar {

namespace {
std::string LockFolderFromEnvironment() {
  // An unset variable gives an empty folder, which the guard replaces with its default.
  const char* env = std::getenv("TESSAR_LOCK_DIR");
  return env ? env : "";
}
}  // namespace

// For 1, 3, 0 the result is "01.03.00"; {:02} pads only to two digits, so 123 stays "123". A
// pre-release is FileVersion + "-pre".
std::string ComponiVersionText(int major, int minor, int release, const std::string& fileVersion,
                               bool preRelease) {
  if (preRelease) return fileVersion + "-pre";
  return fmt::format("{:02}.{:02}.{:02}", major, minor, release);
}

// guardia_ takes the lock folder from the stored parametri_, not from the moved-from argument.
Tdm_main_::Tdm_main_(Opzioni opzioni, Parametri parametri)
    : Tdm_util_(std::move(opzioni)),
      parametri_(std::move(parametri)),
      guardia_(Catalogo(), Utente(), parametri_.lockFolder) {}

Tdm_main_::~Tdm_main_() = default;

void Tdm_main_::ScriviIdentita(const std::string& name, const std::string& value) {
  ChiaveLayout().WriteString("", name, value);
}

bool Tdm_main_::Avvia() {
  // Identity, version and language: nothing here is expected to fail with an
  // intact installation; a failure is still told and stops the start-up.
  try {
    Description = parametri_.Description;
    NomeProdotto = version::InternalName;
    Title = version::FileDescription;
    FileVersion = version::FileVersion;
    VersionText = ComponiVersionText(version::Major, version::Minor, version::Release, FileVersion,
                                     version::PreRelease);

    ScriviIdentita("CompanyName", version::CompanyName);
    ScriviIdentita("InternalName", version::InternalName);
    ScriviIdentita("FileDescription", version::FileDescription);
    ScriviIdentita("FileVersion", FileVersion);
    ScriviIdentita("4:version", VersionText);
    ScriviIdentita("1:copyright", std::string("Copyright (C) ") + version::CompanyName);

    Utente().SetCaption(NomeProdotto);

    // Title and Description are looked up only after the saved language is set, so they come in
    // that language.
    Catalogo().ImpostaLingua(Catalogo().LinguaSalvata());
    Title = Messaggio("app", "titolo", Title);
    Description = Messaggio("app", "descrizione", Description);
    ScriviIdentita("2:title", Title);
    std::string description = text::NormalizeCrLf(Description);
    // After NormalizeCrLf each "\r\n" becomes "/", keeping the identity value on one line:
    // "a\r\nb" gives "a/b".
    for (std::size_t pos; (pos = description.find("\r\n")) != std::string::npos;)
      description.replace(pos, 2, "/");
    ScriviIdentita("3:description", description);

    Catalogo().PreparaMessaggi();
    // Every unit's messages, looked up once so that capture mode records them.
    for (const MessageTable table : MessageTables()) LookUpTable(Catalogo(), table);
    TranslateConsoleTexts();

    FileGuida = EspandiPercorso(CartellaApplicazione + "../lng/" + Catalogo().Lingua() + ".chm");
    NoSplash = ParametroPresente("nosplash");
  } catch (const std::exception& e) {
    MessaggioErrore(text::NormalizeCrLf(e.what()));
    return false;
  }

  try {
    // The help switches end the start-up after opening the guide; with no opener, or when it
    // fails, the guide's path goes to stderr.
    if (SwitchPresente("?") || SwitchPresente("help")) {
      if (!ApriGuida || !ApriGuida(FileGuida))
        std::fprintf(stderr, "%s: guida in linea: %s\n", NomeProdotto.c_str(), FileGuida.c_str());
      return false;
    }

    // Per executable stem: ".../tessar.bin" gives a folder ending in "/tessar/". The create error
    // is ignored; is_directory alone decides.
    WorkFolder = PercorsoShellWindows(CSIDL_LOCAL_APPDATA) + "/" + NomeSocieta + "/" + NomeProdotto + "/" +
                 std::filesystem::path(ExecutableName()).stem().string() + "/";
    std::error_code ec;
    std::filesystem::create_directories(WorkFolder, ec);
    if (!std::filesystem::is_directory(WorkFolder)) {
      MessaggioErrore("La directory di lavoro non può essere creata.\r\n" + WorkFolder);
      return false;
    }

    const UtenteDominio ud = UtenteDominioWindows(Catalogo());
    UtenteWindows = ud.utente;
    DominioWindows = ud.dominio;

    // Checked before any configuration file is touched, so a second instance never opens or stamps
    // one.
    if (!guardia_.TestUnicitaApplicazione(parametri_.InstanceScope, NomeProdotto, PercorsoEseguibile()))
      return false;

    // Reset before selection, so nothing from an earlier start carries over.
    NewConfiguration = false;
    PreviousVersion.clear();
    ConfigFileName.clear();
    UtenteCorrente = UtenteWindows;

    if (parametri_.LoginMode == 2) {
      if (!SelezionaConfigurazione()) return false;
      // Kept as the lower-case bare file name, without its folder.
      ConfigFileName =
          text::LowerAscii(std::filesystem::path(IniConfigurazione->FileName()).filename().string());
    }
    return InitApplication();
  } catch (const std::exception& e) {
    MessaggioErrore(Messaggio(dm_main::kMsg37) + "\r\n" + text::NormalizeCrLf(e.what()));
    return false;
  }
}

// No encipherClearPassword or notice hook is set here, so an unattended upgrade keeps the file's
// bytes as read and tells nothing through notice.
bool Tdm_main_::SelezionaConfigurazione() {
  SelezioneConfigurazione in;
  in.productName = NomeProdotto;
  in.fileVersion = FileVersion;
  in.iniOnCommandLine = ParametroPresente("ini");
  in.iniValue = ValoreParametro("", "ini");
  in.rememberedName = ChiaveApplicazione().ReadString("login\\ini", "filename", "");
  in.defaultFileName = PercorsoShellWindows(CSIDL_COMMON_APPDATA) + "/" + NomeSocieta + "/" +
                       text::LowerAscii(NomeProdotto) + ".ini";
  in.appFolder = CartellaApplicazione;
  in.forceDialog = TastoDialogoPremuto;
  in.dialog = DialogoConfigurazione;
  in.remember = [this](const std::string& name) {
    ChiaveApplicazione().WriteString("login\\ini", "filename", name);
  };

  EsitoSelezione esito = SelezionaFileConfigurazione(in, Catalogo(), Utente());
  // Set before the null check, so a stop after agreeing to create a file still leaves
  // NewConfiguration true.
  if (esito.newConfiguration) NewConfiguration = true;
  if (!esito.ini) return false;
  IniConfigurazione = std::move(esito.ini);
  PreviousVersion = esito.previousVersion;
  return true;
}

// Login mode 2 and instance scope 0; an empty lock folder falls back to TESSAR_LOCK_DIR.
TdmMain::TdmMain(Opzioni opzioni, std::string lockFolder)
    : Tdm_main_(std::move(opzioni),
                Parametri{"invio file di transazioni alle applicazioni federate", 2, 0,
                          lockFolder.empty() ? LockFolderFromEnvironment() : std::move(lockFolder)}) {}

bool TdmMain::InitApplication() {
  TMemIniFileDERVO& ini = *IniConfigurazione;
  // A new file takes over values kept under the application key's "parameters" section; the file
  // is written before the section is erased, so a failed write loses nothing.
  if (NewConfiguration) {
    Registro& key = ChiaveApplicazione();
    const auto names = key.ValueNames("parameters");
    if (!names.empty()) {
      for (const auto& name : names)
        ini.WriteString("parameters", name, key.ReadString("parameters", name, ""));
      ini.UpdateFile();
      ChiaveApplicazione().EraseSection("parameters");
    }
  }

  // For example PreviousVersion "1.2.5" counts as older than 1.3.0, while an empty one never does.
  const bool olderThan130 =
      !PreviousVersion.empty() && NormalizzaVersione(PreviousVersion) < NormalizzaVersione("1.3.0");
  if (NewConfiguration || olderThan130) {
    const std::string legacy = ini.ReadString("parameters", "password", "");
    // A blank or whitespace-only legacy password is left as it is; otherwise it is stored
    // enciphered as "passwd" and the clear key is removed.
    if (!text::Trim(legacy).empty()) {
      ini.WriteString("parameters", "passwd", CriptaPassword(legacy));
      ini.DeleteKey("parameters", "password");
      ini.UpdateFile();
    }
  }

  if (SwitchPresente("batch")) ModoBatch = true;
  return true;
}

}  // namespace tessar
