// The main window driven through its widgets, on Qt's offscreen platform,
// against the portal simulator.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include "core/settings/user_store.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

const std::string kSuccesso = "chiamata eseguita con successo.";
const std::string kChiamata = "esecuzione chiamata webservice ...";
const std::string kInterrotta = "trasmissione interrotta dall'operatore";

class MainWindowTest : public WindowTest {
 protected:
  QAction* Action(const char* name) const { return Find<QAction>(name); }
  QTabWidget* Tabs() const { return Find<QTabWidget>("tsc"); }
  // Looks the page up by its widget rather than by a fixed index, so the check does not depend on
  // where the page sits among the tabs.
  bool TabVisible(const char* page) const {
    return Tabs()->isTabVisible(Tabs()->indexOf(Find<QWidget>(page)));
  }
  // Lines of about 60 bytes: 60 of them make 4 queue files of 1 KB.
  void WriteLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += "0001 1 20240115 0800 000123456789 ingresso reparto A riga " + std::to_string(i) + "\r\n";
    tmp.write("in/timbrature.txt", text);
  }
  std::string LogText() const { return Find<QPlainTextEdit>("log")->toPlainText().toStdString(); }
  // Clicks the button's centre with the left mouse button, so the window reacts through its usual
  // signal connections as it would for a user.
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // For any state other than Running it also waits for RunBusy to drop, so Finished means the
  // worker has stopped too and the queue and backup folders hold their final content.
  bool WaitState(RunState s, int timeoutMs = 15000) {
    return WaitFor([&] { return window->State() == s && !(s != RunState::Running && window->RunBusy()); },
                   timeoutMs);
  }

  // Expected enabled flags of both menu actions, visibility of the settings pages and of the log
  // page, enabled flags of both buttons, and the object name of the page that must be current.
  struct Expected {
    bool acLingua, acUscita, settingsTabs, logTab, btnElabora, btnOK;
    const char* activeTab;
  };
  // SCOPED_TRACE tags each failure with the phase passed in, since the same checks run at five
  // points of the test.
  void ExpectControls(const Expected& e, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(Action("acLingua")->isEnabled(), e.acLingua);
    EXPECT_EQ(Action("acUscita")->isEnabled(), e.acUscita);
    // The three settings pages are expected shown or hidden together.
    for (const char* page : {"ts_parametri", "ts_sistema", "ts_conversione"})
      EXPECT_EQ(TabVisible(page), e.settingsTabs) << page;
    EXPECT_EQ(TabVisible("ts_elaborazione"), e.logTab);
    EXPECT_EQ(Find<QPushButton>("btnElabora")->isEnabled(), e.btnElabora);
    EXPECT_EQ(Find<QPushButton>("btnOK")->isEnabled(), e.btnOK);
    EXPECT_EQ(Tabs()->currentWidget()->objectName().toStdString(), e.activeTab);
  }
};

TEST_F(MainWindowTest, ControlsFollowTheRunStateInBothModes) {
  // Between runs the menu actions and the start button are on, the log page is hidden and the
  // parameters page is current.
  const Expected idle{true, true, true, false, true, false, "ts_parametri"};
  const Expected running{false, false, false, true, false, false, "ts_elaborazione"};
  // An interactive finish brings back the exit action and OK, and OK leads back to the settings.
  const Expected finished{false, true, false, true, false, true, "ts_elaborazione"};
  const Expected runningUnattended{false, false, false, true, false, false, "ts_elaborazione"};
  // An unattended finish keeps OK off: that window closes by itself instead of going back to the
  // settings.
  const Expected finishedUnattended{false, true, false, true, false, false, "ts_elaborazione"};

  // The 1500 ms delay per call keeps the run in Running long enough to check the controls before
  // it finishes.
  PortalSim sim({"--delay-ms", "1500"});
  WriteInput();
  const std::string ini = WriteConfiguration(UrlOf(sim));
  {
    Open({"/ini=" + ini});
    ExpectControls(idle, "interactive Idle");
    Click("btnElabora");
    ASSERT_TRUE(WaitState(RunState::Running));
    ExpectControls(running, "interactive Running");
    ASSERT_TRUE(WaitState(RunState::Finished));
    ExpectControls(finished, "interactive Finished");
    Click("btnOK");
    ExpectControls(idle, "interactive Idle again");
    // Closes the first window so the unattended one can be opened in the same test.
    TearDown();
  }
  // The first run moved the input away, so it is written again before the second window opens.
  WriteInput();
  Open({"/batch", "/ini=" + ini});  // runs by itself at the first activation
  ASSERT_TRUE(WaitState(RunState::Running));
  ExpectControls(runningUnattended, "unattended Running");
  ASSERT_TRUE(WaitState(RunState::Finished));
  ExpectControls(finishedUnattended, "unattended Finished");
}

TEST_F(MainWindowTest, InteractiveRunFollowedLiveWhileTheWindowKeepsTurning) {
  PortalSim sim({"--delay-ms", "1200"});
  WriteInput();
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});

  // A tick fires only when the window's event loop turns, so the count shows whether the loop
  // stayed free while the portal held the call.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  Click("btnElabora");
  // The call is still waiting for the portal, and its line is on screen already.
  ASSERT_TRUE(
      WaitFor([&] { return LogText().find("esecuzione chiamata webservice ...") != std::string::npos; }));
  EXPECT_EQ(window->State(), RunState::Running);
  EXPECT_EQ(LogText().find(kSuccesso), std::string::npos);
  // The delivery's progress: file 1 of 1, named.
  EXPECT_TRUE(WaitFor([&] {
    // Only the prefix is checked, since the text ends with the name of the file being sent.
    return Find<QProgressBar>("pbProgress")->text().startsWith("invio file 1 di 1: ");
  })) << Find<QProgressBar>("pbProgress")->text().toStdString();
  ASSERT_TRUE(WaitState(RunState::Finished));
  timer.stop();
  // At 10 ms per tick, a call held for 1200 ms gives about 120 ticks; 50 leaves room for a slow
  // machine and still fails if the loop was blocked for the call.
  EXPECT_GE(ticks, 50) << "the window's thread was blocked during the call";
  EXPECT_NE(LogText().find(kSuccesso), std::string::npos) << LogText();
  EXPECT_EQ(sim.StoredNames().size(), 1u);
  // A delivered input file is no longer at its source path.
  EXPECT_FALSE(std::filesystem::exists(Input()));

  // "OK": back to the settings with the values the run used.
  Click("btnOK");
  EXPECT_EQ(window->State(), RunState::Idle);
  // After OK the fields show the values the run used: the input path, the save folder and the
  // configured user name.
  EXPECT_EQ(Find<QLineEdit>("edNomeFile")->text().toStdString(), Input());
  EXPECT_EQ(Find<QLineEdit>("edPathSalva")->text().toStdString(), tmp.str("save", true));
  EXPECT_EQ(Find<QLineEdit>("edUsername")->text().toStdString(), "demo");

  // And again.
  WriteInput(3);
  Click("btnElabora");
  ASSERT_TRUE(WaitState(RunState::Finished));
  EXPECT_EQ(sim.StoredNames().size(), 2u);
  // Two finished runs still leave an interactive session with exit code 0.
  EXPECT_EQ(window->ExitCode(), 0) << "an interactive session ends with 0";
}

// Closing while a run works asks whether to stop it: Cancel keeps the run
// going, OK stops it, waits for its end and closes. Once the run has ended,
// the usual question.
TEST_F(MainWindowTest, CloseDuringARunAsksToStopItAndClosesOnceItEnded) {
  // The portal holds each call for 60 s, far past the test's waits, so the run stays inside its
  // first call until it is stopped.
  PortalSim sim({"--delay-ms", "60000"}, false);
  WriteLines(60);
  // With a 1 KB segment cap the 60 lines are queued as 4 files.
  Open({"/ini=" + WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1")});
  // Answers the message boxes in the order they appear: Cancel to the first, OK to the second.
  BoxAnswerer boxes({"btnCancel", "btnOK"});
  Click("btnElabora");
  // Waits until the first call is under way, so the close request lands in the middle of a call.
  ASSERT_TRUE(WaitFor([&] { return LogText().find(kChiamata) != std::string::npos; }));
  // close() returns false when the close was refused.
  EXPECT_FALSE(window->close()) << "Cancel keeps the run";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->State(), RunState::Running);
  EXPECT_TRUE(window->RunBusy());
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text, "È in corso una trasmissione.\nInterromperla e uscire da TESSAR ?");
  EXPECT_EQ(boxes.seen()[0].title, "TESSAR");
  EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
  // Cancel is the default button, so pressing Enter keeps the run going.
  EXPECT_EQ(boxes.seen()[0].defaultButton, "btnCancel");

  // This close returns only after the run has ended, so on the next lines the state, the busy flag
  // and the log are already final.
  EXPECT_TRUE(window->close()) << "OK stops the run and closes";
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(boxes.seen().size(), 2u);
  EXPECT_FALSE(window->RunBusy());
  EXPECT_EQ(window->State(), RunState::Finished);
  EXPECT_NE(LogText().find(kInterrotta), std::string::npos) << LogText();
  EXPECT_TRUE(sim.StoredNames().empty());
  // No file was accepted, so all four queued files are left for a later run.
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 4u) << "the files not accepted wait for the next run";
  // A run stopped by the operator still ends an interactive session with 0.
  EXPECT_EQ(window->ExitCode(), 0);
}

TEST_F(MainWindowTest, CloseAfterTheRunAsksTheUsualQuestion) {
  PortalSim sim;
  WriteInput();
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});
  BoxAnswerer boxes({"btnCancel", "btnOK"});
  Click("btnElabora");
  ASSERT_TRUE(WaitState(RunState::Finished));
  // Once the run has ended the question is the plain exit question, with OK as its default.
  EXPECT_FALSE(window->close()) << "Cancel keeps the window";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->close());
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[0].text, "Uscire da TESSAR ?");
  EXPECT_EQ(boxes.seen()[0].defaultButton, "btnOK");
}

// "INTERROMPI" while the portal holds a call: the call is abandoned after its
// grace, the run ends as after any run, and what was not accepted stays queued.
TEST_F(MainWindowTest, StopButtonEndsARunHeldByAStalledCall) {
  PortalSim sim({"--delay-ms", "60000"}, false);
  WriteLines(60);
  Open({"/ini=" + WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1")});
  BoxAnswerer boxes;
  auto* stop = Find<QPushButton>("btnInterrompi");
  ASSERT_NE(stop, nullptr);
  auto* ok = Find<QPushButton>("btnOK");
  // The stop button is hidden between runs and only shown while one is going.
  EXPECT_TRUE(stop->isHidden()) << "not between runs";
  Click("btnElabora");
  ASSERT_TRUE(WaitFor([&] { return LogText().find(kChiamata) != std::string::npos; }));
  // Saved so the test can check that hiding the stop button later does not move the OK button.
  const QRect okWhileRunning = ok->geometry();
  EXPECT_TRUE(stop->isVisible());
  EXPECT_TRUE(stop->isEnabled());
  EXPECT_EQ(stop->text().toStdString(), "INTERROMPI");

  Click("btnInterrompi");
  // The 30 s limit is half the portal's 60 s hold, so finishing within it shows the call was
  // abandoned rather than answered.
  ASSERT_TRUE(WaitState(RunState::Finished, 30000)) << "the run must not wait for the portal's answer";
  EXPECT_TRUE(stop->isHidden());
  EXPECT_EQ(ok->geometry(), okWhileRunning) << "the button panel stays as it was";
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_NE(LogText().find(kInterrotta), std::string::npos) << LogText();
  // A stop ends the run with neither an error line in the log nor a message box.
  EXPECT_EQ(LogText().find("ERRORE"), std::string::npos) << "a stop is not an error";
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_TRUE(sim.StoredNames().empty());
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 4u);
  // Nothing was accepted, so nothing reached the backup folder.
  EXPECT_TRUE(ListDir(tmp.path() / "save/backup").empty());
  auto* bar = Find<QProgressBar>("pbProgress");
  // The bar reports 0 of the 4 queued files accepted.
  EXPECT_EQ(bar->text().toStdString(), "file inviati: 0 di 4  0%");

  // The next run starts afresh: the stop is not carried over.
  Click("btnOK");
  // A simulator with no delay; pointing the URL edit at it lets the next run send all four files
  // the stopped run left queued.
  PortalSim quick;
  Find<QLineEdit>("edURL")->setText(QString::fromStdString(UrlOf(quick)));
  Click("btnElabora");
  ASSERT_TRUE(WaitState(RunState::Finished));
  EXPECT_EQ(quick.StoredNames().size(), 4u) << LogText();
  // The earlier run's interrupted line is absent, so the log starts afresh for each run.
  EXPECT_EQ(LogText().find(kInterrotta), std::string::npos);
}

// The bar at a run's end tells how far the run came, in the core's words:
// the files accepted of those queued after an error, nothing at all after
// settings that stopped the run.
TEST_F(MainWindowTest, ProgressBarShowsHowFarTheRunCame) {
  // Each case gives the simulator options, a replacement for the user-name line (an empty one
  // keeps it), and the bar's expected text and value in thousandths of its range.
  const struct {
    const char* what;
    std::vector<std::string> simOptions;
    std::string parameters;
    std::string text;
    int value;
  } cases[] = {
      {"refused at the second file", {"--refuse-call", "2"}, "", "file inviati: 1 di 4  25%", 250},
      {"invalid settings", {}, "username=\r\n", "nessuna operazione eseguita  0%", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PortalSim sim(c.simOptions, false);
    WriteLines(60);
    std::string ini = WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1");
    if (!c.parameters.empty()) {
      std::string text = ReadFile(ini);
      // "username=demo\r\n" is 15 characters, so the whole line, terminator included, is replaced;
      // "username=\r\n" leaves the user name empty and the run stops before sending anything.
      text.replace(text.find("username=demo\r\n"), 15, c.parameters);
      ini = tmp.write("tessar.ini", text);
    }
    BoxAnswerer boxes;
    Open({"/ini=" + ini});
    Click("btnElabora");
    ASSERT_TRUE(WaitState(RunState::Finished));
    auto* bar = Find<QProgressBar>("pbProgress");
    EXPECT_EQ(bar->text().toStdString(), c.text) << LogText();
    // Scales the bar's value to thousandths of its maximum: 1 of 4 gives 1 * 1000 / 4 = 250.
    // std::max keeps a maximum of 0 from dividing by zero.
    EXPECT_EQ(bar->value() * 1000 / std::max(bar->maximum(), 1), c.value);
    TearDown();
    // Empties the save folder so the next case starts with nothing queued by this one.
    std::filesystem::remove_all(tmp.path() / "save");
    std::filesystem::create_directories(tmp.path() / "save");
  }
}

TEST_F(MainWindowTest, TerminationRequestStopsBetweenFilesAndClosesWithoutQuestion) {
  PortalSim sim({"--delay-ms", "400"});
  std::string text;
  // The same lines as WriteLines writes; 40 of about 60 bytes make 3 queue files of 1 KB.
  for (int i = 0; i < 40; ++i)
    text += "0001 1 20240115 0800 000123456789 ingresso reparto A riga " + std::to_string(i) + "\r\n";
  tmp.write("in/timbrature.txt", text);
  Open({"/ini=" + WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1")});
  BoxAnswerer boxes;
  Click("btnElabora");
  ASSERT_TRUE(
      WaitFor([&] { return LogText().find("esecuzione chiamata webservice ...") != std::string::npos; }));
  RequestTermination();  // as SIGTERM does
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
  // Clears the request once the window has closed, so it does not carry into the windows opened
  // after it.
  ClearTerminationRequest();
  EXPECT_TRUE(boxes.seen().empty());
  // The request arrives during the first call, each call takes 400 ms, and fewer than the 3 files
  // are stored: the run stopped between files instead of sending them all.
  EXPECT_LT(sim.StoredNames().size(), 3u);
  EXPECT_FALSE(ListDir(tmp.path() / "save/queue").empty()) << "the files not sent wait for the next run";
  EXPECT_EQ(window->ExitCode(), 0);
}

TEST_F(MainWindowTest, UnattendedWindowClosesAfterTheTimerWithTheOutcome) {
  // An unattended run that is accepted exits with 1, and one refused at the first call exits with
  // 2; both differ from the 0 of interactive sessions.
  const struct {
    std::vector<std::string> simOptions;
    int exitCode;
  } cases[] = {{{}, 1}, {{"--refuse-call", "1"}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exitCode);
    PortalSim sim(c.simOptions);
    WriteInput();
    BoxAnswerer boxes;
    // With /batch the run starts by itself, and the window then closes on its own without asking
    // anything.
    Open({"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim))});
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->ExitCode(), c.exitCode);
    EXPECT_TRUE(boxes.seen().empty()) << "no question in unattended mode";
    TearDown();
  }
}

TEST_F(MainWindowTest, UnattendedRunWithALongLogClosesOnceEveryLineIsShown) {
  // Every line is too short for the conversion: one log line each.
  std::string lines;
  // 30000 one-character lines, each too short for the conversion positions set below.
  for (int i = 0; i < 30000; ++i) lines += "x\r\n";
  tmp.write("in/timbrature.txt", lines);
  const std::string conversion =
      "enabled=1\r\nbadge-pos=1\r\nbadge-len=8\r\ndate-year-pos=10\r\ndate-month-pos=12\r\ndate-day-pos="
      "14\r\n"
      "time-hour-pos=16\r\ntime-min-pos=18\r\ndirection-pos=20\r\n";
  Open({"/batch", "/nowait", "/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN", {}, {}, conversion)});
  // The 60 s timeout allows for 30000 log lines to be added before the window closes.
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 60000));
  // At least 30000 blocks shows that no line was dropped before the window closed.
  EXPECT_GE(Find<QPlainTextEdit>("log")->blockCount(), 30000);
  EXPECT_EQ(window->ExitCode(), 0);
}

TEST_F(MainWindowTest, EnvironmentLabel) {
  const struct {
    std::vector<std::string> args;
    bool visible;
    const char* text;
  } cases[] = {{{}, false, nullptr}, {{"/env=prova"}, true, "   prova   "}};
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back("/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN"));
    Open(args);
    auto* label = Find<QLabel>("lbAmbiente");
    EXPECT_EQ(label->isVisible(), c.visible);
    if (c.text) {
      EXPECT_EQ(label->text().toStdString(), c.text);
    }
    TearDown();
  }
}

TEST_F(MainWindowTest, WidgetsCarryTheirLengthsHintsAndBuiltInTexts) {
  // A configuration holding only the program section, so every edit shows its built-in default.
  Open({"/ini=" + tmp.write("empty.ini", std::string("[programma]\r\nnome=TESSAR\r\nversione=") +
                                             version::FileVersion + "\r\n")});
  // 32767 is QLineEdit's default maxLength, meaning the window sets no limit on that edit; a null
  // text means the default is not checked.
  const struct {
    const char* name;
    int maxLength;
    const char* hint;
    const char* text;
  } cases[] = {
      {"edURL", 32767, "[http://]host[:port]/webapp[/][servlet[/]]]", "localhost:8080/WOLDERAN"},
      {"edUsername", 20, "", ""},
      {"edAmbiente", 10, "codice ambiente Corvalistra", "000001"},
      {"edProcedura", 3, "codice della procedura (webapp) a cui si vuole inviare il file", "KPX"},
      {"edTracciato", 10, "codice tracciato nella tabella specifica della procedura selezionata",
       "0000000000"},
      {"edImpianto", 6,
       "codice impianto da assumere per default se non estratto dal tracciato delle transazioni", "01"},
      {"edPostazione", 100, "descrizione della postazione di scarico (es: nome del cliente o della filiale)",
       nullptr},
      {"edNomeFile", 100, "nome del file da trasmettere", nullptr},
      {"edPathSalva", 100, "percorso in cui sarà salvato il file trasmesso", nullptr},
      {"edProxyAddress", 32767, "", "localhost"},
      {"edProxyPort", 32767, "", "8080"},
      {"edMaxSegmentSize", 10, "", "1024"},
      {"edConvBadgeLun", 2, "max 15", "0"},
      {"edConvCausLun", 2, "max 2", "0"},
      {"edConvTermLun", 2, "max 5", "0"},
      {"edConvSensoE", 1, "", "E"},
      {"edConvMensaSeq", 32767, "", "M"},
  };
  for (const auto& c : cases) {
    auto* e = Find<QLineEdit>(c.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->maxLength(), c.maxLength) << c.name;
    EXPECT_EQ(e->toolTip().toStdString(), c.hint) << c.name;
    if (c.text) {
      EXPECT_EQ(e->text().toStdString(), c.text) << c.name;
    }
  }
  EXPECT_EQ(Find<QLineEdit>("edPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLineEdit>("edProxyPassword")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Find<QPushButton>("btnElabora")->font().bold());
  EXPECT_EQ(window->windowTitle().toStdString(), dm->Title);
  EXPECT_FALSE(window->windowIcon().pixmap(32).isNull()) << "the program icon is built in";

  // Tab order of the parameters tab.
  std::vector<std::string> order;
  // Walks the focus chain from edURL, keeping only the widgets Tab can reach, until 13 names are
  // collected.
  QWidget* w = Find<QLineEdit>("edURL");
  while (order.size() < 13) {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w->objectName().toStdString());
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"edURL", "edUsername", "edPassword", "edAmbiente", "edProcedura",
                                             "edTracciato", "edImpianto", "edPostazione", "edNomeFile",
                                             "btnSfoglia1", "edPathSalva", "btnSfoglia2", "btnElabora"}));
}

// The edits' lengths hold typing only: values from the configuration file
// that are longer are shown, sent, looked for and stored whole, in either mode.
TEST_F(MainWindowTest, LoadedValuesLongerThanTheTypingLimitsStayWhole) {
  const std::string folder = tmp.str("in", true);
  const std::string fileName = "timbrature.txt";
  // Leaves room for at least one padding character: folder, padding, "/" and the 14-character name
  // then add up to exactly 137, past edNomeFile's typing limit of 100.
  ASSERT_LT(folder.size() + fileName.size() + 2, 137u);
  const std::string input =
      folder + std::string(137 - folder.size() - fileName.size() - 1, 'c') + "/" + fileName;
  ASSERT_EQ(input.size(), 137u);
  // 28 characters, past edUsername's limit of 20.
  const std::string user = "utente.con.un.nome.lungo.28c";
  ASSERT_EQ(user.size(), 28u);
  std::string location = "Filiale di Borgo San Lorenzo, magazzino centrale, ";
  while (location.size() < 130) location += 'x';
  ASSERT_EQ(location.size(), 130u);

  for (const bool unattended : {false, true}) {
    SCOPED_TRACE(unattended ? "unattended" : "interactive");
    PortalSim sim;
    // The padded folder has to exist before the input file can be written into it.
    std::filesystem::create_directories(std::filesystem::path(input).parent_path());
    WriteFile(input, "0001 1 20240115 0800 000123456789 ingresso\r\n");
    const std::string ini = tmp.write(
        "tessar.ini", std::string("[programma]\r\nnome=TESSAR\r\nversione=") + version::FileVersion +
                          "\r\n[parameters]\r\nurl=" + UrlOf(sim) + "\r\nusername=" + user +
                          "\r\nLOCATION=" + location + "\r\nbackup_path=" + tmp.str("save", true) +
                          "\r\nfilename=" + input + "\r\n");
    if (unattended) {
      Open({"/batch", "/nowait", "/ini=" + ini});
      ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
      EXPECT_EQ(window->ExitCode(), OutcomeAccepted);
    } else {
      Open({"/ini=" + ini});
      EXPECT_EQ(Find<QLineEdit>("edNomeFile")->text().toStdString(), input);
      EXPECT_EQ(Find<QLineEdit>("edUsername")->text().toStdString(), user);
      EXPECT_EQ(Find<QLineEdit>("edPostazione")->text().toStdString(), location);
      Click("btnElabora");
      ASSERT_TRUE(WaitState(RunState::Finished));
    }
    EXPECT_EQ(sim.StoredNames().size(), 1u) << LogText();
    // Request(1) is the first call's request: both long values reached the portal without being
    // cut.
    EXPECT_NE(sim.Request(1).find("<m_UserName>" + user + "</m_UserName>"), std::string::npos);
    EXPECT_NE(sim.Request(1).find("<postazione>" + location + "</postazione>"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(input)) << "found and moved to backup-orig";
    // The settings written back keep all three long lines whole.
    const std::string stored = ReadFile(ini);
    for (const std::string& line :
         {"filename=" + input + "\r\n", "username=" + user + "\r\n", "LOCATION=" + location + "\r\n"}) {
      EXPECT_NE(stored.find(line), std::string::npos) << line << stored;
    }
    if (!unattended) {
      Click("btnOK");
      // After OK the edit still holds the whole 28-character name.
      EXPECT_EQ(Find<QLineEdit>("edUsername")->text().toStdString(), user);
    }
    TearDown();
  }
}

// Typing stays within each edit's limit; a longer loaded text may be
// shortened but not lengthened.
TEST_F(MainWindowTest, TypingStaysWithinTheEditsLimits) {
  const std::string location(130, 'p');
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN", "LOCATION=" + location + "\r\n")});
  auto* edPostazione = Find<QLineEdit>("edPostazione");
  ASSERT_EQ(edPostazione->text().toStdString(), location);
  // end(false) moves the cursor to the end without selecting, so typed characters would be
  // appended.
  edPostazione->end(false);
  QTest::keyClicks(edPostazione, "vv");
  EXPECT_EQ(edPostazione->text().toStdString(), location) << "no longer than loaded";
  // After one backspace the text is 129 characters long, and typing two more is refused: the limit
  // is now 129.
  QTest::keyClick(edPostazione, Qt::Key_Backspace);
  QTest::keyClicks(edPostazione, "vv");
  EXPECT_EQ(edPostazione->text().toStdString(), std::string(129, 'p')) << "no longer than it was";

  const struct {
    const char* name;
    int limit;
  } cases[] = {{"edUsername", 20},
               {"edPostazione", 100},
               {"edNomeFile", 100},
               {"edPathSalva", 100},
               {"edProcedura", 3}};
  for (const auto& c : cases) {
    auto* e = Find<QLineEdit>(c.name);
    // Selecting all makes the typed text replace the value; 5 characters over the limit are typed,
    // and only the limit is kept.
    e->selectAll();
    QTest::keyClicks(e, QString(c.limit + 5, QLatin1Char('t')));
    EXPECT_EQ(e->text().toStdString(), std::string(static_cast<std::size_t>(c.limit), 't')) << c.name;
  }
}

TEST_F(MainWindowTest, ConversionTabIsDrivenByItsModel) {
  std::string opened;
  // Records the path the window asks to open instead of opening it.
  context.openFile = [&](const std::string& path) { opened = path; };
  tmp.write("in/timbrature.txt", "12345678 240115081230E0112\r\nshort\r\n");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  Tabs()->setCurrentWidget(Find<QWidget>("ts_conversione"));
  auto edit = [&](const char* name) { return Find<QLineEdit>(name); };
  EXPECT_FALSE(edit("edConvBadgePos")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnConvTest")->isEnabled());

  // The click lands near the box's top-left corner.
  QTest::mouseClick(Find<QCheckBox>("cbConv"), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(edit("edConvBadgePos")->isEnabled());
  // The test button stays off while every position is 0.
  EXPECT_FALSE(Find<QPushButton>("btnConvTest")->isEnabled()) << "all positions 0";

  // Column layout for the sample line: badge 1-8, year 10, month 12, day 14, hour 16, minute 18,
  // direction 20, reason 21-22, terminal 23-25.
  const std::pair<const char*, const char*> example[] = {
      {"edConvBadgePos", "1"},  {"edConvBadgeLun", "8"}, {"edConvAnnoPos", "10"}, {"edConvMesePos", "12"},
      {"edConvGiorPos", "14"},  {"edConvOrePos", "16"},  {"edConvMinPos", "18"},  {"edConvSensoPos", "20"},
      {"edConvMensaPos", "20"}, {"edConvCausPos", "21"}, {"edConvCausLun", "2"},  {"edConvTermPos", "23"},
      {"edConvTermLun", "3"}};
  for (const auto& [name, value] : example) {
    edit(name)->selectAll();
    QTest::keyClicks(edit(name), value);
  }
  // One digit per column, ending at column 25, the last terminal column.
  EXPECT_EQ(Find<QLabel>("lbConvTestHeader")->text().toStdString(), "1234567890123456789012345");
  // Traced from the positions: 8 B for the badge, column 9 mapped to no field and shown as #, then
  // yy, mm, dd, hh, nn, S at 20, CC at 21-22 and TTT at 23-25.
  EXPECT_EQ(Find<QLabel>("lbConvTestPre")->text().toStdString(), "BBBBBBBB#yymmddhhnnSCCTTT");
  EXPECT_EQ(Find<QLabel>("lbConvTestPost")->text().toStdString(),
            "01 0000000BBBBBBBB dd/mm/yy hh:nn S 00TTT CC Q");
  ASSERT_TRUE(Find<QPushButton>("btnConvTest")->isEnabled());

  Click("btnConvTest");
  ASSERT_FALSE(opened.empty());
  // rfind with position 0 only matches at the start, so this checks that the result file lies
  // under the work folder.
  EXPECT_EQ(opened.rfind(dm->WorkFolder, 0), 0u) << opened;
  const std::string result = ReadFile(opened);
  // One output line for each of the two source lines.
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 2);
  // The short line comes out as 25 question marks, one for each column the layout covers.
  EXPECT_NE(result.find(std::string(25, '?')), std::string::npos) << "the short line";
  EXPECT_TRUE(std::filesystem::exists(Input())) << "the test leaves the source where it is";

  // Zeroing the reason position zeroes its length: the pair stays valid.
  edit("edConvCausPos")->selectAll();
  QTest::keyClicks(edit("edConvCausPos"), "0");
  EXPECT_EQ(edit("edConvCausLun")->text().toStdString(), "0");
  EXPECT_TRUE(Find<QPushButton>("btnConvTest")->isEnabled());
}

TEST_F(MainWindowTest, LanguageFileChangesTheWindowsTexts) {
  // Only the listed keys are replaced. A SubLabel key sets the label attached to an edit, and the
  // message template has a %s where the program name goes.
  tmp.write("lng/Italiano.ini",
            "[fMain]\r\nbtnElabora.Caption=INVIA\r\nedURL.SubLabel.Caption=Indirizzo portale\r\n"
            "edURL.Hint=indirizzo del portale\r\nts_sistema.Caption=Rete\r\nacUscita.Caption=Esci\r\n"
            "gbProxy.Caption=Proxy\r\ncbConv.Caption=Converti\r\n"
            "[messages]\r\nf_padre.msg02=Chiudere %s ?\r\n");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  EXPECT_EQ(Find<QPushButton>("btnElabora")->text().toStdString(), "INVIA");
  auto* url = Find<QLineEdit>("edURL");
  EXPECT_EQ(url->toolTip().toStdString(), "indirizzo del portale");
  const auto labels = Find<QWidget>("ts_parametri")->findChildren<QLabel*>("SubLabel");
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text().toStdString(), "Indirizzo portale");
  // The label's buddy is the edit, which is how the key under edURL reaches that label.
  EXPECT_EQ(labels.front()->buddy(), url);
  EXPECT_EQ(Tabs()->tabText(Tabs()->indexOf(Find<QWidget>("ts_sistema"))).toStdString(), "Rete");
  EXPECT_EQ(Action("acUscita")->text().toStdString(), "Esci");
  EXPECT_EQ(Find<QGroupBox>("gbProxy")->title().toStdString(), "Proxy");
  EXPECT_EQ(Find<QCheckBox>("cbConv")->text().toStdString(), "Converti");

  BoxAnswerer boxes({"btnCancel"});
  EXPECT_FALSE(window->close());
  ASSERT_EQ(boxes.seen().size(), 1u);
  // The %s of the template is filled with the program name.
  EXPECT_EQ(boxes.seen()[0].text, "Chiudere TESSAR ?");
}

TEST_F(MainWindowTest, CaptureModeRecordsTheWindowsTexts) {
  // The second argument turns on capture, which records the window's texts in the language file.
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")}, true);
  // Destroying the window and closing dm ensure the captured texts are in the file before it is
  // read.
  window.reset();
  dm->Close();
  const std::string file = ReadFile(tmp.path() / "lng/Italiano.ini");
  for (const char* line :
       {"[fMain]", "Caption=", "btnElabora.Caption=TRASMISSIONE", "edURL.SubLabel.Caption=URL",
        "edURL.Hint=[http://]host[:port]/webapp[/][servlet[/]]]", "ts_parametri.Caption=Parametri",
        "acLingua.Caption=Lingua", "mnFile.Caption=File", "gbProxy.Caption=\" server proxy \"",
        "lbConvEntry.Caption=ENTRATA",
        "btnConvSave.Hint=Salva la configurazione limitatamente "
        "ai parametri  di conversione",
        "f_padre.msg02=Uscire da %s ?", "gui.msg02=Annulla", "TESSARfmMain.msg21="})
    EXPECT_NE(file.find(line), std::string::npos) << line;
  // A sub-label is keyed under its edit's name only, never as a line of its own starting with
  // SubLabel.
  EXPECT_EQ(file.find("SubLabel.Caption=URL\r\nSubLabel"), std::string::npos);
  EXPECT_EQ(file.find("\r\nSubLabel."), std::string::npos) << "a label is keyed under its edit only";
}

TEST_F(MainWindowTest, LayoutIsSavedInTheNormalStateAndPulledBackOnScreen) {
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  Open({"/ini=" + ini});
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string keyPath = dm->LayoutKeyPath();
  // Reads one saved layout value from the test's user store, under the window's key path.
  auto stored = [&](const char* name) {
    UserStore r(tmp.str("registry"));
    r.OpenKey(keyPath, false);
    return r.ReadString("layout", name, "");
  };
  // First start: centred at the designed size.
  EXPECT_EQ(window->size(), QSize(709, 497));
  // Centred on the work area: on a 1920x1080 area at 0,0 that gives ((1920-709)/2, (1080-497)/2) =
  // (605, 291), with integer division dropping the halves.
  EXPECT_EQ(window->pos(), QPoint(work.x() + (work.width() - 709) / 2, work.y() + (work.height() - 497) / 2));

  window->move(work.x() + 30, work.y() + 40);
  // Destroying the window saves its position and size.
  window.reset();
  EXPECT_EQ(stored("fMain.Left"), std::to_string(work.x() + 30));
  EXPECT_EQ(stored("fMain.Top"), std::to_string(work.y() + 40));
  EXPECT_EQ(stored("fMain.Width"), "709");

  // A new window with the same dm and context reopens where the last one was saved.
  window = std::make_unique<MainWindow>(*dm, context);
  window->show();
  ASSERT_TRUE(WaitFor([&] { return window->Activated(); }));
  EXPECT_EQ(window->pos(), QPoint(work.x() + 30, work.y() + 40));

  // Maximised: nothing saved, the earlier values stay.
  window->showMaximized();
  ASSERT_TRUE(WaitFor([&] { return window->isMaximized(); }));
  window.reset();
  EXPECT_EQ(stored("fMain.Left"), std::to_string(work.x() + 30));

  {
    UserStore r(tmp.str("registry"));
    r.OpenKey(keyPath, true);
    // Stores a position 200 px left of and 50 px above the work area; the next window is pulled
    // back to the area's top-left corner.
    r.WriteInteger("layout", "fMain.Left", work.x() - 200);
    r.WriteInteger("layout", "fMain.Top", work.y() - 50);
  }
  window = std::make_unique<MainWindow>(*dm, context);
  window->show();
  ASSERT_TRUE(WaitFor([&] { return window->Activated(); }));
  EXPECT_EQ(window->pos(), work.topLeft());
}

}  // namespace
}  // namespace tessar::testing
