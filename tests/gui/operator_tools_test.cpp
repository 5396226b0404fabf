// The operator's tools of the main window: the "Coda" tab and the
// connection test of the "Sistema" tab, on real widgets, real queue files
// and the portal simulator.
#include <sys/time.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/queue/last_run.h"
#include "gui/connection_test_dialog.h"
#include "support/silent_listener.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

using Clock = std::chrono::system_clock;

// Sets both the access and modification times of path to when, truncated to whole seconds, and
// fails the test if utimes fails; the queue tab's age column reads these times.
void SetModified(const std::string& path, Clock::time_point when) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  // utimes takes the access time first and the modification time second.
  const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// What the connection dialog showed, taken from inside its own event loop.
struct DialogSeen {
  // appeared is set on the first tick that finds the dialog; the other fields are copied just
  // before it is closed.
  bool appeared = false;
  bool finished = false;
  bool passed = false;
  QString title, lines, outcome;
};

class OperatorToolsTest : public WindowTest {
 protected:
  QTabWidget* Tabs() const { return Find<QTabWidget>("tsc"); }
  bool TabVisible(const char* page) const {
    return Tabs()->isTabVisible(Tabs()->indexOf(Find<QWidget>(page)));
  }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  // For any state other than Running, this also waits until RunBusy clears, so a test does not go
  // on while the run's work is still finishing after the state changed.
  bool WaitState(RunState s) {
    return WaitFor([&] { return window->State() == s && !(s != RunState::Running && window->RunBusy()); });
  }
  // The first column of each top-level row, in the order the list shows them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> names;
    auto* list = Find<QTreeWidget>("lvCoda");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      names.push_back(list->topLevelItem(i)->text(0).toStdString());
    return names;
  }
  std::string Text(const char* label) const { return Find<QLabel>(label)->text().toStdString(); }

  // Writes the file into save/queue and backdates its modification time by age, so the tab's age
  // column can be predicted.
  std::string Queue(const std::string& name, const std::string& bytes, Clock::duration age) {
    const std::string path = tmp.write("save/queue/" + name, bytes);
    SetModified(path, Clock::now() - age);
    return path;
  }

  // Presses "Verifica connessione" and watches the dialog from its own loop;
  // inspect runs once the test ended (or, with closeEarly, once a line is
  // shown) and the dialog is then closed with its button.
  DialogSeen RunConnectionDialog(bool closeEarly = false,
                                 const std::function<void(gui::ConnectionTestDialog&)>& inspect = {}) {
    DialogSeen seen;
    QTimer poll;
    poll.setInterval(10);
    // Once the 40 s deadline passes, the dialog is recorded and closed even if it is not ready, so
    // Click returns and the assertions fail instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<gui::ConnectionTestDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      seen.appeared = true;
      // With closeEarly the dialog is ready as soon as any line is shown; otherwise only when the
      // test has finished.
      const bool ready = closeEarly ? !d->Lines().isEmpty() : d->Finished();
      if (!ready && std::chrono::steady_clock::now() < deadline) return;
      // The timer is stopped before inspect runs, because inspect may wait in nested event loops
      // where further ticks would enter this handler again.
      poll.stop();
      seen.finished = d->Finished();
      seen.passed = d->Passed();
      seen.title = d->windowTitle();
      seen.lines = d->Lines();
      seen.outcome = d->findChild<QLabel*>("lbEsito")->text();
      if (inspect) inspect(*d);
      d->findChild<QPushButton*>("btnChiudi")->click();
    });
    // The timer is started before the click, since the click blocks in the dialog's modal loop.
    poll.start();
    Tabs()->setCurrentWidget(Find<QWidget>("ts_sistema"));
    Click("btnVerificaConnessione");  // returns when the dialog is closed
    return seen;
  }
};

TEST_F(OperatorToolsTest, QueueTabListsWarnsStartsARunAndRefreshesAfterIt) {
  PortalSim sim;
  WriteInput();
  // stale-queue-hours=24 is the threshold that the warning quotes.
  Open({"/ini=" + WriteConfiguration(UrlOf(sim), {}, "stale-queue-hours=24")});
  EXPECT_TRUE(TabVisible("ts_coda"));

  // Files put in the queue while the window is open are seen when the tab is shown.
  Queue("20240102080000000!00001!TESSAR", "0002 1 20240102 0800\r\n", std::chrono::minutes(90));
  Queue("20240101080000000!00001!TESSAR", std::string(3000, 'x') + "\r\nriga 2\r\nriga 3",
        std::chrono::hours(50));
  // A name that is not a queue file's is left out of the list.
  tmp.write("save/queue/note.txt", "not a queue file");
  Tabs()->setCurrentWidget(Find<QWidget>("ts_coda"));
  // The 50-hour-old file sorts first by name.
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"20240101080000000!00001!TESSAR", "20240102080000000!00001!TESSAR"}));
  auto* list = Find<QTreeWidget>("lvCoda");
  EXPECT_EQ(list->headerItem()->text(3).toStdString(), "In coda da");
  EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "3 KB");
  EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "3");
  EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), "2 g 2 h");
  EXPECT_EQ(list->topLevelItem(1)->text(3).toStdString(), "1 h 30 min");
  EXPECT_EQ(Text("lbCodaRiepilogo"), "2 file in attesa di trasmissione, 3 KB in tutto.");
  EXPECT_TRUE(Find<QLabel>("lbCodaAvviso")->isVisible());
  EXPECT_NE(Text("lbCodaAvviso").find("20240101080000000!00001!TESSAR"), std::string::npos);
  EXPECT_NE(Text("lbCodaAvviso").find("(soglia 24 ore)"), std::string::npos) << Text("lbCodaAvviso");
  EXPECT_EQ(Text("lbUltimaOra"), "Nessuna trasmissione registrata nel percorso di salvataggio.");

  // Its button runs a transmission as "TRASMISSIONE" does; the tab hides meanwhile.
  Click("btnCodaTrasmetti");
  ASSERT_TRUE(WaitState(RunState::Finished));
  EXPECT_FALSE(TabVisible("ts_coda"));
  // The count covers the two files that were waiting plus the one made from WriteInput.
  EXPECT_EQ(sim.StoredNames().size(), 3u) << "the two waiting files and the new one";
  // Refreshed after the run, before it is shown again.
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Text("lbCodaRiepilogo"), "Nessun file in attesa di trasmissione.");
  EXPECT_FALSE(Find<QLabel>("lbCodaAvviso")->isVisibleTo(Find<QWidget>("ts_coda")));
  // rfind with position 0 checks that the text starts with the given result.
  EXPECT_EQ(Text("lbUltimoEsito").rfind("file accettati (codice 1): inviati 3 file", 0), 0u)
      << Text("lbUltimoEsito");
  EXPECT_EQ(Text("lbUltimoErrore"), "nessuno");
  // A recorded time shows as a text with a colon, in place of the "none recorded" sentence.
  EXPECT_NE(Text("lbUltimaOra").find(':'), std::string::npos) << Text("lbUltimaOra");

  // OK returns the window from its run view, and the queue tab shows again.
  Click("btnOK");
  EXPECT_TRUE(TabVisible("ts_coda"));
  EXPECT_TRUE(Find<QPushButton>("btnCodaTrasmetti")->isEnabled());
}

TEST_F(OperatorToolsTest, QueueTabShowsARefusalAndItsFile) {
  // The simulator is started with --refuse-call 1, and the run ends with a refusal that the queue
  // tab reports with its file still waiting.
  PortalSim sim({"--refuse-call", "1"});
  WriteInput();
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});
  Click("btnElabora");
  ASSERT_TRUE(WaitState(RunState::Finished));
  Click("btnOK");
  Tabs()->setCurrentWidget(Find<QWidget>("ts_coda"));
  EXPECT_EQ(Rows().size(), 1u) << "the refused file waits for the next run";
  EXPECT_EQ(Text("lbUltimoEsito").rfind("rifiuto o errore (codice 2)", 0), 0u) << Text("lbUltimoEsito");
  EXPECT_NE(Text("lbUltimoErrore"), "nessuno");
  EXPECT_FALSE(Text("lbUltimoErrore").empty());
}

TEST_F(OperatorToolsTest, ConnectionDialogShowsTheTimedStepsAsTyped) {
  PortalSim sim;
  // Nothing should be listening on this port, so a TCP connection to it is expected to fail.
  const int closedPort = FreeLoopbackPort();
  // The configuration names a dead port: the dialog takes the fields as typed.
  Open({"/ini=" + WriteConfiguration("127.0.0.1:" + std::to_string(closedPort) + "/WOLDERAN")});
  // Every line begins with a time in hh:mm:ss.mmm followed by two spaces.
  const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
  const struct {
    const char* name;
    std::string url;
    bool passed;
    std::string expected;
    const char* outcome;
  } cases[] = {
      {"reachable simulator", UrlOf(sim), true, "usws_fwbterminals_Run", "Tutte le verifiche sono riuscite."},
      {"closed port", "127.0.0.1:" + std::to_string(closedPort) + "/WOLDERAN", false,
       "connessione TCP a 127.0.0.1:" + std::to_string(closedPort) + " non riuscita",
       "Verifica non riuscita: vedere la riga segnata ERR."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Find<QLineEdit>("edURL")->setText(QString::fromStdString(c.url));
    const DialogSeen seen = RunConnectionDialog();
    ASSERT_TRUE(seen.appeared);
    ASSERT_TRUE(seen.finished) << seen.lines.toStdString();
    EXPECT_EQ(seen.passed, c.passed) << seen.lines.toStdString();
    EXPECT_EQ(seen.title.toStdString(), "Verifica connessione");
    EXPECT_EQ(seen.outcome.toStdString(), c.outcome);
    EXPECT_NE(seen.lines.toStdString().find(c.expected), std::string::npos) << seen.lines.toStdString();
    const QStringList lines = seen.lines.split(QChar('\n'));
    ASSERT_GE(lines.size(), 3);
    for (const QString& line : lines) EXPECT_TRUE(timed.match(line).hasMatch()) << line.toStdString();
    // A failed test marks exactly one line ERR, and a passed test marks none.
    EXPECT_EQ(lines.filter(QStringLiteral("  ERR  ")).size(), c.passed ? 0 : 1);
  }
  EXPECT_TRUE(sim.CallLines().empty()) << "the test calls no operation";
  EXPECT_TRUE(ListDir(tmp.path() / "save").empty()) << "nor does it touch the save folder";
}

TEST_F(OperatorToolsTest, ClosingTheDialogDuringTheTestStopsWaitingForIt) {
  // A server that takes the connection and never answers the GET.
  SilentListener listener;
  Open({"/ini=" + WriteConfiguration("127.0.0.1:" + std::to_string(listener.port()) + "/WOLDERAN")});

  // ticks counts timer firings on the window's thread; if that thread were blocked waiting for the
  // connection test, no ticks would be counted.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  auto* threads = window->findChild<gui::ConnectionTestThreads*>();
  ASSERT_NE(threads, nullptr);
  std::chrono::steady_clock::time_point shown;
  const DialogSeen seen = RunConnectionDialog(true, [&](gui::ConnectionTestDialog& d) {
    // The TCP connection is made; the GET waits for an answer that never comes.
    ASSERT_TRUE(WaitFor([&] { return d.Lines().contains(QStringLiteral("connessione TCP")); }, 10000));
    // The count is reset so that only the 400 ms wait counts: at 10 ms per tick that is about 40,
    // and at least 20 are required.
    ticks = 0;
    QTest::qWait(400);
    EXPECT_FALSE(d.Finished());
    // One test thread is still running, stuck on the unanswered GET.
    EXPECT_EQ(threads->Running(), 1);
    // Taken just before the dialog is closed, so closeTook measures only the closing.
    shown = std::chrono::steady_clock::now();
  });
  const auto closeTook = std::chrono::steady_clock::now() - shown;
  ASSERT_TRUE(seen.appeared);
  EXPECT_FALSE(seen.finished);
  EXPECT_EQ(seen.outcome.toStdString(), "Verifica in corso...");
  EXPECT_GE(ticks, 20) << "the window's thread waited for the test";
  EXPECT_LT(closeTook, std::chrono::seconds(1)) << "closing waited for the test";
  // The test sees the stop and ends long before its 30 s timeout.
  EXPECT_TRUE(WaitFor([&] { return threads->Running() == 0; }, 5000));
  // The listener is closed only after the abandoned test thread has ended.
  listener.Close();

  // A second test after the first was abandoned works as the first.
  PortalSim sim;
  Find<QLineEdit>("edURL")->setText(QString::fromStdString(UrlOf(sim)));
  EXPECT_TRUE(RunConnectionDialog().passed);
}

TEST_F(OperatorToolsTest, TextsComeFromTheLanguageFile) {
  // Keys under [fMain] set the captions of widgets by their object names; the keys under
  // [messages] give the queue tab's and the dialog's texts.
  tmp.write("lng/Italiano.ini",
            "[fMain]\r\nts_coda.Caption=Queue\r\nbtnVerificaConnessione.Caption=Test connection\r\n"
            "btnCodaTrasmetti.Caption=SEND\r\n"
            "[messages]\r\nstrumenti.coda04=Waiting for\r\nstrumenti.coda05=Nothing queued.\r\n"
            "strumenti.conn01=Connection test\r\nstrumenti.conn05=Close\r\n");
  // Port 9 is only there to give the dialog a URL; its outcome is not checked, only its title and
  // button text.
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  EXPECT_EQ(Tabs()->tabText(Tabs()->indexOf(Find<QWidget>("ts_coda"))).toStdString(), "Queue");
  EXPECT_EQ(Find<QPushButton>("btnVerificaConnessione")->text().toStdString(), "Test connection");
  EXPECT_EQ(Find<QPushButton>("btnCodaTrasmetti")->text().toStdString(), "SEND");
  Tabs()->setCurrentWidget(Find<QWidget>("ts_coda"));
  EXPECT_EQ(Find<QTreeWidget>("lvCoda")->headerItem()->text(3).toStdString(), "Waiting for");
  EXPECT_EQ(Text("lbCodaRiepilogo"), "Nothing queued.");
  QString closeText;
  const DialogSeen seen = RunConnectionDialog(false, [&](gui::ConnectionTestDialog& d) {
    closeText = d.findChild<QPushButton*>("btnChiudi")->text();
  });
  EXPECT_EQ(seen.title.toStdString(), "Connection test");
  EXPECT_EQ(closeText.toStdString(), "Close");
}

}  // namespace
}  // namespace tessar::testing
