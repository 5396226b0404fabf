/*
 * Each test drives TessarStartup through the StartupTest fixture: it writes a configuration file
 * into the test's folder, builds a start-up with Create, calls Start, then checks the start-up's
 * fields, the per-user store, the files on disk and the messages recorded. Refused starts are
 * checked through StopCode and the recorded boxes. Some tests point standard error at a file with
 * dup and dup2 to read what the console writes. A start that succeeded and is still alive holds
 * the single-run lock, so later starts in the same test are refused until it is reset.
 */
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
#include "startup_fixture.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "tessar/version_info.h"

namespace tessar {
namespace {

using testing::CurrentConfiguration;
using testing::Ini;
using testing::kAlreadyRunning;
using testing::kApplicationKey;
using testing::RecordingMessages;
using testing::StartupTest;
using Kind = RecordingMessages::Kind;

// With the pre-release flag off, each of the three numbers is padded to two digits and the full
// version text is ignored, so 12, 345, 7 gives "12.345.07" and wider numbers stay whole. With the
// flag on, the full version text plus "-pre" is used instead.
TEST(ComposeVersionText, DisplayForm) {
  EXPECT_EQ(ComposeVersionText(1, 3, 0, "1.3.0.1000", false), "01.03.00");
  EXPECT_EQ(ComposeVersionText(1, 3, 0, "1.3.0.1000", true), "1.3.0.1000-pre");
  EXPECT_EQ(ComposeVersionText(12, 345, 7, "12.345.7.0", false), "12.345.07");
  EXPECT_EQ(ComposeVersionText(0, 0, 0, "0.0.0.0", false), "00.00.00");
}

// The built version must have four dotted parts, and NormalizzaVersione must rank it at or above
// 1.3.0.
TEST(VersionBlock, FileVersionHasFourNumbersAndAllowsTheMigrations) {
  const std::string v = version::FileVersion;
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 3) << v;
  EXPECT_GE(NormalizzaVersione(v), NormalizzaVersione("1.3.0")) << v;
  EXPECT_EQ(std::string(version::CompanyName), "Vestrando");
  EXPECT_EQ(std::string(version::InternalName), "TESSAR");
}

TEST_F(StartupTest, IdentityValuesAndLocalisedTexts) {
  // The escaped \n in the description is expected back as CRLF in Description, but with a slash in
  // the layout key's "3:description" value.
  tmp.write("lng/Italiano.ini",
            "[messages]\r\napp.titolo=Titolo tradotto\r\napp.descrizione=riga uno\\nriga due\r\n");
  // The file is named in mixed case on disk, yet ConfigFileName is expected in lower case.
  const std::string file = tmp.write("conf/Tessar.INI", CurrentConfiguration());
  auto dm = Create({"/batch", "/ini=" + file});
  // On a refused start, every text shown so far is printed so the failure shows why.
  ASSERT_TRUE(dm->Start()) << ::testing::PrintToString(ui.Texts());

  EXPECT_EQ(dm->NomeProdotto, "TESSAR");
  EXPECT_EQ(dm->FileVersion, version::FileVersion);
  EXPECT_EQ(dm->VersionText, ComposeVersionText(version::Major, version::Minor, version::Release,
                                                version::FileVersion, version::PreRelease));
  EXPECT_EQ(dm->Title, "Titolo tradotto");
  EXPECT_EQ(dm->Description, "riga uno\r\nriga due");
  EXPECT_EQ(dm->ConfigFileName, "tessar.ini");
  // The work folder sits under the data home the fixture set, then the company, the product and
  // the executable name, and Start must have created it.
  EXPECT_EQ(dm->WorkFolder, tmp.str("data/Vestrando/TESSAR/tessar", true));
  EXPECT_TRUE(std::filesystem::is_directory(dm->WorkFolder));
  EXPECT_FALSE(dm->CurrentUser.empty());
  // With no other user given, CurrentUser is expected to equal WindowsUser.
  EXPECT_EQ(dm->CurrentUser, dm->WindowsUser);
  // No captions means no box was shown at all.
  EXPECT_EQ(ui.Captions(), std::vector<std::string>{}) << "an accepted file asks nothing";

  // The layout key is named after the executable in brackets; the start-up writes its identity
  // values there.
  UserStore layout(tmp.str("registry"));
  ASSERT_TRUE(layout.OpenKey(kApplicationKey + "\\[tessar]", false));
  const std::pair<const char*, std::string> attesi[] = {
      {"CompanyName", "Vestrando"},
      {"InternalName", "TESSAR"},
      {"FileDescription", version::FileDescription},
      {"FileVersion", version::FileVersion},
      {"4:version", dm->VersionText},
      {"2:title", "Titolo tradotto"},
      {"3:description", "riga uno/riga due"},
  };
  // The "<assente>" default makes a missing value fail with a visible difference rather than
  // matching an empty text.
  for (const auto& [name, value] : attesi) EXPECT_EQ(layout.ReadString("", name, "<assente>"), value) << name;
}

// The working folder keeps the executable's own letter case; only the
// layout key is in lower case.
TEST_F(StartupTest, WorkFolderKeepsTheExecutablesLetterCase) {
  // An executable name with mixed case and an extension: the work folder drops ".Bin" but keeps
  // the case, while the layout key keeps the extension in lower case.
  executableName = "TessarBatch.Bin";
  auto dm = Create({"/batch", "/ini=" + tmp.write("tessar.ini", CurrentConfiguration())});
  ASSERT_TRUE(dm->Start()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(dm->WorkFolder, tmp.str("data/Vestrando/TESSAR/TessarBatch", true));
  EXPECT_TRUE(std::filesystem::is_directory(dm->WorkFolder));
  EXPECT_EQ(dm->LayoutKeyPath(), kApplicationKey + "\\[tessarbatch.bin]");
}

// Capture mode with "Italiano" writes the whole template at start-up: every
// unit's table, the portal's and the console's included.
TEST_F(StartupTest, CaptureModeRecordsEveryRegisteredMessage) {
  // Create copies this flag into the options' captureMode.
  capture = true;
  auto dm = Create({"/batch", "/ini=" + tmp.write("tessar.ini", CurrentConfiguration())});
  ASSERT_TRUE(dm->Start()) << ::testing::PrintToString(ui.Texts());
  // The start-up is closed before the language file is read back.
  dm->Close();
  const IniFile italiano(tmp.str("lng/Italiano.ini"));
  // Every record of every registered table must appear under "unit.id", holding its default text
  // encoded as CodificaTestoIni encodes it.
  for (const MessageTable table : MessageTables()) {
    for (const MessageRecord& record : table) {
      const std::string key = std::string(record.unit) + "." + std::string(record.id);
      EXPECT_EQ(italiano.ReadString("messages", key, "<missing>"),
                MessageCatalogue::CodificaTestoIni(record.def))
          << key;
    }
  }
  // Three keys from different units are named outright, so an empty MessageTables cannot let the
  // loop above pass by checking nothing.
  for (const char* key : {"ws_usws_fwbterminals.msg01", "console.errore", "dm_main.msg37"})
    EXPECT_TRUE(italiano.ValueExists("messages", key)) << key;
}

// The console's boxes take their captions from the language file too.
TEST_F(StartupTest, ConsoleBoxesSpeakTheActiveLanguage) {
  // The active language is chosen through the per-user store's localization/language value.
  tmp.write("lng/Deutsch.ini", "[messages]\r\nconsole.errore=Fehler\r\n");
  Key().WriteString("localization", "language", "Deutsch");
  // Built without Create, so no recording messages are plugged in and the start-up's own console
  // boxes are used.
  TessarStartup dm(sandbox.Options({"/batch", "/ini=" + tmp.write("tessar.ini", CurrentConfiguration())}),
                   sandbox.LockFolder());
  ASSERT_TRUE(dm.Start());

  // The boxes write to standard error: borrow it for one message.
  const std::string shown = tmp.str("stderr.txt");
  // Standard error is saved first so it can be put back; otherwise the rest of the run would keep
  // writing into the file.
  const int saved = ::dup(2);
  const int file = ::open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  dm.MessaggioErrore("messaggio");
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  // The caption is the product name, " - ", and the word the German file gives for console.errore.
  EXPECT_EQ(testing::ReadFile(shown), "TESSAR - Fehler\nmessaggio\n");
}

// Without any language file, Title falls back to the version block's description and Description
// to the built-in Italian text, which also goes into the layout key.
TEST_F(StartupTest, BuiltInTitleAndDescriptionWithoutALanguageFile) {
  const std::string file = tmp.write("tessar.ini", CurrentConfiguration());
  auto dm = Create({"/batch", "/ini=" + file});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(dm->Title, version::FileDescription);
  EXPECT_EQ(dm->Description, "invio file di transazioni alle applicazioni federate");
  EXPECT_EQ(Key(kApplicationKey + "\\[tessar]").ReadString("", "3:description", ""),
            "invio file di transazioni alle applicazioni federate");
}

TEST_F(StartupTest, BatchSwitchSetsUnattendedMode) {
  const std::string file = tmp.write("tessar.ini", CurrentConfiguration());
  // Switches take either "/" or "-" in any case; "batch" with no sign is a plain argument,
  // "/action=" also implies batch and "/nowait" does not.
  const struct {
    const char* arg;
    bool batch;
  } casi[] = {
      {"/batch", true}, {"-BATCH", true}, {"batch", false}, {"/action=invia", true}, {"/nowait", false}};
  for (const auto& c : casi) {
    auto dm = Create({c.arg, "/ini=" + file});
    ASSERT_TRUE(dm->Start()) << c.arg;
    EXPECT_EQ(dm->ModoBatch, c.batch) << c.arg;
  }
}

// With no /ini, the file remembered under login\ini is opened without a dialog or a box.
TEST_F(StartupTest, RememberedFileIsUsedWithoutAsking) {
  const std::string file = tmp.write("conf/tessar.ini", CurrentConfiguration());
  Key().WriteString("login\\ini", "filename", file);
  auto dm = Create({"/batch"});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(dm->IniConfigurazione->FileName(), file);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(ui.shown.empty());
}

// A file given with /ini wins for this start, and the remembered name is not overwritten.
TEST_F(StartupTest, IniOnTheCommandLineLeavesTheRememberedChoiceAlone) {
  const std::string remembered = tmp.write("ricordato.ini", CurrentConfiguration());
  const std::string given = tmp.write("dato.ini", CurrentConfiguration());
  Key().WriteString("login\\ini", "filename", remembered);
  auto dm = Create({"/batch", "/ini=" + given});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(dm->IniConfigurazione->FileName(), given);
  EXPECT_EQ(Key().ReadString("login\\ini", "filename", ""), remembered);
}

// The dialog names a file that does not exist yet; Start still succeeds with it, and the name is
// remembered.
TEST_F(StartupTest, ChosenFileIsRemembered) {
  const std::string file = tmp.str("nuovo/tessar.ini");
  auto dm = Create({"/batch"});
  dm->ConfigurationDialog = [&](const std::string&) { return std::optional<std::string>(file); };
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(Key().ReadString("login\\ini", "filename", ""), file);
}

// No /ini and nothing remembered: the fixture's dialog answers nothing, so Start fails. The name
// it proposed is under the common data folder the fixture set. ModoBatch stays false despite
// /batch, because the stop comes before the switches are applied.
TEST_F(StartupTest, WithoutANameTheDialogProposesTheCommonDefault) {
  auto dm = Create({"/batch"});
  EXPECT_FALSE(dm->Start());
  EXPECT_EQ(dialogs, std::vector<std::string>{tmp.str("common/Vestrando/tessar.ini")});
  EXPECT_EQ(dm->IniConfigurazione, nullptr);
  EXPECT_FALSE(dm->ModoBatch) << "InitApplication must not run after a stop";
}

// The question about the missing file is answered Cancel, so the start stops with nothing created
// and nothing remembered.
TEST_F(StartupTest, MissingFileRefusedStopsWithoutCreatingIt) {
  ui.answer = UserMessages::IDCANCEL;
  const std::string file = tmp.str("conf/tessar.ini");
  auto dm = Create({"/batch", "/ini=" + file});
  EXPECT_FALSE(dm->Start());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "conf"));
  EXPECT_EQ(dm->IniConfigurazione, nullptr);
  EXPECT_FALSE(Key().ValueExists("login\\ini", "filename"));
}

// How a stopped start ends the process: quietly when nothing is wrong, with
// the administrator's code when something must be put right.
TEST_F(StartupTest, StopCodeOfEachStop) {
  // Each block owns its start-ups, so a lock taken inside one is released when that block ends.
  const std::string corrente = tmp.write("tessar.ini", CurrentConfiguration());
  {
    auto help = Create({"/?", "/ini=" + corrente});
    EXPECT_FALSE(help->Start());
    EXPECT_EQ(help->StopCode(), ExitCode::NothingSent) << "help";
  }
  {
    auto first = Create({"/batch", "/ini=" + corrente});
    // This start stays alive until the block ends, so the second start below finds the lock taken.
    ASSERT_TRUE(first->Start());
    auto second = Create({"/batch", "/ini=" + corrente});
    EXPECT_FALSE(second->Start());
    EXPECT_EQ(second->StopCode(), ExitCode::NothingSent) << "another run under way";
  }
  // From here on, every question is answered Cancel.
  ui.answer = UserMessages::IDCANCEL;
  {
    auto cancelled = Create({"/batch", "/ini=" + tmp.str("manca.ini")});
    EXPECT_FALSE(cancelled->Start());
    EXPECT_EQ(cancelled->StopCode(), ExitCode::NothingSent) << "the operator's Cancel";
  }
  // The boxes can no longer ask, so a missing file cannot be confirmed by anyone; that counts as a
  // real stop, unlike the operator's Cancel.
  ui.canAsk = false;
  {
    auto unattended = Create({"/batch", "/ini=" + tmp.str("manca.ini")});
    EXPECT_FALSE(unattended->Start());
    EXPECT_EQ(unattended->StopCode(), ExitCode::Stopped) << "missing, nobody to answer";
  }
  {
    // A file stamped with a version newer than this program also stops with Stopped.
    auto newer = Create({"/batch", "/ini=" + tmp.write("nuovo.ini", Ini("nome=TESSAR\r\nversione=99.0"))});
    EXPECT_FALSE(newer->Start());
    EXPECT_EQ(newer->StopCode(), ExitCode::Stopped) << "newer version";
  }
  {
    // The lock folder given here does not exist.
    auto lockless = Create({"/batch", "/ini=" + corrente}, nullptr, tmp.str("manca/lock"));
    EXPECT_FALSE(lockless->Start());
    EXPECT_EQ(lockless->StopCode(), ExitCode::Stopped) << "a lock that cannot be taken";
  }
  // None of the refused starts created the missing file.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "manca.ini"));
}

// All three spellings open the help and stop before the lock, the work folder or the configuration
// is touched.
TEST_F(StartupTest, HelpSwitchOpensTheHelpAndStopsBeforeAnythingElse) {
  for (const char* arg : {"/?", "-help", "/HELP"}) {
    SCOPED_TRACE(arg);
    guide.clear();
    auto dm = Create({arg, "/batch", "/ini=" + tmp.str("tessar.ini")});
    EXPECT_FALSE(dm->Start());
    // The help address is built from the Italian help page in the lng folder and kHelpContents,
    // even though that page was never written.
    EXPECT_EQ(guide, std::vector<std::string>{HelpAddress(tmp.str("lng/Italiano.html"), kHelpContents)});
  }
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "data/Vestrando"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "tessar.ini"));
  // The lock folder exists but stays empty, so the help took no lock.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "lock"));
  EXPECT_TRUE(ui.shown.empty());

  guide.clear();
  // "?" with no switch sign is a plain argument, so this start goes on normally and opens no help.
  auto plain = Create({"?", "/batch", "/ini=" + tmp.write("tessar.ini", CurrentConfiguration())});
  EXPECT_TRUE(plain->Start()) << "\"?\" without a switch sign is a plain argument";
  EXPECT_TRUE(guide.empty());
}

TEST_F(StartupTest, SecondStartIsRefusedUntilTheFirstEnds) {
  const std::string file = tmp.write("tessar.ini", CurrentConfiguration());
  auto first = Create({"/batch", "/ini=" + file});
  ASSERT_TRUE(first->Start());

  RecordingMessages second{UserMessages::IDOK};
  // Started without /batch, so this run is interactive and gets the already-running warning as a
  // box.
  auto other = Create({"/ini=" + tmp.str("altro.ini")}, &second);
  EXPECT_FALSE(other->Start());
  // A single box: the refusal comes before any question about the missing altro.ini.
  ASSERT_EQ(second.shown.size(), 1u) << "refused before any configuration question";
  EXPECT_EQ(second.shown[0].kind, Kind::Warning);
  EXPECT_EQ(second.shown[0].text, kAlreadyRunning);
  EXPECT_EQ(other->IniConfigurazione, nullptr);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "altro.ini"));
  // The refused start is dropped before the first one is released.
  other.reset();

  first.reset();
  auto third = Create({"/batch", "/ini=" + file});
  // Once the first start is gone, its lock is free and a new start succeeds.
  EXPECT_TRUE(third->Start());
}

// A missing lock folder is an unexpected failure: one error box with the generic start-up text,
// then the failing step and the reason naming the lock file's path.
TEST_F(StartupTest, UnexpectedFailureIsShownWithMsg37) {
  const std::string file = tmp.write("tessar.ini", CurrentConfiguration());
  auto dm = Create({"/batch", "/ini=" + file}, nullptr, tmp.str("manca/lock"));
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
  const std::string file = tmp.write("tessar.ini", CurrentConfiguration());
  // The lock file's name inside the lock folder, which the cases below either replace or leave
  // out.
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
    // Each case gets its own folder, so what one case leaves behind cannot affect the next.
    const std::string folder = tmp.str(kind == "missing folder" ? "manca/lock" : "lock-" + kind);
    const std::string target = tmp.write("bersaglio-" + kind, "altro\n");
    if (kind != "missing folder") std::filesystem::create_directories(folder);
    if (kind == "link") {
      // The lock path is a link to an ordinary file outside the folder.
      ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + lockFile).c_str()), 0);
    }
    // A directory sits where the lock file would go.
    if (kind == "folder") std::filesystem::create_directories(folder + "/" + lockFile);

    RecordingMessages boxes{UserMessages::IDOK};
    auto dm = Create({"/batch", "/ini=" + file}, &boxes, folder);
    EXPECT_FALSE(dm->Start());
    EXPECT_EQ(dm->StopCode(), ExitCode::Stopped);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, Kind::Error);
    EXPECT_TRUE(boxes.shown[0].text.ends_with(c.motivo)) << boxes.shown[0].text;
    EXPECT_EQ(dm->IniConfigurazione, nullptr);
    // The link's target is unchanged, so the lock was not written through the link.
    EXPECT_EQ(testing::ReadFile(target), "altro\n");
  }

  // The contrast: a lock really held by a live run is a quiet stop with the already-running text.
  auto first = Create({"/batch", "/ini=" + file});
  ASSERT_TRUE(first->Start());
  RecordingMessages second{UserMessages::IDOK};
  auto other = Create({"/ini=" + file}, &second);
  EXPECT_FALSE(other->Start());
  EXPECT_EQ(other->StopCode(), ExitCode::NothingSent);
  EXPECT_EQ(second.Texts(), std::vector<std::string>{kAlreadyRunning});
}

// Another run under way: a box for whoever started the program by hand, one
// line on standard error and no box for an unattended start, even where the
// boxes could ask; the boxes are those of the front in use when it is told.
TEST_F(StartupTest, AnotherRunUnderWayIsABoxUnlessUnattended) {
  const std::string file = tmp.write("tessar.ini", CurrentConfiguration());
  // This start holds the lock for all the cases below.
  auto first = Create({"/batch", "/ini=" + file});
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
    // Two recorders: the one given at construction must stay empty, because the box goes to the
    // one set later with SetUserMessages.
    RecordingMessages atConstruction{UserMessages::IDOK};
    RecordingMessages front{UserMessages::IDOK};
    auto other = Create(c.args, &atConstruction);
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
    EXPECT_EQ(front.Texts(), c.box ? std::vector<std::string>{kAlreadyRunning} : std::vector<std::string>{});
    // The unattended line is the product name, a colon and the already-running text; an
    // interactive start writes nothing there.
    EXPECT_EQ(testing::ReadFile(err), c.box ? "" : "TESSAR: " + kAlreadyRunning + "\n");
  }
}

}  // namespace
}  // namespace tessar
