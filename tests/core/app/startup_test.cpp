#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/app/help_opener.h"
#include "core/app/tessar_startup.h"
#include "core/crypto/password_cipher.h"
#include "core/i18n/message_tables.h"
#include "core/settings/user_store.h"
#include "core/util/text.h"
#include "core/util/version_order.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "tessar/version_info.h"

namespace tessar {
namespace {

using testing::RecordingMessages;
using Kind = RecordingMessages::Kind;

const std::string kChiaveApplicazione = "\\SOFTWARE\\Vestrando\\TESSAR\\{default}";
const std::string kIstanzaInEsecuzione = "Una istanza dell'applicazione è già in esecuzione sulla macchina.";

std::string Ini(const std::string& programma, const std::string& parameters = "url=http://portale/") {
  return "[programma]\r\n" + programma + "\r\n[parameters]\r\n" + parameters + "\r\n\r\n";
}

std::string Corrente() {
  return Ini(std::string("nome=TESSAR\r\nversione=") + version::FileVersion);
}

// Environment variables pointed into the test's folder, restored afterwards.
class AmbienteTemporaneo {
 public:
  void Imposta(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    salvati_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~AmbienteTemporaneo() {
    for (auto it = salvati_.rbegin(); it != salvati_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first, it->second->c_str(), 1);
      else
        ::unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> salvati_;
};

class StartupTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    ambiente.Imposta("XDG_DATA_HOME", tmp.str("data"));
    ambiente.Imposta("XDG_CONFIG_HOME", tmp.str("config"));
    ambiente.Imposta("TESSAR_COMMON_APPDATA", tmp.str("common"));
    std::filesystem::create_directories(tmp.path() / "bin");
    std::filesystem::create_directories(tmp.path() / "lock");
  }

  std::unique_ptr<TessarStartup> Crea(std::vector<std::string> args, UserMessages* messages = nullptr,
                                      const std::string& lockFolder = {}) {
    Services::Options o;
    o.arguments = std::move(args);
    o.applicationFolder = tmp.str("bin");
    o.setCurrentFolder = false;
    o.executableName = executableName;
    o.registryRoot = tmp.str("registry");
    o.captureMode = capture;
    o.passwordKey = DefaultPasswordKey();
    o.userMessages = messages ? messages : &ui;
    auto dm =
        std::make_unique<TessarStartup>(std::move(o), lockFolder.empty() ? tmp.str("lock") : lockFolder);
    dm->ConfigurationDialog = [this](const std::string& proposed) -> std::optional<std::string> {
      dialogs.push_back(proposed);
      return std::nullopt;
    };
    dm->OpenHelp = [this](const std::string& file) {
      guide.push_back(file);
      return true;
    };
    return dm;
  }

  UserStore Chiave(const std::string& path = kChiaveApplicazione) {
    UserStore r(tmp.str("registry"));
    r.OpenKey(path, true);
    return r;
  }

  AmbienteTemporaneo ambiente;
  RecordingMessages ui{UserMessages::IDOK};
  std::vector<std::string> dialogs, guide;
  std::string executableName = "tessar";
  bool capture = false;
};

TEST(ComposeVersionText, DisplayForm) {
  EXPECT_EQ(ComposeVersionText(1, 3, 0, "1.3.0.1000", false), "01.03.00");
  EXPECT_EQ(ComposeVersionText(1, 3, 0, "1.3.0.1000", true), "1.3.0.1000-pre");
  EXPECT_EQ(ComposeVersionText(12, 345, 7, "12.345.7.0", false), "12.345.07");
  EXPECT_EQ(ComposeVersionText(0, 0, 0, "0.0.0.0", false), "00.00.00");
}

TEST(VersionBlock, FileVersionHasFourNumbersAndAllowsTheMigrations) {
  const std::string v = version::FileVersion;
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 3) << v;
  EXPECT_GE(NormalizzaVersione(v), NormalizzaVersione("1.3.0")) << v;
  EXPECT_EQ(std::string(version::CompanyName), "Vestrando");
  EXPECT_EQ(std::string(version::InternalName), "TESSAR");
}

TEST_F(StartupTest, IdentityValuesAndLocalisedTexts) {
  tmp.write("lng/Italiano.ini",
            "[messages]\r\napp.titolo=Titolo tradotto\r\napp.descrizione=riga uno\\nriga due\r\n");
  const std::string file = tmp.write("conf/Tessar.INI", Corrente());
  auto dm = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start()) << ::testing::PrintToString(ui.Texts());

  EXPECT_EQ(dm->NomeProdotto, "TESSAR");
  EXPECT_EQ(dm->FileVersion, version::FileVersion);
  EXPECT_EQ(dm->VersionText, ComposeVersionText(version::Major, version::Minor, version::Release,
                                                version::FileVersion, version::PreRelease));
  EXPECT_EQ(dm->Title, "Titolo tradotto");
  EXPECT_EQ(dm->Description, "riga uno\r\nriga due");
  EXPECT_EQ(dm->ConfigFileName, "tessar.ini");
  EXPECT_EQ(dm->WorkFolder, tmp.str("data/Vestrando/TESSAR/tessar", true));
  EXPECT_TRUE(std::filesystem::is_directory(dm->WorkFolder));
  EXPECT_FALSE(dm->CurrentUser.empty());
  EXPECT_EQ(dm->CurrentUser, dm->WindowsUser);
  EXPECT_EQ(ui.Captions(), std::vector<std::string>{}) << "an accepted file asks nothing";

  UserStore layout(tmp.str("registry"));
  ASSERT_TRUE(layout.OpenKey(kChiaveApplicazione + "\\[tessar]", false));
  const std::pair<const char*, std::string> attesi[] = {
      {"CompanyName", "Vestrando"},
      {"InternalName", "TESSAR"},
      {"FileDescription", version::FileDescription},
      {"FileVersion", version::FileVersion},
      {"4:version", dm->VersionText},
      {"2:title", "Titolo tradotto"},
      {"3:description", "riga uno/riga due"},
  };
  for (const auto& [name, value] : attesi) EXPECT_EQ(layout.ReadString("", name, "<assente>"), value) << name;
}

// The working folder keeps the executable's own letter case; only the
// layout key is in lower case.
TEST_F(StartupTest, WorkFolderKeepsTheExecutablesLetterCase) {
  executableName = "TessarBatch.Bin";
  auto dm = Crea({"/batch", "/ini=" + tmp.write("tessar.ini", Corrente())});
  ASSERT_TRUE(dm->Start()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(dm->WorkFolder, tmp.str("data/Vestrando/TESSAR/TessarBatch", true));
  EXPECT_TRUE(std::filesystem::is_directory(dm->WorkFolder));
  EXPECT_EQ(dm->LayoutKeyPath(), kChiaveApplicazione + "\\[tessarbatch.bin]");
}

// Capture mode with "Italiano" writes the whole template at start-up: every
// unit's table, the portal's and the console's included.
TEST_F(StartupTest, CaptureModeRecordsEveryRegisteredMessage) {
  capture = true;
  auto dm = Crea({"/batch", "/ini=" + tmp.write("tessar.ini", Corrente())});
  ASSERT_TRUE(dm->Start()) << ::testing::PrintToString(ui.Texts());
  dm->Close();
  const IniFile italiano(tmp.str("lng/Italiano.ini"));
  for (const MessageTable table : MessageTables()) {
    for (const MessageRecord& record : table) {
      const std::string key = std::string(record.unit) + "." + std::string(record.id);
      EXPECT_EQ(italiano.ReadString("messages", key, "<missing>"),
                MessageCatalogue::CodificaTestoIni(record.def))
          << key;
    }
  }
  for (const char* key : {"ws_usws_fwbterminals.msg01", "console.errore", "dm_main.msg37"})
    EXPECT_TRUE(italiano.ValueExists("messages", key)) << key;
}

// The console's boxes take their captions from the language file too.
TEST_F(StartupTest, ConsoleBoxesSpeakTheActiveLanguage) {
  tmp.write("lng/Deutsch.ini", "[messages]\r\nconsole.errore=Fehler\r\n");
  Chiave().WriteString("localization", "language", "Deutsch");
  Services::Options o;
  o.arguments = {"/batch", "/ini=" + tmp.write("tessar.ini", Corrente())};
  o.applicationFolder = tmp.str("bin");
  o.setCurrentFolder = false;
  o.executableName = "tessar";
  o.registryRoot = tmp.str("registry");
  o.captureMode = false;
  o.passwordKey = DefaultPasswordKey();
  TessarStartup dm(std::move(o), tmp.str("lock"));
  ASSERT_TRUE(dm.Start());

  // The boxes write to standard error: borrow it for one message.
  const std::string shown = tmp.str("stderr.txt");
  const int saved = ::dup(2);
  const int file = ::open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  dm.MessaggioErrore("messaggio");
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(testing::ReadFile(shown), "TESSAR - Fehler\nmessaggio\n");
}

TEST_F(StartupTest, BuiltInTitleAndDescriptionWithoutALanguageFile) {
  const std::string file = tmp.write("tessar.ini", Corrente());
  auto dm = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(dm->Title, version::FileDescription);
  EXPECT_EQ(dm->Description, "invio file di transazioni alle applicazioni federate");
  EXPECT_EQ(Chiave(kChiaveApplicazione + "\\[tessar]").ReadString("", "3:description", ""),
            "invio file di transazioni alle applicazioni federate");
}

TEST_F(StartupTest, BatchSwitchSetsUnattendedMode) {
  const std::string file = tmp.write("tessar.ini", Corrente());
  const struct {
    const char* arg;
    bool batch;
  } casi[] = {
      {"/batch", true}, {"-BATCH", true}, {"batch", false}, {"/action=invia", true}, {"/nowait", false}};
  for (const auto& c : casi) {
    auto dm = Crea({c.arg, "/ini=" + file});
    ASSERT_TRUE(dm->Start()) << c.arg;
    EXPECT_EQ(dm->ModoBatch, c.batch) << c.arg;
  }
}

TEST_F(StartupTest, RememberedFileIsUsedWithoutAsking) {
  const std::string file = tmp.write("conf/tessar.ini", Corrente());
  Chiave().WriteString("login\\ini", "filename", file);
  auto dm = Crea({"/batch"});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(dm->IniConfigurazione->FileName(), file);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(StartupTest, IniOnTheCommandLineLeavesTheRememberedChoiceAlone) {
  const std::string remembered = tmp.write("ricordato.ini", Corrente());
  const std::string given = tmp.write("dato.ini", Corrente());
  Chiave().WriteString("login\\ini", "filename", remembered);
  auto dm = Crea({"/batch", "/ini=" + given});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(dm->IniConfigurazione->FileName(), given);
  EXPECT_EQ(Chiave().ReadString("login\\ini", "filename", ""), remembered);
}

TEST_F(StartupTest, ChosenFileIsRemembered) {
  const std::string file = tmp.str("nuovo/tessar.ini");
  auto dm = Crea({"/batch"});
  dm->ConfigurationDialog = [&](const std::string&) { return std::optional<std::string>(file); };
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(Chiave().ReadString("login\\ini", "filename", ""), file);
}

TEST_F(StartupTest, WithoutANameTheDialogProposesTheCommonDefault) {
  auto dm = Crea({"/batch"});
  EXPECT_FALSE(dm->Start());
  EXPECT_EQ(dialogs, std::vector<std::string>{tmp.str("common/Vestrando/tessar.ini")});
  EXPECT_EQ(dm->IniConfigurazione, nullptr);
  EXPECT_FALSE(dm->ModoBatch) << "InitApplication must not run after a stop";
}

TEST_F(StartupTest, MissingFileRefusedStopsWithoutCreatingIt) {
  ui.answer = UserMessages::IDCANCEL;
  const std::string file = tmp.str("conf/tessar.ini");
  auto dm = Crea({"/batch", "/ini=" + file});
  EXPECT_FALSE(dm->Start());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "conf"));
  EXPECT_EQ(dm->IniConfigurazione, nullptr);
  EXPECT_FALSE(Chiave().ValueExists("login\\ini", "filename"));
}

// The registry "parameters" of an old installation go into a configuration
// that has none yet, and only there.
TEST_F(StartupTest, RegistryParametersMigration) {
  const struct {
    const char* nome;
    std::optional<std::string> contenuto;  // nullopt: the file does not exist
    bool migrati;
  } casi[] = {
      {"file nuovo", std::nullopt, true},
      {"file senza versione", Ini("nome=TESSAR", "url=http://dal-file/"), true},
      {"file corrente",
       Ini(std::string("nome=TESSAR\r\nversione=") + version::FileVersion, "url=http://dal-file/"), false},
      {"file aggiornato", Ini("nome=TESSAR\r\nversione=1.2.9", "url=http://dal-file/"), false},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string file = tmp.str("conf" + std::to_string(++n) + "/tessar.ini");
    if (c.contenuto) tmp.write("conf" + std::to_string(n) + "/tessar.ini", *c.contenuto);
    {
      UserStore r = Chiave();
      r.EraseSection("parameters");
      r.WriteString("parameters", "url", "http://dal-registro/");
      r.WriteString("parameters", "username", "mario");
      r.WriteString("parameters", "IDCPAZI", "000002");
    }
    auto dm = Crea({"/batch", "/ini=" + file});
    ASSERT_TRUE(dm->Start());

    const IniFile saved(file);
    const auto remaining = Chiave().ValueNames("parameters");
    if (c.migrati) {
      EXPECT_TRUE(dm->NewConfiguration);
      EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://dal-registro/");
      EXPECT_EQ(saved.ReadString("parameters", "username", ""), "mario");
      EXPECT_EQ(saved.ReadString("parameters", "IDCPAZI", ""), "000002");
      EXPECT_TRUE(remaining.empty());
      EXPECT_FALSE(
          std::filesystem::exists(tmp.path() / "registry/SOFTWARE/Vestrando/TESSAR/{default}/parameters"));
    } else {
      EXPECT_FALSE(dm->NewConfiguration);
      EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://dal-file/");
      EXPECT_FALSE(saved.ValueExists("parameters", "username"));
      EXPECT_EQ(remaining.size(), 3u);
    }
  }
}

TEST_F(StartupTest, NewConfigurationWithoutRegistryParametersCopiesNothing) {
  const std::string file = tmp.str("tessar.ini");
  Chiave().WriteString("altro", "valore", "x");
  auto dm = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start());
  EXPECT_FALSE(IniFile(file).SectionExists("parameters"));
  EXPECT_EQ(Chiave().ReadString("altro", "valore", ""), "x");
}

TEST_F(StartupTest, RegistryPasswordBecomesPasswdInTheSameStart) {
  {
    UserStore r = Chiave();
    r.WriteString("parameters", "url", "http://dal-registro/");
    r.WriteString("parameters", "password", "segreto");
  }
  const std::string file = tmp.str("tessar.ini");
  auto dm = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start());
  const IniFile saved(file);
  EXPECT_EQ(saved.ReadSection("parameters"), (std::vector<std::string>{"url", "passwd"}));
  EXPECT_NE(saved.ReadString("parameters", "passwd", ""), "segreto");
  EXPECT_EQ(dm->DecriptaPassword(saved.ReadString("parameters", "passwd", "")), "segreto");
}

// A plain "password" key of the file becomes the encrypted "passwd" whatever
// the file's age: the legacy key of an older file, or a new password an
// administrator wrote in clear into a current one. A blank one changes nothing.
TEST_F(StartupTest, ClearPasswordIsEncipheredWhateverTheFilesAge) {
  const struct {
    const char* nome;
    std::string programma;
    const char* password;
    bool convertita;
    const char* precedente;
  } casi[] = {
      {"file senza versione", "nome=TESSAR", "segreto", true, ""},
      {"da 1.2.9", "nome=TESSAR\r\nversione=1.2.9", "segreto", true, "1.2.9"},
      {"da 1.2.9.9999", "nome=TESSAR\r\nversione=1.2.9.9999", "segreto", true, "1.2.9.9999"},
      {"da 1.3.0", "nome=TESSAR\r\nversione=1.3.0", "segreto", true, "1.3.0"},
      {"da 1.3.0.0", "nome=TESSAR\r\nversione=1.3.0.0", "segreto", true, "1.3.0.0"},
      {"versione corrente", std::string("nome=TESSAR\r\nversione=") + version::FileVersion, "segreto", true,
       ""},
      {"versione corrente, con spazi", std::string("nome=TESSAR\r\nversione=") + version::FileVersion,
       "nuova parola", true, ""},
      {"password vuota", "nome=TESSAR", "   ", false, ""},
      {"password vuota, versione corrente", std::string("nome=TESSAR\r\nversione=") + version::FileVersion,
       "", false, ""},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string child = "conf" + std::to_string(++n) + "/tessar.ini";
    const std::string file =
        tmp.write(child, Ini(c.programma, std::string("url=http://portale/\r\npassword=") + c.password +
                                              "\r\npasswd=" + PasswordCipher().CriptaPassword("vecchia")));
    auto dm = Crea({"/batch", "/ini=" + file});
    ASSERT_TRUE(dm->Start());
    EXPECT_EQ(dm->PreviousVersion, c.precedente);

    const IniFile saved(file);
    EXPECT_EQ(saved.ValueExists("parameters", "password"), !c.convertita);
    EXPECT_EQ(dm->DecriptaPassword(saved.ReadString("parameters", "passwd", "")),
              c.convertita ? c.password : "vecchia");
    if (c.convertita) {
      EXPECT_EQ(testing::ReadFile(file).find(c.password), std::string::npos) << "left in clear";
    } else {
      EXPECT_EQ(saved.ReadString("parameters", "password", "?"), text::Trim(c.password));
    }
  }
}

// A clear "proxy-password" is enciphered into "proxy-passwd" at every start,
// whatever version wrote the file: the program sharing the file may write it again.
TEST_F(StartupTest, ClearProxyPasswordIsEncipheredUnderItsOwnKey) {
  const struct {
    const char* nome;
    std::string system;
    std::optional<std::string> cifrata;  // what proxy-passwd deciphers to; none: not there
  } casi[] = {
      {"in chiaro", "proxy-enabled=1\r\nproxy-password=Proxy-Segreto-9\r\nproxy-port=3128",
       "Proxy-Segreto-9"},
      {"in chiaro con il proxy spento", "proxy-enabled=0\r\nproxy-password=pw", "pw"},
      {"vuota", "proxy-password=", ""},
      {"assente", "proxy-enabled=0", std::nullopt},
  };
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string file = tmp.write("proxy" + std::to_string(++n) + "/tessar.ini",
                                       Corrente() + "[system]\r\n" + c.system + "\r\n");
    auto dm = Crea({"/batch", "/ini=" + file});
    ASSERT_TRUE(dm->Start());
    const IniFile saved(file);
    EXPECT_FALSE(saved.ValueExists("system", "proxy-password"));
    EXPECT_EQ(saved.ValueExists("system", "proxy-passwd"), c.cifrata.has_value());
    if (c.cifrata) {
      EXPECT_EQ(dm->DecriptaPassword(saved.ReadString("system", "proxy-passwd", "")), *c.cifrata);
      EXPECT_EQ(saved.ReadString("system", "proxy-passwd", ""), dm->CriptaPassword(*c.cifrata));
    }
    EXPECT_EQ(testing::ReadFile(file).find("Proxy-Segreto-9"), std::string::npos);
    // The other keys stay.
    EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://portale/");
  }
}

// How a stopped start ends the process: quietly when nothing is wrong, with
// the administrator's code when something must be put right.
TEST_F(StartupTest, StopCodeOfEachStop) {
  const std::string corrente = tmp.write("tessar.ini", Corrente());
  {
    auto help = Crea({"/?", "/ini=" + corrente});
    EXPECT_FALSE(help->Start());
    EXPECT_EQ(help->StopCode(), ExitCode::NothingSent) << "help";
  }
  {
    auto first = Crea({"/batch", "/ini=" + corrente});
    ASSERT_TRUE(first->Start());
    auto second = Crea({"/batch", "/ini=" + corrente});
    EXPECT_FALSE(second->Start());
    EXPECT_EQ(second->StopCode(), ExitCode::NothingSent) << "another run under way";
  }
  ui.answer = UserMessages::IDCANCEL;
  {
    auto cancelled = Crea({"/batch", "/ini=" + tmp.str("manca.ini")});
    EXPECT_FALSE(cancelled->Start());
    EXPECT_EQ(cancelled->StopCode(), ExitCode::NothingSent) << "the operator's Cancel";
  }
  ui.canAsk = false;
  {
    auto unattended = Crea({"/batch", "/ini=" + tmp.str("manca.ini")});
    EXPECT_FALSE(unattended->Start());
    EXPECT_EQ(unattended->StopCode(), ExitCode::Stopped) << "missing, nobody to answer";
  }
  {
    auto newer = Crea({"/batch", "/ini=" + tmp.write("nuovo.ini", Ini("nome=TESSAR\r\nversione=99.0"))});
    EXPECT_FALSE(newer->Start());
    EXPECT_EQ(newer->StopCode(), ExitCode::Stopped) << "newer version";
  }
  {
    auto lockless = Crea({"/batch", "/ini=" + corrente}, nullptr, tmp.str("manca/lock"));
    EXPECT_FALSE(lockless->Start());
    EXPECT_EQ(lockless->StopCode(), ExitCode::Stopped) << "a lock that cannot be taken";
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "manca.ini"));
}

TEST_F(StartupTest, HelpSwitchOpensTheHelpAndStopsBeforeAnythingElse) {
  for (const char* arg : {"/?", "-help", "/HELP"}) {
    SCOPED_TRACE(arg);
    guide.clear();
    auto dm = Crea({arg, "/batch", "/ini=" + tmp.str("tessar.ini")});
    EXPECT_FALSE(dm->Start());
    EXPECT_EQ(guide, std::vector<std::string>{HelpAddress(tmp.str("lng/Italiano.html"), kHelpContents)});
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data/Vestrando"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "tessar.ini"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "lock"));
  EXPECT_TRUE(ui.shown.empty());

  guide.clear();
  auto plain = Crea({"?", "/batch", "/ini=" + tmp.write("tessar.ini", Corrente())});
  EXPECT_TRUE(plain->Start()) << "\"?\" without a switch sign is a plain argument";
  EXPECT_TRUE(guide.empty());
}

TEST_F(StartupTest, SecondStartIsRefusedUntilTheFirstEnds) {
  const std::string file = tmp.write("tessar.ini", Corrente());
  auto first = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(first->Start());

  RecordingMessages second{UserMessages::IDOK};
  auto other = Crea({"/ini=" + tmp.str("altro.ini")}, &second);
  EXPECT_FALSE(other->Start());
  ASSERT_EQ(second.shown.size(), 1u) << "refused before any configuration question";
  EXPECT_EQ(second.shown[0].kind, Kind::Warning);
  EXPECT_EQ(second.shown[0].text, kIstanzaInEsecuzione);
  EXPECT_EQ(other->IniConfigurazione, nullptr);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "altro.ini"));
  other.reset();

  first.reset();
  auto third = Crea({"/batch", "/ini=" + file});
  EXPECT_TRUE(third->Start());
}

TEST_F(StartupTest, UnexpectedFailureIsShownWithMsg37) {
  const std::string file = tmp.write("tessar.ini", Corrente());
  auto dm = Crea({"/batch", "/ini=" + file}, nullptr, tmp.str("manca/lock"));
  EXPECT_FALSE(dm->Start());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, Kind::Error);
  EXPECT_EQ(
      ui.shown[0].text,
      "Errore inatteso durante l'inizializzazione della procedura:\r\n"
      "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"Global\\Vestrando,TESSAR\" "
      "non riuscita. GetLastError=2\r\n"
      "La cartella del file di blocco \"" +
          tmp.str("manca/lock/Global_Vestrando,TESSAR.lock") + "\" non esiste.");
  EXPECT_EQ(dm->IniConfigurazione, nullptr);
}

// A lock that cannot be taken for any reason but another run holding it stops
// the start-up with the reason and exit code 4, before any configuration is
// read; another run holding it stays a quiet stop with 0.
TEST_F(StartupTest, LockThatCannotBeTakenStopsWithExitCodeFour) {
  const std::string file = tmp.write("tessar.ini", Corrente());
  const std::string lockFile = "Global_Vestrando,TESSAR.lock";
  const struct {
    const char* nome;
    const char* motivo;
  } casi[] = {
      {"link", "c'è un collegamento: il programma non lo segue."},
      {"folder", "c'è qualcosa che non è un file regolare: il programma non lo usa."},
      {"missing folder", "non esiste."},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string kind = c.nome;
    const std::string folder = tmp.str(kind == "missing folder" ? "manca/lock" : "lock-" + kind);
    const std::string target = tmp.write("bersaglio-" + kind, "altro\n");
    if (kind != "missing folder") std::filesystem::create_directories(folder);
    if (kind == "link") {
      ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + lockFile).c_str()), 0);
    }
    if (kind == "folder") std::filesystem::create_directories(folder + "/" + lockFile);

    RecordingMessages boxes{UserMessages::IDOK};
    auto dm = Crea({"/batch", "/ini=" + file}, &boxes, folder);
    EXPECT_FALSE(dm->Start());
    EXPECT_EQ(dm->StopCode(), ExitCode::Stopped);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, Kind::Error);
    EXPECT_TRUE(boxes.shown[0].text.ends_with(c.motivo)) << boxes.shown[0].text;
    EXPECT_EQ(dm->IniConfigurazione, nullptr);
    EXPECT_EQ(testing::ReadFile(target), "altro\n");
  }

  auto first = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(first->Start());
  RecordingMessages second{UserMessages::IDOK};
  auto other = Crea({"/ini=" + file}, &second);
  EXPECT_FALSE(other->Start());
  EXPECT_EQ(other->StopCode(), ExitCode::NothingSent);
  EXPECT_EQ(second.Texts(), std::vector<std::string>{kIstanzaInEsecuzione});
}

// Another run under way: a box for whoever started the program by hand, one
// line on standard error and no box for an unattended start, even where the
// boxes could ask; the boxes are those of the front in use when it is told.
TEST_F(StartupTest, AnotherRunUnderWayIsABoxUnlessUnattended) {
  const std::string file = tmp.write("tessar.ini", Corrente());
  auto first = Crea({"/batch", "/ini=" + file});
  ASSERT_TRUE(first->Start());
  const struct {
    std::vector<std::string> args;
    bool box;
  } casi[] = {
      {{"/ini=" + file}, true},
      {{"/batch", "/ini=" + file}, false},
      {{"/action=invio", "/ini=" + file}, false},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.args.front());
    RecordingMessages atConstruction{UserMessages::IDOK};
    RecordingMessages front{UserMessages::IDOK};
    auto other = Crea(c.args, &atConstruction);
    other->SetUserMessages(front);
    const std::string err = tmp.str("stderr.txt");
    const int saved = ::dup(2);
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 2);
    const bool started = other->Start();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    EXPECT_FALSE(started);
    EXPECT_EQ(other->StopCode(), ExitCode::NothingSent);
    EXPECT_TRUE(atConstruction.shown.empty());
    EXPECT_EQ(front.Texts(),
              c.box ? std::vector<std::string>{kIstanzaInEsecuzione} : std::vector<std::string>{});
    EXPECT_EQ(testing::ReadFile(err), c.box ? "" : "TESSAR: " + kIstanzaInEsecuzione + "\n");
  }
}

}  // namespace
}  // namespace tessar
