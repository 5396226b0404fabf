// The queue actions of the "Coda" tab on real widgets, real queue files and
// the portal simulator: a refused file set aside so that the rest goes
// through, put back, shown as the portal receives it, a delivered file sent
// again; each action only once confirmed, none during a run.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <sstream>

#include "gui/queue_file_dialog.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

class QueueTabTest : public WindowTest {
 protected:
  QTabWidget* Tabs() const { return Find<QTabWidget>("tsc"); }
  void ShowQueueTab() { Tabs()->setCurrentWidget(Find<QWidget>("ts_coda")); }
  void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
  bool Enabled(const char* button) const { return Find<QPushButton>(button)->isEnabled(); }
  bool WaitState(RunState s) {
    return WaitFor([&] { return window->State() == s && !(s != RunState::Running && window->RunBusy()); });
  }
  // "TRASMISSIONE" of the queue tab, then "OK" and the queue tab again.
  void RunAndReturn() {
    Click("btnCodaTrasmetti");
    ASSERT_TRUE(WaitState(RunState::Finished));
    Click("btnOK");
    ShowQueueTab();
  }
  // name -> state, as the queue list shows them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    auto* list = Find<QTreeWidget>("lvCoda");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.push_back(list->topLevelItem(i)->text(0).toStdString() + " " +
                     list->topLevelItem(i)->text(4).toStdString());
    return rows;
  }
  // Clicks the row of list whose first column is name.
  void Select(const char* listName, const std::string& name) {
    auto* list = Find<QTreeWidget>(listName);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      if (item->text(0).toStdString() != name) continue;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
      ASSERT_TRUE(item->isSelected()) << name;
      return;
    }
    FAIL() << name << " is not listed in " << listName;
  }
  std::vector<std::string> ActionLog() const {
    std::vector<std::string> lines;
    if (!fs::exists(tmp.path() / "save/queue-actions.log")) return lines;
    std::istringstream in(tmp.read("save/queue-actions.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // "Mostra" pressed; the view's title and text, then closed with its button.
  std::pair<std::string, std::string> ShowSelected() {
    std::pair<std::string, std::string> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<gui::QueueFileDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      poll.stop();
      auto* text = d->findChild<QPlainTextEdit*>("pteCodaMostra");
      EXPECT_TRUE(text->isReadOnly());
      EXPECT_EQ(d->objectName().toStdString(), "fCodaMostra");
      EXPECT_EQ(d->findChild<QLabel*>("lbCodaMostraFile")->textFormat(), Qt::PlainText);
      seen = {d->windowTitle().toStdString(), text->toPlainText().toStdString()};
      d->findChild<QPushButton*>("btnCodaMostraChiudi")->click();
    });
    poll.start();
    Click("btnCodaMostra");
    return seen;
  }
};

TEST_F(QueueTabTest, RefusedFileSetAsideSoTheRestGoesThroughThenPutBackShownAndSentAgain) {
  PortalSim sim({"--refuse-call", "1"});
  // Left by an earlier run; a control character the delivery strips, a bare LF.
  const std::string refused = "20240101080000000!00001!TESSAR";
  tmp.write("save/queue/" + refused, "riga 1\nriga\x01 2\r\n");
  WriteInput(1);
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});
  BoxAnswerer boxes;

  // The run stops on it; its last line says which file and what to do.
  Click("btnElabora");
  ASSERT_TRUE(WaitState(RunState::Finished));
  const QStringList log = Find<QPlainTextEdit>("log")->toPlainText().split(QChar('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(log.isEmpty());
  const std::string last = log.back().toStdString();
  EXPECT_NE(last.find("il file \"" + refused + "\" è stato rifiutato"), std::string::npos) << last;
  EXPECT_NE(last.find("tessar /hold=" + refused), std::string::npos) << last;
  Click("btnOK");
  ShowQueueTab();
  const std::string segmented = ListDir(tmp.path() / "save/queue").back();
  ASSERT_NE(segmented, refused);
  EXPECT_EQ(Rows(), (std::vector<std::string>{refused + " in coda", segmented + " in coda"}));
  auto* hint = Find<QLabel>("lbCodaRifiuto");
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->textFormat(), Qt::PlainText);
  EXPECT_NE(hint->text().toStdString().find("\"" + refused + "\", rifiutato dal portale"), std::string::npos)
      << hint->text().toStdString();

  // Nothing selected: no action.
  for (const char* b : {"btnCodaMettiDaParte", "btnCodaRimettiInCoda", "btnCodaMostra", "btnBackupReinvia"})
    EXPECT_FALSE(Enabled(b)) << b;
  Select("lvCoda", refused);
  EXPECT_TRUE(Enabled("btnCodaMettiDaParte"));
  EXPECT_FALSE(Enabled("btnCodaRimettiInCoda"));
  EXPECT_TRUE(Enabled("btnCodaMostra"));

  // "Mostra": read only, the text as the portal will get it.
  const auto [title, shown] = ShowSelected();
  EXPECT_EQ(title, refused + ", come lo riceve il portale");
  EXPECT_EQ(shown, "riga 1\nriga 2\n");

  // Cancel changes nothing and writes nothing.
  boxes.Then("btnCancel");
  Click("btnCodaMettiDaParte");
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
  EXPECT_EQ(boxes.seen()[0].text.rfind("Mettere da parte il file \"" + refused + "\"?", 0), 0u)
      << boxes.seen()[0].text;
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 2u);
  EXPECT_FALSE(fs::exists(tmp.path() / "save/hold"));
  EXPECT_TRUE(ActionLog().empty());

  // OK: held, shown so, logged; the hint goes, the selection stays on it.
  boxes.Then("btnOK");
  Click("btnCodaMettiDaParte");
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_TRUE(fs::exists(tmp.path() / "save/hold" / refused));
  EXPECT_EQ(Rows(), (std::vector<std::string>{segmented + " in coda", refused + " trattenuto"}));
  EXPECT_FALSE(hint->isVisible());
  ASSERT_EQ(ActionLog().size(), 1u);
  EXPECT_NE(ActionLog()[0].find("\thold\t" + refused + "\tdone"), std::string::npos) << ActionLog()[0];
  EXPECT_FALSE(Enabled("btnCodaMettiDaParte"));
  EXPECT_TRUE(Enabled("btnCodaRimettiInCoda"));

  // The rest goes through.
  RunAndReturn();
  EXPECT_EQ(sim.StoredNames().size(), 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{refused + " trattenuto"}));

  // Put back, confirmed: queued again, and sent by the next run as shown.
  Select("lvCoda", refused);
  Click("btnCodaRimettiInCoda");
  ASSERT_EQ(boxes.seen().size(), 3u);
  EXPECT_EQ(boxes.seen()[2].text.rfind("Rimettere in coda il file \"" + refused + "\"?", 0), 0u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{refused + " in coda"}));
  EXPECT_NE(ActionLog().back().find("\trelease\t" + refused + "\tdone"), std::string::npos);
  RunAndReturn();
  const auto stored = sim.StoredNames();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(sim.Stored(stored[1]), "riga 1\r\nriga 2\r\n");
  EXPECT_TRUE(Rows().empty());

  // "Reinvia" on the latest delivered file: a copy queued last.
  auto* backups = Find<QTreeWidget>("lvBackup");
  ASSERT_EQ(backups->topLevelItemCount(), 2);
  const std::string latest = backups->topLevelItem(0)->text(0).toStdString();
  EXPECT_NE(latest.find("-TESSAR+1"), std::string::npos) << latest;
  EXPECT_FALSE(Enabled("btnBackupReinvia"));
  Select("lvBackup", latest);
  EXPECT_TRUE(Enabled("btnBackupReinvia"));
  Click("btnBackupReinvia");
  ASSERT_EQ(boxes.seen().size(), 4u);
  EXPECT_EQ(boxes.seen()[3].text.rfind("Reinviare il file \"" + latest + "\"?", 0), 0u);
  const auto queued = ListDir(tmp.path() / "save/queue");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{queued[0] + " in coda"}));
  EXPECT_EQ(tmp.read("save/queue/" + queued[0]), tmp.read("save/backup/" + latest));
  EXPECT_NE(ActionLog().back().find("\tresend\t" + latest + "\tdone " + queued[0]), std::string::npos)
      << ActionLog().back();
}

TEST_F(QueueTabTest, ActionsOffDuringARunAndARefusedActionIsTold) {
  PortalSim sim({"--delay-ms", "1500"});
  const std::string file = "20240101080000000!00001!TESSAR";
  tmp.write("save/queue/" + file, "riga\r\n");
  tmp.write("save/backup/20231231-080000000-TESSAR", "riga\r\n");
  WriteInput(1);
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});
  ShowQueueTab();
  Select("lvCoda", file);
  Select("lvBackup", "20231231-080000000-TESSAR");
  EXPECT_TRUE(Enabled("btnCodaMettiDaParte"));
  EXPECT_TRUE(Enabled("btnBackupReinvia"));

  Click("btnCodaTrasmetti");
  ASSERT_TRUE(WaitFor([&] { return window->State() == RunState::Running; }));
  for (const char* b : {"btnCodaMettiDaParte", "btnCodaRimettiInCoda", "btnCodaMostra", "btnBackupReinvia"})
    EXPECT_FALSE(Enabled(b)) << b;
  ASSERT_TRUE(WaitState(RunState::Finished));
  Click("btnOK");
  ShowQueueTab();

  // A file that went meanwhile: the action is refused with the core's reason.
  tmp.write("save/queue/" + file, "riga\r\n");
  Find<QPushButton>("btnCodaAggiorna")->click();
  Select("lvCoda", file);
  fs::remove(tmp.path() / "save/queue" / file);
  BoxAnswerer boxes({"btnOK", "btnOK"});
  Click("btnCodaMettiDaParte");
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[1].icon, QMessageBox::Warning);
  EXPECT_NE(boxes.seen()[1].text.find("il file \"" + file + "\" non si trova"), std::string::npos)
      << boxes.seen()[1].text;
  EXPECT_NE(ActionLog().back().find("\thold\t" + file + "\trefused: "), std::string::npos);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace tessar::testing
