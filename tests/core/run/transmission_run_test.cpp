#include "core/run/transmission_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <thread>

#include "core/forms/control_state.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

bool AnyLineContains(const std::vector<std::string>& lines, const std::string& needle) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

TEST(NormalizeUrl, AddsSchemeSlashAndServletIgnoringCase) {
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"localhost:8080/WOLDERAN", "http://localhost:8080/WOLDERAN/servlet/"},
      {"https://host/app/servlet", "https://host/app/servlet/"},
      {"HTTP://host/x/SERVLET/", "HTTP://host/x/SERVLET/"},
      {"", "http://servlet/"},
      {"http://h/app/", "http://h/app/servlet/"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeUrl(c.typed), c.expected) << c.typed;
}

TEST(UpdateControlsRules, FollowTheStateAndUnattendedMode) {
  using Tab = ControlState::Tab;
  const struct {
    RunState state;
    bool unattended;
    bool lingua, uscita, settings, logTab, elabora, ok;
    Tab tab;
  } cases[] = {
      {RunState::Idle, false, true, true, true, false, true, false, Tab::Parametri},
      {RunState::Running, false, false, false, false, true, false, false, Tab::Elaborazione},
      {RunState::Finished, false, false, true, false, true, false, true, Tab::Elaborazione},
      {RunState::Idle, true, true, true, true, false, false, false, Tab::Parametri},
      {RunState::Finished, true, false, true, false, true, false, false, Tab::Elaborazione},
  };
  for (const auto& c : cases) {
    const ControlState s = UpdateControlsRules(c.state, c.unattended);
    EXPECT_EQ(s.acLinguaEnabled, c.lingua);
    EXPECT_EQ(s.acUscitaEnabled, c.uscita);
    EXPECT_EQ(s.settingsTabsVisible, c.settings);
    EXPECT_EQ(s.logTabVisible, c.logTab);
    EXPECT_EQ(s.btnElaboraEnabled, c.elabora);
    EXPECT_EQ(s.btnOKEnabled, c.ok);
    EXPECT_EQ(s.activeTab, c.tab);
  }
}

TEST(UpdateControlsRules, QueueTabOnlyBetweenRunsItsButtonAsTransmission) {
  const struct {
    RunState state;
    bool unattended;
    bool visible, button;
  } cases[] = {
      {RunState::Idle, false, true, true},       {RunState::Running, false, false, false},
      {RunState::Finished, false, false, false}, {RunState::Idle, true, true, false},
      {RunState::Running, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state) * 2 + c.unattended);
    const ControlState s = UpdateControlsRules(c.state, c.unattended);
    EXPECT_EQ(s.queueTabVisible, c.visible);
    EXPECT_EQ(s.btnCodaTrasmettiEnabled, c.button);
    EXPECT_EQ(s.btnCodaTrasmettiEnabled, s.btnElaboraEnabled);
  }
}

TEST(DefaultDataFolderTest, AddsTheEnvironmentMadeFitForAFolderName) {
  EXPECT_EQ(DefaultDataFolder("/var/lib", {"Vestrando", "TESSAR", "", "{default}"}),
            "/var/lib/Vestrando/TESSAR/");
  EXPECT_EQ(DefaultDataFolder("/var/lib/", {"Vestrando", "TESSAR", "", "prova a/b"}),
            "/var/lib/Vestrando/TESSAR/prova a~b/");
}

class TransmissionRunTest : public TempDirTest {
 protected:
  RunHarness h{tmp};
};

TEST_F(TransmissionRunTest, InvalidSettingsAreReportedInFieldOrderAndNothingIsWritten) {
  h.model.edUsername.text = "  ";
  h.model.edProcedura.text = "AB";
  h.model.edMaxSegmentSize.text = "abc";
  auto run = h.MakeRun();
  bool exitTimer = false;
  run.onEnableExitTimer = [&] { exitTimer = true; };
  run.Transmit();

  const auto lines = h.log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Vestrando TESSAR 01.03.00");
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(lines[2].find("ERRORE: valore vuoto: nome utente"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("ERRORE: valore non ammesso: procedura"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("ERRORE: valore non ammesso: Segmentazione (KB)"), std::string::npos) << lines[4];
  EXPECT_EQ(run.Outcome(), 0);
  EXPECT_EQ(run.State(), RunState::Finished);
  EXPECT_TRUE(exitTimer);
  EXPECT_FALSE(fs::exists(tmp.path() / "tessar.ini"));
  // Unattended, the summary tells the supervisor; it is the only file written.
  EXPECT_EQ(ListDir(tmp.path() / "save"), std::vector<std::string>{"lastrun.json"});
  const auto summary = ReadLastRun(tmp.str("save"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->outcome, LastRunSummary::Outcome::Failed);
  EXPECT_EQ(summary->firstError, "valore vuoto: nome utente");

  // An operator sees the faults on the screen: nothing is written.
  fs::remove(tmp.path() / "save/lastrun.json");
  auto operatorRun = h.MakeRun(false);
  operatorRun.Transmit();
  EXPECT_EQ(h.log.Lines().size(), 5u);
  EXPECT_TRUE(ListDir(tmp.path() / "save").empty());
}

TEST_F(TransmissionRunTest, FolderChecksUseErrorLineForSaveFolderAndPlainLineForInputFolder) {
  h.model.edPathSalva.text = tmp.str("missing-save");
  h.model.edNomeFile.text = tmp.str("missing-in/t.txt");
  auto run = h.MakeRun();
  run.Transmit();
  const auto lines = h.log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[2].find("ERRORE: il percorso \"" + tmp.str("missing-save", true) + "\" non esiste"),
            std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[3], "il percorso \"" + tmp.str("missing-in", true) + "\" non esiste o non è scrivibile.");
}

TEST_F(TransmissionRunTest, ProxyAndConversionChecksApplyOnlyWhenTicked) {
  h.model.edProxyAddress.text = "";
  h.model.edProxyPort.text = "70000";
  h.conversion.valid = false;
  {
    auto run = h.MakeRun();
    run.Transmit();
    EXPECT_FALSE(AnyLineContains(h.log.Lines(), "ERRORE"));
  }
  h.model.cbProxyEnabled = true;
  h.conversion.requested = true;
  auto run = h.MakeRun();
  run.Transmit();
  const auto lines = h.log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[2].find("valore vuoto: Indirizzo"), std::string::npos);
  EXPECT_NE(lines[3].find("valore non ammesso: Porta"), std::string::npos);
  EXPECT_NE(lines[4].find("richiesta la conversione ma i parametri non sono validi."), std::string::npos);
}

TEST_F(TransmissionRunTest, WholeRunSegmentsDeliversMovesAndWritesLogs) {
  tmp.write("in/timbrature.txt", "riga1\nriga2\r\nriga3");
  h.model.edPostazione.text = "";
  auto run = h.MakeRun();
  run.Transmit();

  EXPECT_EQ(run.Outcome(), 1);
  EXPECT_EQ(run.State(), RunState::Finished);
  ASSERT_EQ(h.sender->sent, std::vector<std::string>{"TESSAR"});
  EXPECT_EQ(h.sender->contents[0], "riga1\r\nriga2\r\nriga3\r\n");
  EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
  const auto backup = ListDir(tmp.path() / "save/backup");
  ASSERT_EQ(backup.size(), 1u);
  EXPECT_TRUE(std::regex_match(backup[0], std::regex(R"(\d{8}-\d{9}-TESSAR)"))) << backup[0];
  EXPECT_FALSE(fs::exists(tmp.path() / "in/timbrature.txt"));
  EXPECT_EQ(ListDir(tmp.path() / "save/backup-orig").size(), 1u);

  const auto logs = ListDir(tmp.path() / "save/logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], run.Settings().runTimestamp + "-log.txt");
  std::string expected;
  for (const auto& l : h.log.Lines()) expected += l + "\r\n";
  EXPECT_EQ(ReadFile(tmp.path() / "save/logs" / logs[0]), expected);
  EXPECT_EQ(ReadFile(tmp.path() / "save/lastlog.txt"), expected);

  // The location was filled with the computer name, in the field too.
  EXPECT_EQ(h.model.edPostazione.text, "PC01");
  const auto lines = h.log.Lines();
  EXPECT_TRUE(AnyLineContains(lines, ":             password = *******"));
  EXPECT_TRUE(AnyLineContains(lines, ":           postazione = PC01"));
  EXPECT_TRUE(AnyLineContains(lines, "trovati 1 file nella coda di trasmissione."));

  IniFile stored(tmp.str("tessar.ini"));
  EXPECT_EQ(stored.ReadString("parameters", "passwd", ""), "enc(segreto)");
  EXPECT_EQ(stored.ReadString("parameters", "LOCATION", ""), "PC01");
  EXPECT_EQ(stored.ReadString("parameters", "url", ""), "localhost:8080/WOLDERAN");
  EXPECT_EQ(stored.ReadSection("parameters"),
            (std::vector<std::string>{"url", "username", "passwd", "IDCPAZI", "IDPROCED", "IDTRACK",
                                      "IDSYSTEM", "LOCATION", "backup_path", "filename"}));
  EXPECT_EQ(stored.ReadSection("system"),
            (std::vector<std::string>{"proxy-enabled", "bypass-cert-check", "max-segment-size-kilobytes"}));
}

TEST_F(TransmissionRunTest, RefusalStopsDeliveryAndTheNextRunResumesInOrder) {
  h.model.edMaxSegmentSize.text = "1";
  std::string input;
  for (int i = 0; i < 3; ++i) input += std::string(600, static_cast<char>('a' + i)) + "\n";
  tmp.write("in/timbrature.txt", input);
  h.sender->script = {ScriptedSender::Answer::Accept, ScriptedSender::Answer::Refuse};
  {
    auto run = h.MakeRun();
    run.Transmit();
    EXPECT_EQ(run.Outcome(), 2);
    EXPECT_EQ(h.sender->sent, (std::vector<std::string>{"TESSAR", "TESSAR+1"}));
    EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 2u);
    EXPECT_EQ(ListDir(tmp.path() / "save/backup").size(), 1u);
    EXPECT_TRUE(fs::exists(tmp.path() / "save/lastlog.txt"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tmp.write("in/timbrature.txt", "nuova\n");
  auto run = h.MakeRun();
  run.Transmit();
  EXPECT_EQ(run.Outcome(), 1);
  // The refused file goes first, then what was behind it, then the new run's file.
  EXPECT_EQ(h.sender->sent,
            (std::vector<std::string>{"TESSAR", "TESSAR+1", "TESSAR+1", "TESSAR+2", "TESSAR"}));
  EXPECT_EQ(h.sender->contents[4], "nuova\r\n");
  EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
  EXPECT_EQ(ListDir(tmp.path() / "save/logs").size(), 2u);
}

TEST_F(TransmissionRunTest, EmptyQueueWritesTheRunLogButNotTheLastLog) {
  tmp.write("save/lastlog.txt", "earlier");
  auto run = h.MakeRun();
  run.Transmit();
  EXPECT_EQ(run.Outcome(), 0);
  EXPECT_EQ(ListDir(tmp.path() / "save/logs").size(), 1u);
  EXPECT_EQ(tmp.read("save/lastlog.txt"), "earlier");
  EXPECT_TRUE(AnyLineContains(h.log.Lines(), "trovati 0 file"));
}

TEST_F(TransmissionRunTest, ErrorsAreLoggedAndShownOnlyWhenInteractive) {
  for (bool unattended : {true, false}) {
    tmp.write("in/timbrature.txt", "x\n");
    h.sender->script = {ScriptedSender::Answer::Fail};
    h.sender->calls = 0;
    h.ui.shown.clear();
    auto run = h.MakeRun(unattended);
    run.Transmit();
    EXPECT_EQ(run.Outcome(), 2);
    EXPECT_NE(h.log.Lines().back().find("ERRORE: portale non raggiungibile"), std::string::npos);
    EXPECT_EQ(h.ui.shown.size(), unattended ? 0u : 1u);
    EXPECT_TRUE(fs::exists(tmp.path() / "save/lastlog.txt"));
    fs::remove_all(tmp.path() / "save/queue");
  }
}

TEST_F(TransmissionRunTest, EmptySaveFolderTakesTheDefaultDataFolder) {
  h.defaultDataFolder = tmp.str("common/Vestrando/TESSAR", true);
  fs::create_directories(h.defaultDataFolder);
  h.model.edPathSalva.text = "";
  auto run = h.MakeRun();
  run.Transmit();
  EXPECT_EQ(h.model.edPathSalva.text, h.defaultDataFolder);
  EXPECT_EQ(run.Settings().saveFolder, h.defaultDataFolder);
  EXPECT_TRUE(fs::is_directory(h.defaultDataFolder + "queue"));
  IniFile stored(tmp.str("tessar.ini"));
  EXPECT_EQ(stored.ReadString("parameters", "backup_path", ""), h.defaultDataFolder);
}

TEST_F(TransmissionRunTest, DisabledProxyKeepsStoredProxyKeysAndUnchangedRunDoesNotRewrite) {
  h.config.WriteString("system", "proxy-address", "proxy.lan");
  h.config.WriteString("system", "proxy-port", "3128");
  h.config.UpdateFile();
  h.model.edProxyAddress.text = "altro";
  auto run = h.MakeRun();
  run.Transmit();
  {
    IniFile stored(tmp.str("tessar.ini"));
    EXPECT_EQ(stored.ReadString("system", "proxy-address", ""), "proxy.lan");
    EXPECT_EQ(stored.ReadString("system", "proxy-port", ""), "3128");
    EXPECT_EQ(stored.ReadString("system", "proxy-enabled", ""), "0");
  }
  const auto before = fs::last_write_time(tmp.path() / "tessar.ini");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto again = h.MakeRun();
  again.Transmit();
  EXPECT_EQ(fs::last_write_time(tmp.path() / "tessar.ini"), before);
}

TEST_F(TransmissionRunTest, ProxyIsEchoedAndHandedToTheTransportOnlyWhenEnabled) {
  h.model.cbProxyEnabled = true;
  h.model.edProxyAddress.text = " proxy.lan ";
  h.model.edProxyPort.text = "3128";
  h.model.edProxyUsername.text = "pu";
  RunSettings seen;
  h.identity.environment = "prova";
  auto run = h.MakeRun(true, [&](const RunSettings& s) -> std::unique_ptr<QueueSender> {
    seen = s;
    return std::make_unique<RunHarness::Forward>(h.sender);
  });
  run.Transmit();
  EXPECT_EQ(seen.proxyText, "proxy.lan:3128");
  EXPECT_EQ(seen.proxyUserName, "pu");
  EXPECT_TRUE(AnyLineContains(h.log.Lines(), ":                proxy = proxy.lan:3128"));
  EXPECT_EQ(h.log.Lines()[1], "prova");
}

// An error quoting every secret the settings hold: the portal's password,
// the proxy's, and the passwords in the portal's and the proxy's address.
// None reaches the log, a file of the save folder or the error box.
TEST_F(TransmissionRunTest, NoSecretInTheLogTheSaveFolderOrTheErrorBox) {
  const std::vector<std::string> secrets = {"segreto", "Proxy-9", "Url-5", "Indirizzo-7"};
  h.model.edURL.text = "https://mario:Url-5@portale/WOLDERAN";
  h.model.cbProxyEnabled = true;
  h.model.edProxyAddress.text = "rete:Indirizzo-7@proxy.lan";
  h.model.edProxyPort.text = "3128";
  h.model.edProxyUsername.text = "rete";
  h.model.edProxyPassword.text = "Proxy-9";
  tmp.write("in/timbrature.txt", "riga\r\n");
  auto run = h.MakeRun(false, [](const RunSettings& s) -> std::unique_ptr<QueueSender> {
    struct Quoting : QueueSender {
      explicit Quoting(RunSettings s) : s_(std::move(s)) {}
      bool SendQueueFile(const std::string&, const std::string&) override {
        throw Error("credenziali non valide per " + s_.userName + "/" + s_.password + " (proxy " +
                    s_.proxyPassword + ", " + s_.url + ", " + s_.proxyText + ")");
      }
      RunSettings s_;
    };
    return std::make_unique<Quoting>(s);
  });
  run.Transmit();
  ASSERT_EQ(run.Outcome(), 2);

  std::string everything;
  for (const auto& line : h.log.Lines()) everything += line + "\n";
  for (const auto& e : fs::recursive_directory_iterator(tmp.path() / "save"))
    if (e.is_regular_file()) everything += ReadFile(e.path()) + "\n";
  ASSERT_EQ(h.ui.Texts().size(), 1u);
  everything += h.ui.Texts()[0];
  for (const auto& secret : secrets) EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  // The texts are there, their secrets replaced.
  EXPECT_TRUE(AnyLineContains(h.log.Lines(),
                              "credenziali non valide per mario/*** (proxy ***, "
                              "https://mario:***@portale/WOLDERAN/servlet/, rete:***@proxy.lan:3128)"));
  EXPECT_TRUE(
      AnyLineContains(h.log.Lines(), ":                  URL = https://mario:***@portale/WOLDERAN/servlet/"));
  EXPECT_NE(h.ui.Texts()[0].find("credenziali non valide per mario/***"), std::string::npos);
  EXPECT_TRUE(fs::exists(tmp.path() / "save/lastlog.txt"));
  EXPECT_NE(tmp.read("save/lastrun.json").find("mario/***"), std::string::npos);
}

// The wall clock set back between two runs (the hour lived twice in
// autumn, a correction): the later run's file is still sent after the one
// the portal refused before it.
TEST_F(TransmissionRunTest, ClockSetBackKeepsTheQueueOldestFirst) {
  const char* zone = std::getenv("TZ");
  const std::string savedZone = zone ? zone : "";
  const auto setZone = [](const char* z) {
    if (z) {
      ::setenv("TZ", z, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  };
  setZone("UTC-3");  // three hours ahead of UTC
  tmp.write("in/timbrature.txt", "prima\n");
  h.sender->script = {ScriptedSender::Answer::Refuse};
  std::string firstTimestamp;
  {
    auto run = h.MakeRun();
    run.Transmit();
    EXPECT_EQ(run.Outcome(), 2);
    firstTimestamp = run.Settings().runTimestamp;
  }
  setZone("UTC0");  // the wall clock three hours back
  tmp.write("in/timbrature.txt", "seconda\n");
  auto run = h.MakeRun();
  run.Transmit();
  setZone(zone ? savedZone.c_str() : nullptr);

  EXPECT_EQ(run.Outcome(), 1);
  EXPECT_GT(run.Settings().runTimestamp, firstTimestamp);
  EXPECT_EQ(run.Settings().runTimestamp.size(), 17u);
  EXPECT_EQ(h.sender->contents, (std::vector<std::string>{"prima\r\n", "prima\r\n", "seconda\r\n"}));
  EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
  EXPECT_EQ(ListDir(tmp.path() / "save/logs").size(), 2u);
}

// A transactions file that is a link of another user (planted to make the
// program send what only it may read, its configuration file), or that is
// not a regular file (a pipe would block the run): an error line naming it,
// outcome 2, nothing sent, nothing moved. A link of the program's user is
// read as the file it leads to.
TEST_F(TransmissionRunTest, TransactionsFileThatIsALinkOrAPipe) {
  const bool root = ::geteuid() == 0;
  const std::string secret = "[parameters]\r\npasswd=enc(segreto)\r\n";
  const struct {
    const char* name;
    const char* error;  // empty: read as a file
    std::function<bool(const std::string& input, const std::string& target)> make;
  } cases[] = {
      {"link of another user", "è un collegamento di un altro utente",
       [root](const std::string& input, const std::string& target) {
         fs::create_symlink(target, input);
         return root && ::lchown(input.c_str(), 65534, 65534) == 0;
       }},
      {"link of the program's user", "",
       [](const std::string& input, const std::string& target) {
         fs::create_symlink(target, input);
         return true;
       }},
      {"pipe", "non è un file regolare",
       [](const std::string& input, const std::string&) { return ::mkfifo(input.c_str(), 0600) == 0; }},
      {"link to a pipe", "non è un file regolare",
       [](const std::string& input, const std::string&) {
         if (::mkfifo((input + ".fifo").c_str(), 0600) != 0) return false;
         fs::create_symlink(input + ".fifo", input);
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp.path() / "in");
    fs::remove_all(tmp.path() / "save");
    fs::create_directories(tmp.path() / "in");
    fs::create_directories(tmp.path() / "save");
    h.sender->contents.clear();
    const std::string input = tmp.str("in/timbrature.txt");
    const std::string target = tmp.write("in/segreto.ini", secret);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    if (!c.make(input, target)) {
      std::cout << "skipped: " << c.name << " cannot be arranged here\n";
      continue;
    }
    auto run = h.MakeRun();
    run.Transmit();
    EXPECT_EQ(ReadFile(target), secret);
    if (std::string(c.error).empty()) {
      EXPECT_EQ(run.Outcome(), 1);
      EXPECT_EQ(h.sender->contents, std::vector<std::string>{secret});
      EXPECT_FALSE(fs::exists(fs::symlink_status(input)));
      continue;
    }
    EXPECT_EQ(run.Outcome(), 2);
    EXPECT_TRUE(AnyLineContains(h.log.Lines(), "ERRORE: il file transazioni \"" + input + "\" " + c.error))
        << h.log.Lines().back();
    EXPECT_TRUE(h.sender->contents.empty());
    EXPECT_TRUE(fs::exists(fs::symlink_status(input))) << "moved";
    EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
    EXPECT_TRUE(ListDir(tmp.path() / "save/backup-orig").empty());
    EXPECT_EQ(ListDir(tmp.path() / "in").size(), std::string(c.name) == "link to a pipe" ? 3u : 2u);
  }
}

}  // namespace
}  // namespace tessar::testing
