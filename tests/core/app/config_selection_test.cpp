/*
 * Exercises SelectConfigurationFile, which picks, checks, stamps and remembers the configuration
 * file at start-up, together with NameFromDialog and ReadConfigurationStamp. The fixture builds
 * each ConfigSelection input with callbacks that only record: the dialog callback logs each
 * proposed name and replies from a queue, and the remember callback logs each name kept.
 * RecordingMessages logs every box shown and gives one preset answer to all questions. Tests then
 * check the returned SelectionOutcome (ini, newConfiguration, previousVersion, previousCopy,
 * stopCode), the file on disk and those recordings. Expected texts are rebuilt here word for word,
 * so any change to a message must be made in both places.
 */
#include "core/app/config_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "core/app/startup.h"
#include "core/crypto/password_cipher.h"
#include "core/util/error.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

using testing::RecordingMessages;
using Kind = RecordingMessages::Kind;

// Creation question for a missing file; the tests expect the full file name appended right after
// it, with no separator.
const std::string kCreateMissingConfiguration =
    "File di configurazione non trovato.\r\nVerrà creato e inizializzato.\r\n";
// Error boxes are expected to start with this head, then a reason, then "\r\n" and the name that
// failed.
const std::string kConfigurationErrorHead = "Errore sul file di configurazione:\r\n";

// Error shown when the file's version is above the program's. The cases pass the bare name
// "tessar.ini" here, not the full path.
std::string NewerConfigurationText(const std::string& file, const std::string& version,
                                   const std::string& program) {
  return "La versione del database \"" + file + "\" [" + version +
         "] è maggiore della versione del programma [" + program + "].";
}
// Question asked before an older file is brought up to the program's version.
std::string UpgradeQuestionText(const std::string& program, const std::string& version) {
  return "Il programma è stato aggiornato alla nuova versione [" + program + "] dalla versione precedente [" +
         version + "].\r\nVerranno effettuate automaticamente le conversioni di dati necessarie.";
}
// Question asked when the file is stamped with another owner. The cases pass "{N}", which Esito
// swaps for the full path.
std::string OtherProgramsText(const std::string& file, const std::string& owner) {
  return file + "\r\nsembra essere il file di configurazione di un'altra applicazione\r\n\"" + owner + "\".";
}

// Builds a file with the given lines in section "programma" plus a fixed url. An empty argument
// leaves that section with no keys at all.
std::string Ini(const std::string& programma) {
  return "[programma]\r\n" + programma + "\r\n[parameters]\r\nurl=http://portale/\r\n\r\n";
}

// Each test gets fresh recordings, since gtest builds a new fixture object for every test.
class ConfigSelectionTest : public testing::TempDirTest {
 protected:
  // The remembered argument is the name tried first; empty means no name was remembered.
  ConfigSelection In(const std::string& remembered = {}) {
    ConfigSelection in;
    in.productName = "TESSAR";
    in.fileVersion = "1.3.0.1000";
    in.rememberedName = remembered;
    // The default name sits under the temp folder; EmptyNameShowsTheDialogWithTheDefaultName
    // checks that merely proposing it creates nothing.
    in.defaultFileName = tmp.str("common/Vestrando/tessar.ini");
    in.appFolder = tmp.str("bin", true);
    // Logs every proposed name, then returns the next queued answer; an empty queue gives nullopt,
    // which the tests treat as the dialog being cancelled.
    in.dialog = [this](const std::string& proposed) -> std::optional<std::string> {
      dialogs.push_back(proposed);
      if (dialogAnswers.empty()) return std::nullopt;
      auto answer = dialogAnswers.front();
      dialogAnswers.pop_front();
      return answer;
    };
    // Logs each name the selection asks to remember, so tests can check both what was kept and
    // that nothing was kept.
    in.remember = [this](const std::string& name) { ricordati.push_back(name); };
    return in;
  }

  SelectionOutcome Seleziona(const ConfigSelection& in) { return SelectConfigurationFile(in, messages, ui); }

  // Reads the file back from disk, so the checks see what the selection actually saved and not an
  // in-memory state.
  static IniFile Rileggi(const std::string& file) { return IniFile(file); }

  DefaultMessages messages;
  RecordingMessages ui;
  std::vector<std::string> dialogs;
  // Answers are consumed front first, one per dialog shown; a nullopt entry also cancels.
  std::deque<std::optional<std::string>> dialogAnswers;
  std::vector<std::string> ricordati;
};

// An existing file: ownership and version decide whether it is taken, and
// what is asked on the way.
struct FileCase {
  // Used as the parameter name in test output and by PrintTo.
  const char* nome;
  const char* versioneProgramma;
  const char* programma;  // lines of section "programma"
  // Preset answer given to every question in this case, OK or Annulla.
  int risposta;
  // Messages expected, "{N}" standing for the file's full name.
  std::vector<std::pair<Kind, std::string>> attesi;
  // Whether an ini comes back; when false the file must stay byte for byte as written.
  bool accettato;
  // Expected newConfiguration: true when the file carried no version to compare.
  bool nuovo;
  // Expected previousVersion, set only when an upgrade was accepted.
  const char* precedente;
};

// Lets gtest print a case by its name instead of dumping its raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.nome;
}

class FileEsistenteTest : public ConfigSelectionTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileEsistenteTest, Esito) {
  const FileCase& c = GetParam();
  const std::string original = Ini(c.programma);
  const std::string file = tmp.write("conf/tessar.ini", original);
  // One answer serves every question in the case, so AltroProgrammaEVecchio says OK to both of its
  // questions.
  ui.answer = c.risposta;
  auto in = In(file);
  // Overrides the default program version, so cases can compare against versions such as "1.9.9".
  in.fileVersion = c.versioneProgramma;

  const SelectionOutcome esito = Seleziona(in);

  ASSERT_EQ(ui.shown.size(), c.attesi.size());
  for (std::size_t i = 0; i < c.attesi.size(); ++i) {
    std::string text = c.attesi[i].second;
    // Only the first "{N}" is replaced, and no case uses more than one.
    if (const auto at = text.find("{N}"); at != std::string::npos) text.replace(at, 3, file);
    EXPECT_EQ(ui.shown[i].kind, c.attesi[i].first) << i;
    EXPECT_EQ(ui.shown[i].text, text) << i;
    if (ui.shown[i].kind == Kind::Question) {
      // Every question must default to Cancel, so an accidental Enter never accepts a file.
      EXPECT_FALSE(ui.shown[i].defaultOk) << "Cancel is the default answer";
    }
  }
  // A file that exists is judged in place and never sent to the dialog.
  EXPECT_TRUE(dialogs.empty());

  // On refusal nothing may be written back or remembered.
  if (!c.accettato) {
    EXPECT_EQ(esito.ini, nullptr);
    EXPECT_EQ(tmp.read("conf/tessar.ini"), original);
    EXPECT_TRUE(ricordati.empty());
    return;
  }
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.ini->FileName(), file);
  EXPECT_EQ(esito.newConfiguration, c.nuovo);
  EXPECT_EQ(esito.previousVersion, c.precedente);
  // An accepted file is restamped with this program's name and version, while the other sections
  // are kept.
  const IniFile saved = Rileggi(file);
  EXPECT_EQ(saved.ReadString("programma", "nome", ""), "TESSAR");
  EXPECT_EQ(saved.ReadString("programma", "versione", ""), c.versioneProgramma);
  EXPECT_EQ(saved.ReadString("parameters", "url", ""), "http://portale/");
  EXPECT_EQ(ricordati, std::vector<std::string>{file});
}

// Answers compared against what the recording UI returns for a question.
const int OK = UserMessages::IDOK;
const int Annulla = UserMessages::IDCANCEL;

INSTANTIATE_TEST_SUITE_P(
    Selezione, FileEsistenteTest,
    ::testing::Values(
        FileCase{"VersioneMancante", "1.3.0.1000", "nome=TESSAR", Annulla, {}, true, true, ""},
        FileCase{"VersioneVuota", "1.3.0.1000", "nome=TESSAR\r\nversione=", Annulla, {}, true, true, ""},
        FileCase{"SezioneMancante", "1.3.0.1000", "", Annulla, {}, true, true, ""},
        FileCase{"StessaVersione",
                 "1.3.0.1000",
                 "nome=TESSAR\r\nversione=1.3.0.1000",
                 Annulla,
                 {},
                 true,
                 false,
                 ""},
        FileCase{
            "VersioniEquivalenti", "1.3.0.0", "nome=TESSAR\r\nversione=1.3", Annulla, {}, true, false, ""},
        FileCase{"VersionePiuRecente",
                 "1.3.0.1000",
                 "nome=TESSAR\r\nversione=1.3.0.2000",
                 OK,
                 {{Kind::Error, NewerConfigurationText("tessar.ini", "1.3.0.2000", "1.3.0.1000")}},
                 false,
                 false,
                 ""},
        FileCase{"PiuRecenteNumericamente",
                 "1.9.9",
                 "nome=TESSAR\r\nversione=1.10.0",
                 OK,
                 {{Kind::Error, NewerConfigurationText("tessar.ini", "1.10.0", "1.9.9")}},
                 false,
                 false,
                 ""},
        FileCase{"AggiornamentoConfermato",
                 "1.3.0.1000",
                 "nome=TESSAR\r\nversione=1.2.5.0",
                 OK,
                 {{Kind::Question, UpgradeQuestionText("1.3.0.1000", "1.2.5.0")}},
                 true,
                 false,
                 "1.2.5.0"},
        FileCase{"AggiornamentoRifiutato",
                 "1.3.0.1000",
                 "nome=TESSAR\r\nversione=1.2.5.0",
                 Annulla,
                 {{Kind::Question, UpgradeQuestionText("1.3.0.1000", "1.2.5.0")}},
                 false,
                 false,
                 ""},
        FileCase{"AltroProgrammaConfermato",
                 "1.3.0.1000",
                 "nome=ALTRO\r\nversione=1.3.0.1000",
                 OK,
                 {{Kind::Question, OtherProgramsText("{N}", "ALTRO")}},
                 true,
                 false,
                 ""},
        FileCase{"AltroProgrammaRifiutato",
                 "1.3.0.1000",
                 "nome=ALTRO\r\nversione=1.3.0.1000",
                 Annulla,
                 {{Kind::Question, OtherProgramsText("{N}", "ALTRO")}},
                 false,
                 false,
                 ""},
        FileCase{"NomeConAltreMaiuscole",
                 "1.3.0.1000",
                 "nome=Tessar\r\nversione=1.3.0.1000",
                 Annulla,
                 {{Kind::Question, OtherProgramsText("{N}", "Tessar")}},
                 false,
                 false,
                 ""},
        FileCase{"AltroProgrammaEVecchio",
                 "1.3.0.1000",
                 "nome=ALTRO\r\nversione=1.2.0",
                 OK,
                 {{Kind::Question, OtherProgramsText("{N}", "ALTRO")},
                  {Kind::Question, UpgradeQuestionText("1.3.0.1000", "1.2.0")}},
                 true,
                 false,
                 "1.2.0"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.nome); });

// With ui.answer left as the fixture sets it, the creation question is refused and no folder in
// the path may appear.
TEST_F(ConfigSelectionTest, MissingFileCancelledIsNotCreated) {
  const std::string file = tmp.str("nuova/cartella/tessar.ini");
  const SelectionOutcome esito = Seleziona(In(file));
  EXPECT_EQ(esito.ini, nullptr);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, Kind::Question);
  EXPECT_EQ(ui.shown[0].text, kCreateMissingConfiguration + file);
  EXPECT_FALSE(ui.shown[0].defaultOk);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "nuova"));
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(ricordati.empty());
}

// Confirming creates the missing folders and writes only the stamped "programma" section.
TEST_F(ConfigSelectionTest, MissingFileConfirmedIsCreatedWithItsFoldersAndStamped) {
  ui.answer = OK;
  const std::string file = tmp.str("nuova/cartella/tessar.ini");
  const SelectionOutcome esito = Seleziona(In(file));
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{kCreateMissingConfiguration + file});
  EXPECT_TRUE(esito.newConfiguration);
  EXPECT_EQ(esito.previousVersion, "");
  EXPECT_EQ(tmp.read("nuova/cartella/tessar.ini"),
            "[programma]\r\nnome=TESSAR\r\nversione=1.3.0.1000\r\n\r\n");
  EXPECT_EQ(ricordati, std::vector<std::string>{file});
}

// A name given on the command line beats the remembered one and is opened without asking or
// remembering.
TEST_F(ConfigSelectionTest, IniOnTheCommandLineWinsAndIsNotRemembered) {
  const std::string remembered = tmp.write("ricordato.ini", Ini("nome=TESSAR\r\nversione=1.3.0.1000"));
  const std::string given = tmp.write("dato.ini", Ini("nome=TESSAR\r\nversione=1.3.0.1000"));
  auto in = In(remembered);
  in.iniOnCommandLine = true;
  in.iniValue = given;
  const SelectionOutcome esito = Seleziona(in);
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.ini->FileName(), given);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(ricordati.empty());
}

// The command-line value names a folder, so the dialog opens. The answer "corretto" is resolved
// against appFolder and given .ini, and it is still not remembered because the start came from the
// command line.
TEST_F(ConfigSelectionTest, IniOnTheCommandLineCorrectedInTheDialogIsStillNotRemembered) {
  std::filesystem::create_directories(tmp.path() / "cartella");
  tmp.write("bin/corretto.ini", Ini("nome=TESSAR\r\nversione=1.3.0.1000"));
  auto in = In();
  in.iniOnCommandLine = true;
  in.iniValue = tmp.str("cartella");
  dialogAnswers = {std::string("corretto")};
  const SelectionOutcome esito = Seleziona(in);
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.ini->FileName(), tmp.str("bin/corretto.ini"));
  EXPECT_TRUE(ricordati.empty());
}

// A bare /ini with no value skips the remembered name and proposes the default; the queue is
// empty, so the dialog cancels.
TEST_F(ConfigSelectionTest, IniWithoutValueProposesTheDefaultName) {
  auto in = In(tmp.write("ricordato.ini", Ini("nome=TESSAR")));
  in.iniOnCommandLine = true;
  const SelectionOutcome esito = Seleziona(in);
  EXPECT_EQ(esito.ini, nullptr);
  EXPECT_EQ(dialogs, std::vector<std::string>{tmp.str("common/Vestrando/tessar.ini")});
  EXPECT_TRUE(ui.shown.empty());
}

// A folder cannot be opened as a file: one error, then the dialog offering that same name.
TEST_F(ConfigSelectionTest, FolderNameGivesMsg09ThenTheDialogWithTheSameName) {
  std::filesystem::create_directories(tmp.path() / "cartella");
  const std::string name = tmp.str("cartella");
  const SelectionOutcome esito = Seleziona(In(name));
  EXPECT_EQ(esito.ini, nullptr);
  ASSERT_EQ(ui.shown.size(), 1u) << "an existing name asks no creation";
  EXPECT_EQ(ui.shown[0].kind, Kind::Error);
  EXPECT_EQ(ui.shown[0].text.rfind(kConfigurationErrorHead, 0), 0u) << ui.shown[0].text;
  EXPECT_TRUE(ui.shown[0].text.ends_with("\r\n" + name)) << ui.shown[0].text;
  // Head plus "\r\n" plus name is the shortest possible text, so anything longer means a reason
  // was included.
  EXPECT_GT(ui.shown[0].text.size(), kConfigurationErrorHead.size() + 2 + name.size())
      << "the reason is missing";
  EXPECT_EQ(dialogs, std::vector<std::string>{name});
  EXPECT_TRUE(ricordati.empty());
}

// The path runs through a regular file, so creation is confirmed but fails. The error is shown,
// and the dialog answer, quoted and ending in .cfg, becomes bin/"seconda prova.ini", which is then
// created after its own confirmation.
TEST_F(ConfigSelectionTest, AfterAFileErrorTheLoopGoesOnWithTheDialogChoice) {
  ui.answer = OK;
  tmp.write("blocco", "un file, non una cartella");
  const std::string bad = tmp.str("blocco/tessar.ini");
  const std::string good = tmp.str("bin/seconda prova.ini");
  dialogAnswers = {std::string("\"seconda prova.cfg\"")};

  const SelectionOutcome esito = Seleziona(In(bad));

  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.ini->FileName(), good);
  EXPECT_TRUE(esito.newConfiguration);
  ASSERT_EQ(ui.shown.size(), 3u);
  EXPECT_EQ(ui.shown[0].text, kCreateMissingConfiguration + bad);
  EXPECT_EQ(ui.shown[1].kind, Kind::Error);
  EXPECT_EQ(ui.shown[1].text.rfind(kConfigurationErrorHead, 0), 0u);
  EXPECT_TRUE(ui.shown[1].text.ends_with("\r\n" + bad));
  EXPECT_EQ(ui.shown[2].text, kCreateMissingConfiguration + good);
  EXPECT_EQ(dialogs, std::vector<std::string>{bad});
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp.path() / "blocco"));
  EXPECT_TRUE(std::filesystem::exists(good));
  EXPECT_EQ(ricordati, std::vector<std::string>{good});
}

// A 300-character name cannot be looked up, so it reads as missing. Creation is confirmed but
// fails with an error, and the dialog proposes it again.
TEST_F(ConfigSelectionTest, NameThatCannotBeLookedUpGivesMsg09ThenTheDialog) {
  ui.answer = OK;
  const std::string name = tmp.str(std::string(300, 'x') + ".ini");
  const SelectionOutcome esito = Seleziona(In(name));
  EXPECT_EQ(esito.ini, nullptr);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].text, kCreateMissingConfiguration + name);
  EXPECT_EQ(ui.shown[1].kind, Kind::Error);
  EXPECT_EQ(ui.shown[1].text.rfind(kConfigurationErrorHead, 0), 0u) << ui.shown[1].text;
  EXPECT_EQ(dialogs, std::vector<std::string>{name});
}

// An Error thrown by remember becomes the reason in the error box. The dialog then proposes the
// same file, is cancelled, and no ini is returned.
TEST_F(ConfigSelectionTest, RegistryWriteFailureGivesMsg09AndClosesTheStore) {
  const std::string file = tmp.write("tessar.ini", Ini("nome=TESSAR\r\nversione=1.3.0.1000"));
  auto in = In(file);
  in.remember = [](const std::string&) { throw Error("registro non scrivibile"); };
  const SelectionOutcome esito = Seleziona(in);
  EXPECT_EQ(esito.ini, nullptr);
  EXPECT_EQ(ui.Texts(),
            std::vector<std::string>{kConfigurationErrorHead + "registro non scrivibile\r\n" + file});
  EXPECT_EQ(dialogs, std::vector<std::string>{file});
}

// With no name at all, the dialog proposes the default, and nothing is created while it is only
// proposed.
TEST_F(ConfigSelectionTest, EmptyNameShowsTheDialogWithTheDefaultName) {
  const SelectionOutcome esito = Seleziona(In());
  EXPECT_EQ(esito.ini, nullptr);
  EXPECT_EQ(dialogs, std::vector<std::string>{tmp.str("common/Vestrando/tessar.ini")});
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "common"));
}

// A proposal with blanks is wrapped in quotes, and the inner quotes are doubled.
TEST_F(ConfigSelectionTest, ProposedNameWithBlanksIsQuoted) {
  auto in = In();
  in.defaultFileName = tmp.str("una cartella/il \"vero\".ini");
  Seleziona(in);
  EXPECT_EQ(dialogs, std::vector<std::string>{"\"" + tmp.str("una cartella/il \"\"vero\"\".ini") + "\""});
}

// The ".txt" in the dialog answer is replaced by ".ini" and the name resolved in appFolder. The
// chosen file is remembered.
TEST_F(ConfigSelectionTest, DialogChoiceIsOpenedAndRemembered) {
  tmp.write("bin/scelto.ini", Ini("nome=TESSAR\r\nversione=1.3.0.1000"));
  dialogAnswers = {std::string("scelto.txt")};
  const SelectionOutcome esito = Seleziona(In());
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.ini->FileName(), tmp.str("bin/scelto.ini"));
  EXPECT_FALSE(esito.newConfiguration);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ricordati, std::vector<std::string>{tmp.str("bin/scelto.ini")});
}

// forceDialog is asked before each attempt: it returns true twice (presses 2 then 1), so the
// dialog shows twice before the file opens.
TEST_F(ConfigSelectionTest, HeldKeyShowsTheDialogAgainWhileHeld) {
  const std::string file = tmp.write("tessar.ini", Ini("nome=TESSAR\r\nversione=1.3.0.1000"));
  int presses = 2;
  auto in = In(file);
  in.forceDialog = [&presses] { return presses-- > 0; };
  dialogAnswers = {file, file};
  const SelectionOutcome esito = Seleziona(in);
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(dialogs, (std::vector<std::string>{file, file}));
  EXPECT_TRUE(ui.shown.empty());
}

// Why the selection stopped: an operator's Cancel ends quietly; with nobody
// to answer, or on a file no answer can mend, an administrator must act.
TEST_F(ConfigSelectionTest, StopCodeTellsTheOperatorsCancelFromAFileThatCannotBeUsed) {
  namespace fs = std::filesystem;
  // The name of a file that is never written; the final check makes sure its folder is not created
  // either.
  const auto missing = [this] { return tmp.str("manca/tessar.ini"); };
  const auto file = [this](const std::string& programma) {
    return tmp.write("conf/tessar.ini", Ini(programma));
  };
  // A folder named like an ini, which can only be answered through the dialog.
  const auto folder = [this] {
    fs::create_directories(tmp.path() / "cartella.ini");
    return tmp.str("cartella.ini");
  };
  // Reading the table: with nobody to answer the code is Stopped; Cancel gives NothingSent; a
  // newer file is always Stopped. A folder with nobody to answer opens no dialog, while an empty
  // name still opens one.
  const struct {
    const char* nome;
    std::function<std::string()> name;  // the name proposed
    bool canAsk;
    ExitCode code;
    std::size_t dialogs;
  } casi[] = {
      {"mancante, Annulla", missing, true, ExitCode::NothingSent, 0},
      {"mancante, nessuno risponde", missing, false, ExitCode::Stopped, 0},
      {"altro programma, Annulla", [&] { return file("nome=ALTRO\r\nversione=1.3.0.1000"); }, true,
       ExitCode::NothingSent, 0},
      {"altro programma, nessuno risponde", [&] { return file("nome=ALTRO\r\nversione=1.3.0.1000"); }, false,
       ExitCode::Stopped, 0},
      {"più recente", [&] { return file("nome=TESSAR\r\nversione=9.0"); }, true, ExitCode::Stopped, 0},
      {"più recente, nessuno risponde", [&] { return file("nome=TESSAR\r\nversione=9.0"); }, false,
       ExitCode::Stopped, 0},
      {"aggiornamento rifiutato", [&] { return file("nome=TESSAR\r\nversione=1.2"); }, true,
       ExitCode::NothingSent, 0},
      {"cartella, dialogo annullato", folder, true, ExitCode::NothingSent, 1},
      {"cartella, nessuno risponde", folder, false, ExitCode::Stopped, 0},
      {"nessun nome, dialogo annullato", [] { return std::string(); }, true, ExitCode::NothingSent, 1},
      {"nessun nome, nessuno risponde", [] { return std::string(); }, false, ExitCode::Stopped, 1},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    // Clearing "conf" makes each file() call write its file afresh, so no case sees another case's
    // file.
    fs::remove_all(tmp.path() / "conf");
    ui.shown.clear();
    // Every question is refused, so only canAsk separates an operator's Cancel from nobody being
    // there.
    ui.answer = Annulla;
    ui.canAsk = c.canAsk;
    dialogs.clear();
    const SelectionOutcome esito = Seleziona(In(c.name()));
    EXPECT_EQ(esito.ini, nullptr);
    EXPECT_EQ(esito.stopCode, c.code);
    EXPECT_EQ(dialogs.size(), c.dialogs);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "manca"));
}

// After a package upgrade nobody is there to answer: an older file is
// brought up to date as an answered question would, with its previous
// content kept beside it (same mode, comments and all) and one line told.
TEST_F(ConfigSelectionTest, OlderFileWithNobodyToAnswerIsUpgradedAndKept) {
  namespace fs = std::filesystem;
  // Nobody can answer, as after a package upgrade.
  ui.canAsk = false;
  const std::string original = "; scritto a mano\r\n" + Ini("nome=TESSAR\r\nversione=1.2.5.0");
  const std::string file = tmp.write("conf/tessar.ini", original);
  // An unusual mode, so the check can tell that the copy got the original's mode and not a default
  // one.
  fs::permissions(file, fs::perms(0640));
  std::vector<std::string> notices;
  auto in = In(file);
  in.notice = [&notices](const std::string& line) { notices.push_back(line); };

  const SelectionOutcome esito = Seleziona(in);

  ASSERT_NE(esito.ini, nullptr);
  EXPECT_TRUE(ui.shown.empty()) << "nothing asked, nothing shown as a box";
  EXPECT_EQ(esito.previousVersion, "1.2.5.0");
  EXPECT_FALSE(esito.newConfiguration);
  // The copy is named from the old version: file + "." + version + ".bak".
  const std::string copy = file + ".1.2.5.0.bak";
  EXPECT_EQ(esito.previousCopy, copy);
  EXPECT_EQ(testing::ReadFile(copy), original);
  // umask can only be read by setting it, so it is set to 0 and then put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(copy).permissions(), fs::perms(0640 & ~mask))
      << "the file's mode, as the umask allows";
  EXPECT_EQ(Rileggi(file).ReadString("programma", "versione", ""), "1.3.0.1000");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(copy), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("1.2.5.0"), std::string::npos) << notices[0];
  // The notice must hold both the copy's path and the old version, on one line.
  EXPECT_EQ(notices[0].find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(ricordati, std::vector<std::string>{file});
}

// The copy never overwrites what is there and never writes through a link:
// the next free name is taken.
TEST_F(ConfigSelectionTest, PreviousCopyTakesTheNextFreeNameAndFollowsNoLink) {
  namespace fs = std::filesystem;
  ui.canAsk = false;
  const std::string file = tmp.write("tessar.ini", Ini("nome=TESSAR\r\nversione=1.2.5.0"));
  // A plain ".bak" already exists, and ".bak.1" is a dangling link; the expected result is
  // ".bak.2".
  tmp.write("tessar.ini.1.2.5.0.bak", "copia precedente");
  fs::create_symlink(tmp.path() / "bersaglio", tmp.path() / "tessar.ini.1.2.5.0.bak.1");

  const SelectionOutcome esito = Seleziona(In(file));

  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.previousCopy, file + ".1.2.5.0.bak.2");
  EXPECT_EQ(tmp.read("tessar.ini.1.2.5.0.bak"), "copia precedente");
  EXPECT_FALSE(fs::exists(tmp.path() / "bersaglio")) << "written through the link";
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "tessar.ini.1.2.5.0.bak.1"));
  EXPECT_EQ(testing::ReadFile(esito.previousCopy), Ini("nome=TESSAR\r\nversione=1.2.5.0"));
}

// A version read from the file cannot lead the copy out of the folder.
TEST_F(ConfigSelectionTest, PreviousCopyNameKeepsOnlyWhatAVersionHolds) {
  ui.canAsk = false;
  // '/' and ' ' in the version become '_' while the dots stay: "1.2/../../x y" gives
  // "1.2_.._.._x_y".
  const std::string file = tmp.write("conf/tessar.ini", Ini("nome=TESSAR\r\nversione=1.2/../../x y"));
  const SelectionOutcome esito = Seleziona(In(file));
  ASSERT_NE(esito.ini, nullptr);
  EXPECT_EQ(esito.previousCopy, file + ".1.2_.._.._x_y.bak");
}

// An older file with a password in clear: the copy kept holds it enciphered.
TEST_F(ConfigSelectionTest, PreviousCopyHoldsNoClearPassword) {
  ui.canAsk = false;
  const PasswordCipher cipher;
  // The password is under "password" in clear; the check below expects it enciphered under
  // "passwd" in the copy.
  const std::string file = tmp.write(
      "tessar.ini", "[programma]\r\nnome=TESSAR\r\nversione=1.2.0\r\n[parameters]\r\npassword=segreto\r\n");
  auto in = In(file);
  // The cipher is handed in as a callback, so the copy is written only after the password has been
  // enciphered.
  in.encipherClearPassword = [&cipher](IniFile& ini) { return EncipherClearPassword(ini, cipher); };

  const SelectionOutcome esito = Seleziona(in);

  ASSERT_NE(esito.ini, nullptr);
  const std::string copy = testing::ReadFile(esito.previousCopy);
  EXPECT_EQ(copy.find("segreto"), std::string::npos) << copy;
  const IniFile kept(esito.previousCopy);
  EXPECT_EQ(kept.ReadString("programma", "versione", ""), "1.2.0");
  EXPECT_EQ(cipher.DecriptaPassword(kept.ReadString("parameters", "passwd", "")), "segreto");
}

// Names are resolved against the app folder and always end in .ini, which replaces any extension
// ("conf." gives conf.ini). A leading "../" climbs out of bin. Enclosing quotes are stripped and
// doubled quotes become one, but a lone opening quote is kept as a character.
TEST(NameFromDialog, AbsoluteIniName) {
  const struct {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {"conf", "/app/bin/conf.ini"},
      {"conf.txt", "/app/bin/conf.ini"},
      {"conf.ini", "/app/bin/conf.ini"},
      {"conf.", "/app/bin/conf.ini"},
      {"dati.d/conf", "/app/bin/dati.d/conf.ini"},
      {"../etc/conf.cfg", "/app/etc/conf.ini"},
      {"/etc/tessar/prova", "/etc/tessar/prova.ini"},
      {"\"con spazi.cfg\"", "/app/bin/con spazi.ini"},
      {"\"il \"\"vero\"\" file\"", "/app/bin/il \"vero\" file.ini"},
      {"\"solo inizio", "/app/bin/\"solo inizio.ini"},
  };
  for (const auto& c : casi) EXPECT_EQ(NameFromDialog(c.testo, "/app/bin/"), c.atteso) << c.testo;
}

// The one reading of section "programma" that the start-up and the
// read-only switches both judge a file by.
TEST_F(ConfigSelectionTest, StampOwnerAndVersionAgainstTheProgram) {
  // A null nome or versione means that key is never written.
  struct Case {
    const char* name;
    const char* nome;  // nullptr: no such key
    const char* versione;
    bool otherProgram, newer, older;
  };
  const Case cases[] = {
      {"never stamped", nullptr, nullptr, false, false, false},
      {"this program, same version", "TESSAR", "1.3.0.1000", false, false, false},
      {"no name counts as this program's", nullptr, "1.2.9.0", false, false, true},
      {"newer, compared part by part", "TESSAR", "1.10.0.0", false, true, false},
      {"another program's", "ALTRO", "1.3.0.1000", true, false, false},
  };
  for (const auto& c : cases) {
    // Starts from a name that does not exist, so the stamp sees only the keys written just below.
    IniFile ini(tmp.str("missing.ini"));
    if (c.nome) ini.WriteString("programma", "nome", c.nome);
    if (c.versione) ini.WriteString("programma", "versione", c.versione);
    const ConfigurationStamp stamp = ReadConfigurationStamp(ini, "TESSAR", "1.3.0.1000");
    EXPECT_EQ(stamp.owner, c.nome ? c.nome : "TESSAR") << c.name;
    EXPECT_EQ(stamp.version, c.versione ? c.versione : "") << c.name;
    EXPECT_EQ(stamp.otherProgram, c.otherProgram) << c.name;
    EXPECT_EQ(stamp.newer, c.newer) << c.name;
    EXPECT_EQ(stamp.older, c.older) << c.name;
  }
}

}  // namespace
}  // namespace tessar
