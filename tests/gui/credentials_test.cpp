// The credentials dialog of an interactive run, against a simulator that
// wants HTTP Basic credentials.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "window_fixture.h"

namespace tessar::testing {
namespace {

// This is the password the simulator requires. The first test searches every file written during
// the run to make sure it never appears.
const std::string kSecret = "segreto42";

// Answers each credentials dialog as it appears: fills the fields and
// presses OK, or presses Annulla.
class CredentialsAnswerer {
 public:
  CredentialsAnswerer(std::string user, std::string password, bool ok)
      : user_(std::move(user)), password_(std::move(password)), ok_(ok) {
    // The dialog appears during the run while the test is waiting, so a timer polls every 5 ms for
    // it as the active modal widget.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // The answerer records how many dialogs it answered, and the user name and message each one
  // showed before it was filled.
  int asked = 0;
  std::string proposedUser, message;

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    // Only a modal widget named fCredentials is answered, and only once. The answered property
    // marks a dialog already handled, so later ticks before it closes do not count it again.
    if (!w || w->objectName() != "fCredentials" || w->property("answered").toBool()) return;
    w->setProperty("answered", true);
    ++asked;
    auto* user = w->findChild<QLineEdit*>("edUserName");
    proposedUser = user->text().toStdString();
    message = w->findChild<QLabel*>("lbMessage")->text().toStdString();
    if (ok_) {
      user->setText(QString::fromStdString(user_));
      // The password goes in through key clicks, as a user would type it, while the user name is
      // set directly.
      QTest::keyClicks(w->findChild<QLineEdit*>("edPassword"), QString::fromStdString(password_));
    }
    QPointer<QWidget> target = w;
    const bool ok = ok_;
    // The click is queued instead of being made inside the timer slot. The QPointer skips it if
    // the dialog is gone by the time the click runs.
    QTimer::singleShot(0, w, [target, ok] {
      if (target) target->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
    });
  }
  QTimer timer_;
  std::string user_, password_;
  bool ok_;
};

class CredentialsTest : public WindowTest {
 protected:
  std::string LogText() const { return Find<QPlainTextEdit>("log")->toPlainText().toStdString(); }
  // Starts the run with a mouse click and waits until the run has finished and is no longer busy.
  // Returns false if WaitFor gives up first.
  bool RunToTheEnd() {
    QTest::mouseClick(Find<QPushButton>("btnElabora"), Qt::LeftButton);
    return WaitFor([&] { return window->State() == RunState::Finished && !window->RunBusy(); });
  }
  // Every file the run wrote, with its text.
  std::string EverythingWritten() const {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path()))
      if (e.is_regular_file() && e.path().filename() != "timbrature.txt") all += ReadFile(e.path());
    return all;
  }
};

TEST_F(CredentialsTest, RightCredentialsAreAskedOnceAndUsedForTheRun) {
  PortalSim sim({"--basic-auth", "mario:" + kSecret});
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "0001 1 20240115 0800 000123456789 ingresso reparto A riga " + std::to_string(i) + "\r\n";
  tmp.write("in/timbrature.txt", text);
  // Forty lines with a 1 kB segment limit split the input into several files, three by the
  // simulator's count, and all of them go out after one answer.
  Open({"/ini=" + WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1")});
  CredentialsAnswerer answerer("mario", kSecret, true);
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(answerer.asked, 1) << "the next files of the run use what was typed";
  EXPECT_EQ(answerer.proposedUser, "demo") << "the user name in use";
  EXPECT_NE(answerer.message.find("127.0.0.1"), std::string::npos) << answerer.message;
  EXPECT_EQ(sim.StoredNames().size(), 3u) << LogText();
  EXPECT_EQ(window->ExitCode(), 0);

  // The window and the data module are closed first, so that anything they write on closing is
  // searched too.
  window.reset();
  dm->Close();
  EXPECT_EQ(EverythingWritten().find(kSecret), std::string::npos) << "what was typed is never written";
}

TEST_F(CredentialsTest, CancelEndsTheCallWithItsErrorAndKeepsTheFile) {
  PortalSim sim({"--basic-auth", "mario:" + kSecret});
  WriteInput();
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});
  CredentialsAnswerer answerer("", "", false);
  BoxAnswerer boxes;  // the run's error box
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(answerer.asked, 1);
  EXPECT_NE(LogText().find("ERRORE:"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("401"), std::string::npos) << LogText();
  EXPECT_TRUE(sim.StoredNames().empty());
  // After a cancelled call, the file stays in save/queue for the next run.
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 1u) << "the file waits for the next run";
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Critical);
}

TEST_F(CredentialsTest, UnattendedRunAsksNothing) {
  PortalSim sim({"--basic-auth", "mario:" + kSecret});
  WriteInput();
  CredentialsAnswerer answerer("mario", kSecret, true);
  // A /batch run shows no dialog: the answerer stays ready but is never asked, and the run ends
  // with exit code 2 and its file still queued.
  Open({"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim))});
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
  EXPECT_EQ(answerer.asked, 0);
  EXPECT_EQ(window->ExitCode(), 2);
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 1u);
}

}  // namespace
}  // namespace tessar::testing
