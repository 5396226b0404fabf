// The windows of the start-up on Qt's offscreen platform: the splash's
// dismissal rules, the configuration dialog in the selection loop, and the
// start-up order between them.
#include "gui/startup_windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/settings/user_store.h"
#include "gui/configuration_file_dialog.h"
#include "gui/message_boxes.h"
#include "gui/splash_window.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// Answers the configuration dialog each time it is shown: what it proposed
// is recorded, then the action of the next step runs on it.
class DialogAnswerer {
 public:
  using Step = std::function<void(ConfigurationFileDialog&)>;
  // Polls every 5 ms instead of waiting for a signal. Start() shows the dialog in a blocking loop
  // of its own, and this timer still fires inside that loop.
  explicit DialogAnswerer(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  // The file name shown in edNomeFile at each showing, in order.
  const std::vector<std::string>& proposed() const { return proposed_; }
  // Whether the splash was on screen, its timer running, under each showing.
  const std::vector<bool>& overSplash() const { return overSplash_; }

  // With text given, it replaces the proposed name before OK is clicked. With no text, the
  // proposal is accepted as it is.
  static Step Ok(std::string text = {}) {
    return [text](ConfigurationFileDialog& d) {
      if (!text.empty()) d.findChild<QLineEdit*>("edNomeFile")->setText(QString::fromStdString(text));
      d.findChild<QPushButton*>("btnOk")->click();
    };
  }
  static Step Cancel() {
    return [](ConfigurationFileDialog& d) { d.findChild<QPushButton*>("btnAnnulla")->click(); };
  }
  static Step Close() {
    return [](ConfigurationFileDialog& d) { d.close(); };
  }

 private:
  // Answers at most once per showing. Hidden dialogs, other modal widgets and dialogs still marked
  // as answered are passed over.
  void Poll() {
    auto* dialog = qobject_cast<ConfigurationFileDialog*>(QApplication::activeModalWidget());
    // The same dialog is shown again by a later pass: the mark is taken off once answered.
    if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) return;
    // Marked before the deferred step, so the polls that fire before that step runs do not answer
    // it twice.
    dialog->setProperty("answered", true);
    proposed_.push_back(dialog->findChild<QLineEdit*>("edNomeFile")->text().toStdString());
    // The dialog's parent is the splash when it is shown over it. Otherwise the cast yields null
    // and false is recorded.
    auto* splash = qobject_cast<SplashWindow*>(dialog->parentWidget());
    overSplash_.push_back(splash && splash->isVisible() && splash->findChild<QTimer*>("Timer")->isActive());
    // Showings beyond the given steps are cancelled, so an unexpected extra dialog ends the
    // start-up instead of hanging the test.
    const Step step = next_ < steps_.size() ? steps_[next_++] : Cancel();
    QPointer<ConfigurationFileDialog> target = dialog;
    // The step runs in a later pass with the dialog as context. If the dialog is destroyed first,
    // the call is dropped, and the QPointer check covers the same case inside the lambda.
    QTimer::singleShot(0, dialog, [target, step] {
      if (!target) return;
      step(*target);
      // Cleared after the step, so a later showing of the same dialog object is answered again.
      target->setProperty("answered", false);
    });
  }

  QTimer timer_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<std::string> proposed_;
  std::vector<bool> overSplash_;
};

class StartupWindowsTest : public WindowTest {
 protected:
  // startup is reset before the base teardown. boxes is reset last, after everything that was
  // handed a reference to it through SetUserMessages.
  void TearDown() override {
    startup.reset();
    WindowTest::TearDown();
    boxes.reset();
  }

  // The data module with the window front's start-up windows bound; Ctrl as
  // the test says.
  void Create(std::vector<std::string> args) {
    // Replaces dm with a TessarStartup from the sandbox's options. The message boxes use its
    // catalogue, and the start-up windows are bound to it.
    dm = std::make_unique<TessarStartup>(sandbox.Options(std::move(args)), sandbox.LockFolder());
    boxes = std::make_unique<gui::MessageBoxes>(dm->Catalogue());
    dm->SetUserMessages(*boxes);
    startup = std::make_unique<gui::StartupWindows>(*dm);
    // Reads ctrl at each call, so a dialog step can release Ctrl while the start-up is running.
    startup->controlHeld = [this] { return ctrl; };
  }

  SplashWindow* Splash() const { return startup->Splash(); }
  // Stores the name in the user store as the value the dialog proposes next time, creating the key
  // if needed. It returns the name so a test can keep using it.
  std::string Remember(const std::string& name) {
    UserStore r(tmp.str("registry"));
    r.OpenKey(dm->ApplicationKeyPath(), true);
    r.WriteString("login\\ini", "filename", name);
    return name;
  }

  std::unique_ptr<gui::MessageBoxes> boxes;
  std::unique_ptr<gui::StartupWindows> startup;
  bool ctrl = false;
};

TEST(SplashWindowTest, FramelessNotModalAtItsSizeWithItsTexts) {
  // A null catalogue leaves the built-in Italian texts in use, as the expected label texts below
  // show.
  SplashWindow splash(nullptr, "TESSAR", "TESSAR - trasmissione timbrature", "invio file", "01.03.00",
                      "Vestrando");
  splash.show();
  EXPECT_EQ(splash.size(), QSize(600, 400));
  EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(splash.isWindow());
  EXPECT_EQ(splash.windowModality(), Qt::NonModal);
  EXPECT_FALSE(QApplication::activeModalWidget());
  // No compositor offscreen: the cream rectangle around the picture.
  EXPECT_FALSE(splash.SeeThrough());
  EXPECT_TRUE(splash.autoFillBackground());
  EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(0xFF, 0xFB, 0xF0));

  struct Expected {
    const char* name;
    QPoint at;
    const char* text;
    int pixels;
    bool bold;
  } labels[] = {
      {"lbNome", {32, 144}, "TESSAR", 16, false},
      {"lbTitolo", {160, 144}, "TESSAR - trasmissione timbrature", 16, true},
      {"lbDescrizione", {160, 166}, "invio file", 16, false},
      {"lbTitoloVersione", {32, 248}, "Versione", 13, true},
      {"lbVersione", {160, 248}, "01.03.00", 13, true},
      {"lbRightsNotice", {32, 292}, "Copyright © Vestrando. Tutti i diritti riservati.", 12, false},
  };
  for (const auto& e : labels) {
    SCOPED_TRACE(e.name);
    auto* l = splash.findChild<QLabel*>(e.name);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->pos(), e.at);
    EXPECT_EQ(l->text().toStdString(), e.text);
    EXPECT_EQ(l->font().pixelSize(), e.pixels);
    EXPECT_EQ(l->font().bold(), e.bold);
    // A label whose size hint is wider than its width would cut its text off.
    EXPECT_LE(l->sizeHint().width(), l->width()) << "cut off";
  }
  EXPECT_EQ(splash.findChild<QLabel*>("lbDescrizione")->size(), QSize(377, 75));
  EXPECT_FALSE(splash.findChild<QLabel*>("Logo")->pixmap().isNull());
  EXPECT_EQ(splash.findChild<QLabel*>("Logo")->pixmap().size(), QSize(600, 400));
}

TEST(SplashWindowTest, DismissedByTimerEscapeOrAClickOnThePictureNotOnALabel) {
  enum class How { Timer, Escape, PictureClick };
  // Each way of dismissing runs on a fresh splash, because a dismissal cannot be undone.
  for (How how : {How::Timer, How::Escape, How::PictureClick}) {
    SCOPED_TRACE(static_cast<int>(how));
    SplashWindow splash(nullptr, "TESSAR", "Titolo", "Descrizione", "01.03.00", "Vestrando");
    splash.show();
    int dismissals = 0;
    QObject::connect(&splash, &SplashWindow::dismissed, [&] { ++dismissals; });
    auto* timer = splash.findChild<QTimer*>("Timer");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);

    // A click where a label lies reaches the label, which does not dismiss.
    for (const char* name : {"lbTitolo", "lbVersione", "lbLegalNotice"}) {
      // The label's centre must lead childAt to the label itself, not to the picture under it.
      // Otherwise the click would test the wrong widget.
      const QPoint at = splash.findChild<QLabel*>(name)->geometry().center();
      QWidget* target = splash.childAt(at);
      ASSERT_EQ(target->objectName().toStdString(), name);
      QTest::mouseClick(target, Qt::LeftButton);
    }
    // Neither those clicks nor Tab dismiss: the flag stays false and ModalResult stays 0.
    QTest::keyClick(&splash, Qt::Key_Tab);
    EXPECT_FALSE(splash.Dismissed());
    EXPECT_EQ(splash.ModalResult(), 0);

    switch (how) {
      case How::Timer:
        // Shortening the 5000 ms interval to 20 ms lets the timer path end within the 2000 ms
        // wait.
        timer->setInterval(20);
        ASSERT_TRUE(WaitFor([&] { return splash.Dismissed(); }, 2000));
        break;
      case How::Escape:
        QTest::keyClick(&splash, Qt::Key_Escape);
        break;
      case How::PictureClick: {
        // (20, 380) lies on the 600x400 picture away from every label.
        QWidget* target = splash.childAt(QPoint(20, 380));
        ASSERT_EQ(target->objectName().toStdString(), "Logo");
        QTest::mouseClick(target, Qt::LeftButton);
        break;
      }
    }
    EXPECT_TRUE(splash.Dismissed());
    // Every way of dismissing gives ModalResult 2 and stops the timer.
    EXPECT_EQ(splash.ModalResult(), 2);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(splash.isVisible()) << "the start-up hides it, not the dismissal";
    // A second Escape after the dismissal must not emit dismissed again.
    QTest::keyClick(&splash, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1) << "a second dismissal does nothing new";
  }
}

TEST_F(StartupWindowsTest, MainWindowWaitsForTheSplashUnlessNoSplash) {
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  Create({"/ini=" + ini});
  ASSERT_TRUE(dm->Start());
  ASSERT_TRUE(Splash());
  EXPECT_TRUE(Splash()->isVisible());
  EXPECT_FALSE(Splash()->Dismissed());
  bool escaped = false;
  // The Escape comes 150 ms later. The escaped flag shows that AwaitSplash(true) blocked until
  // then instead of returning at once.
  QTimer::singleShot(150, [&] {
    escaped = true;
    QTest::keyClick(Splash(), Qt::Key_Escape);
  });
  startup->AwaitSplash(true);
  EXPECT_TRUE(escaped) << "returned before the dismissal";
  EXPECT_FALSE(Splash()->isVisible());
  // Torn down in this order so Create can build a second start-up in the same test.
  startup.reset();
  dm->Close();
  dm.reset();
  boxes.reset();

  // With "nosplash", the splash is built and its timer runs, but it is never shown. So AwaitSplash
  // returns without a dismissal.
  Create({"/ini=" + ini, "nosplash"});
  ASSERT_TRUE(dm->Start());
  ASSERT_TRUE(Splash()) << "created all the same, its timer running";
  EXPECT_FALSE(Splash()->isVisible());
  EXPECT_TRUE(Splash()->findChild<QTimer*>("Timer")->isActive());
  startup->AwaitSplash(true);
  EXPECT_FALSE(Splash()->Dismissed()) << "nothing to wait for";
}

TEST_F(StartupWindowsTest, StoppedStartUpHidesTheSplashWithoutWaiting) {
  Create({});
  // The single Cancel stops the start-up at its first configuration dialog.
  DialogAnswerer answers({DialogAnswerer::Cancel()});
  EXPECT_FALSE(dm->Start());
  EXPECT_EQ(answers.proposed(), std::vector<std::string>{tmp.str("common/Vestrando/tessar.ini")})
      << "no name remembered: the default one is proposed";
  EXPECT_EQ(answers.overSplash(), std::vector<bool>{true})
      << "the dialog comes while the splash's timer runs";
  // With false, the splash is hidden at once instead of waiting for its timer or a dismissal.
  startup->AwaitSplash(false);
  EXPECT_FALSE(Splash()->isVisible());
  EXPECT_FALSE(Splash()->Dismissed());
}

TEST_F(StartupWindowsTest, CtrlHeldShowsTheDialogForAGoodFileAndAgainAfterOk) {
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  Create({"nosplash"});
  Remember(ini);
  // Ctrl held makes the dialog come even for a remembered file that opens fine. After OK it comes
  // again while Ctrl is still held. The second step releases Ctrl before its OK, which ends the
  // loop.
  ctrl = true;
  DialogAnswerer answers({DialogAnswerer::Ok(), [this](ConfigurationFileDialog& d) {
                            ctrl = false;  // released before the second OK
                            DialogAnswerer::Ok()(d);
                          }});
  ASSERT_TRUE(dm->Start());
  EXPECT_EQ(answers.proposed(), (std::vector<std::string>{ini, ini}));
  EXPECT_EQ(dm->IniConfigurazione->FileName(), ini);
}

TEST_F(StartupWindowsTest, CancelOrCloseStopsTheStartUp) {
  // Cancel and Close are each tried on a fresh start-up. Both must leave Start() false and no
  // configuration open.
  for (auto step : {DialogAnswerer::Cancel(), DialogAnswerer::Close()}) {
    Create({"nosplash", "/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
    ctrl = true;
    DialogAnswerer answers({step});
    EXPECT_FALSE(dm->Start());
    EXPECT_EQ(answers.proposed().size(), 1u);
    EXPECT_FALSE(dm->IniConfigurazione);
    startup.reset();
    dm->Close();
    dm.reset();
    boxes.reset();
  }
}

TEST_F(StartupWindowsTest, NameWithBlanksIsQuotedInTheDialogAndOpenedUnquoted) {
  // The folder name has a blank in it. The file carries the program's name and the current
  // version, so it opens without a question.
  const std::string ini =
      tmp.write("con spazi/tessar.ini",
                std::string("[programma]\r\nnome=TESSAR\r\nversione=") + version::FileVersion + "\r\n");
  Create({"nosplash"});
  Remember(ini);
  ctrl = true;
  DialogAnswerer answers({[this](ConfigurationFileDialog& d) {
    ctrl = false;
    DialogAnswerer::Ok()(d);
  }});
  ASSERT_TRUE(dm->Start());
  // The dialog shows the name in double quotes; OK with the quoted text still opens the file by
  // its plain path.
  EXPECT_EQ(answers.proposed(), std::vector<std::string>{"\"" + ini + "\""});
  EXPECT_EQ(dm->IniConfigurazione->FileName(), ini);
}

TEST_F(StartupWindowsTest, RelativeNameIsTakenInTheApplicationFolderWithIni) {
  Create({"nosplash"});
  // The relative name is taken from the application's bin folder, and its extension is replaced by
  // .ini. So "sede/prova.txt" becomes bin/sede/prova.ini.
  DialogAnswerer answers({DialogAnswerer::Ok("sede/prova.txt")});
  // Answers the question about creating the missing file with OK; the file must exist afterwards.
  BoxAnswerer questions({"btnOK"});  // create the missing file
  ASSERT_TRUE(dm->Start());
  const std::string expected = tmp.str("bin/sede/prova.ini");
  EXPECT_EQ(dm->IniConfigurazione->FileName(), expected);
  ASSERT_EQ(questions.seen().size(), 1u);
  EXPECT_NE(questions.seen()[0].text.find(expected), std::string::npos) << questions.seen()[0].text;
  EXPECT_TRUE(std::filesystem::exists(expected));
}

// The boxes of the start-up come before the main window, from boxes made
// before the language is active: each has its buttons' texts, in the
// language of the start-up.
TEST_F(StartupWindowsTest, StartUpBoxesHaveTheirButtonTexts) {
  sandbox.InstallLanguages({"Italiano", "English"});
  const std::string head = "[programma]\r\nnome=";
  // Each case yields a file name that Start() refuses. question marks the cases asked as a
  // question: they are answered Cancel and have two buttons. The others are answered OK and have
  // one.
  const struct {
    const char* what;
    std::function<std::string()> file;
    bool question;
  } boxes_[] = {
      {"missing, to be created", [&] { return tmp.str("manca/tessar.ini"); }, true},
      {"another program's", [&] { return tmp.write("altro.ini", head + "ALTRO\r\nversione=1.0\r\n"); }, true},
      {"newer", [&] { return tmp.write("nuovo.ini", head + "TESSAR\r\nversione=99.0\r\n"); }, false},
      {"older", [&] { return tmp.write("vecchio.ini", head + "TESSAR\r\nversione=0.1\r\n"); }, true},
      {"a folder",
       [&] {
         std::filesystem::create_directories(tmp.path() / "cartella.ini");
         return tmp.str("cartella.ini");
       },
       false},
  };
  for (const char* language : {"Italiano", "English"}) {
    const bool english = std::string(language) == "English";
    sandbox.SaveLanguage(language);
    for (const auto& c : boxes_) {
      SCOPED_TRACE(std::string(language) + ", " + c.what);
      Create({"nosplash", "/ini=" + c.file()});
      BoxAnswerer answers({c.question ? "btnCancel" : "btnOK"});
      // With no steps given, the dialog shown after the folder's box is cancelled by the
      // answerer's default.
      DialogAnswerer dialogs({});  // a folder: the dialog comes after the box, and is cancelled
      EXPECT_FALSE(dm->Start());
      ASSERT_FALSE(answers.seen().empty());
      using Buttons = std::vector<std::pair<std::string, std::string>>;
      // Pairs of button name and text. Only Cancel's text changes with the language; OK reads the
      // same in both.
      const Buttons expected = c.question ? Buttons{{"OK", "OK"},
                                                    english ? Buttons::value_type{"Cancel", "Cancel"}
                                                            : Buttons::value_type{"Annulla", "Annulla"}}
                                          : Buttons{{"OK", "OK"}};
      EXPECT_EQ(answers.seen()[0].buttons, expected);
      startup.reset();
      dm->Close();
      dm.reset();
      boxes.reset();
    }
  }
}

// Another run under way: the person who started this one sees why nothing
// opens; an unattended start shows no box.
TEST_F(StartupWindowsTest, SecondStartShowsTheWarningUnlessUnattended) {
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  // A first, unattended instance is started and kept running for both passes, so each later
  // Start() finds another run under way.
  TessarStartup first(sandbox.Options({"/batch", "/ini=" + ini}), sandbox.LockFolder());
  ASSERT_TRUE(first.Start());
  for (const bool unattended : {false, true}) {
    SCOPED_TRACE(unattended ? "unattended" : "by hand");
    std::vector<std::string> args = {"nosplash", "/ini=" + ini};
    if (unattended) args.push_back("/batch");
    Create(args);
    BoxAnswerer answers;
    EXPECT_FALSE(dm->Start());
    // The refused start reports NothingSent whether or not a box is shown.
    EXPECT_EQ(dm->StopCode(), ExitCode::NothingSent);
    if (unattended) {
      EXPECT_TRUE(answers.seen().empty());
    } else {
      ASSERT_EQ(answers.seen().size(), 1u);
      EXPECT_EQ(answers.seen()[0].text, "Una istanza dell'applicazione è già in esecuzione sulla macchina.");
      EXPECT_EQ(answers.seen()[0].icon, QMessageBox::Warning);
      EXPECT_EQ(answers.seen()[0].title, "TESSAR");
    }
    startup.reset();
    dm->Close();
    dm.reset();
    boxes.reset();
  }
  // The first instance is closed only after both passes, so it is running throughout.
  first.Close();
}

TEST(ConfigurationFileDialogTest, LayoutTextsAndFilter) {
  // With a null catalogue, the title below is the built-in Italian text.
  ConfigurationFileDialog dialog(nullptr);
  dialog.show();
  EXPECT_EQ(dialog.size(), QSize(669, 90));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Selezione file di configurazione");
  EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(Qt::white));
  auto* label = dialog.findChild<QLabel*>("Label1");
  EXPECT_EQ(label->buddy(), dialog.findChild<QLineEdit*>("edNomeFile"));
  EXPECT_LE(label->sizeHint().width(), label->width());
  EXPECT_TRUE(dialog.findChild<QToolButton*>("btnSfoglia"));
  for (const char* name : {"btnOk", "btnAnnulla"}) {
    auto* b = dialog.findChild<QPushButton*>(name);
    // Lower bounds only, so buttons may grow with the platform's font.
    EXPECT_GE(b->width(), 91) << name;
    EXPECT_GE(b->height(), 25) << name;
  }
  // Text before each | is a description and text after it is its patterns; semicolons between
  // patterns become blanks. For example, "Configurazioni|*.ini;*.cfg|Tutti|*" gives
  // "Configurazioni (*.ini *.cfg);;Tutti (*)".
  EXPECT_EQ(ConfigurationFileDialog::QtFilter("File di configurazione (*.ini)|*.ini").toStdString(),
            "File di configurazione (*.ini)");
  EXPECT_EQ(ConfigurationFileDialog::QtFilter("Configurazioni|*.ini;*.cfg|Tutti|*").toStdString(),
            "Configurazioni (*.ini *.cfg);;Tutti (*)");
}

}  // namespace
}  // namespace tessar::testing
