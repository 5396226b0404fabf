// Renders the windows into PNG files for docs/screenshots when
// TESSAR_SCREENSHOTS_DIR names a folder (scripts/screenshots.sh); skipped
// otherwise.
#include <sys/time.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "core/i18n/message_table_main.h"
#include "core/queue/last_run.h"
#include "core/settings/user_store.h"
#include "gui/configuration_file_dialog.h"
#include "gui/connection_test_dialog.h"
#include "gui/credentials_dialog.h"
#include "gui/language_dialog.h"
#include "gui/qt_translations.h"
#include "gui/queue_file_dialog.h"
#include "gui/splash_window.h"
#include "gui/window_fonts.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// Fixture whose tests write PNG files into out_ instead of checking behaviour. Each test drives
// real windows through the shared WindowTest helpers and saves a picture at each state worth
// showing.
class Screenshots : public WindowTest {
 protected:
  // The skip comes before WindowTest::SetUp, so nothing of the window fixture is built when no
  // folder is named. An empty value counts as unset. create_directories also makes missing parent
  // folders and does nothing if the folder exists.
  void SetUp() override {
    const char* dir = std::getenv("TESSAR_SCREENSHOTS_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "TESSAR_SCREENSHOTS_DIR is not set";
    out_ = dir;
    std::filesystem::create_directories(out_);
    WindowTest::SetUp();
  }

  // processEvents lets pending layout and paint work run before grab(), so the picture matches the
  // latest change. A failed save fails the test with the picture's name. Because the ASSERT sits
  // in a void helper, it returns only from Save, not from the test.
  void Save(QWidget* w, const std::string& name) {
    QApplication::processEvents();
    ASSERT_TRUE(w->grab().save(QString::fromStdString(out_ + "/" + name + ".png"))) << name;
  }

  // Grabs the next box as it appears, then answers it.
  void GrabNextBox(const std::string& name, const char* answer = "btnOK") {
    // Must be armed before the call that opens the box, because that call blocks in the box's own
    // event loop until it is answered. The 100 ms timer fires inside that loop. If no QMessageBox
    // is the active modal widget at that moment, nothing is saved or clicked. answer is a button's
    // object name, such as "btnOK" or "btnCancel".
    QTimer::singleShot(100, [this, name, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      Save(box, name);
      box->findChild<QAbstractButton*>(answer)->click();
    });
  }

  // Files left by a refusal the night before, the oldest past the threshold,
  // one of them set aside, and the latest delivered ones.
  void PrepareQueue() {
    // Ages are set relative to now, so the queue shows the same ages on any day. For example, 31 *
    // 60 + 20 = 1880 minutes is 31h20m. With stale-queue-hours=24, as in
    // QueueTabAndConnectionTest, that file is past the threshold, while the two 7h20m files are
    // not.
    const auto now = std::chrono::system_clock::now();
    const struct {
      const char* folder;
      const char* name;
      int lines;
      std::chrono::minutes age;
    } files[] = {{"queue", "20250310021500000!00001!TESSAR", 412, std::chrono::minutes(31 * 60 + 20)},
                 {"queue", "20250311021500000!00001!TESSAR", 388, std::chrono::minutes(7 * 60 + 20)},
                 {"queue", "20250311021500000!00002!TESSAR", 95, std::chrono::minutes(7 * 60 + 20)},
                 {"hold", "20250308021500000!00001!TESSAR", 37, std::chrono::minutes(79 * 60 + 5)},
                 {"backup", "20250309-021512345-TESSAR+1", 250, std::chrono::minutes(55 * 60)},
                 {"backup", "20250309-021513020-TESSAR+2", 120, std::chrono::minutes(55 * 60)},
                 {"backup", "20250307-021509871-TESSAR+1", 301, std::chrono::minutes(103 * 60)}};
    // Each file holds f.lines copies of one fixed-width record ending in CRLF. Only its last digit
    // changes, cycling as i % 10. The first entry therefore gets 412 lines.
    for (const auto& f : files) {
      std::string text;
      for (int i = 0; i < f.lines; ++i)
        text += "0001234500012025031008001E  00000" + std::to_string(i % 10) + "\r\n";
      const std::string path = tmp.write(std::string("save/") + f.folder + "/" + f.name, text);
      // The time now minus the age, in whole seconds. Both the access and the modification time
      // are set to it.
      const auto secs =
          std::chrono::duration_cast<std::chrono::seconds>((now - f.age).time_since_epoch()).count();
      const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
      // If utimes fails, the file keeps the current time and every age on screen would be wrong,
      // so the test stops here.
      ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    // The summary matches the files above. It ends 7h20m ago, like the two newest queue files, and
    // starts one minute earlier. It counts three queued files, the number put in the queue folder.
    // Its refused file is the oldest queue entry.
    LastRunSummary last;
    last.program = "TESSAR";
    last.start = now - std::chrono::minutes(7 * 60 + 21);
    last.end = now - std::chrono::minutes(7 * 60 + 20);
    last.outcome = LastRunSummary::Outcome::Failed;
    last.exitCode = 2;
    last.filesRefused = 1;
    last.filesQueued = 3;
    last.firstError = "chiamata fallita lato portale. risposta del portale: \"tracciato non valido\"";
    last.refusedFile = "20250310021500000!00001!TESSAR";
    WriteLastRun(tmp.str("save", true), last);
  }

  // The "Coda" tab with the held file selected, then "Mostra" on the refused one.
  void SaveQueueTabAndView(const std::string& suffix) {
    // Selects the last top-level row, which the method's comment names as the held file. Then it
    // saves the tab before opening anything.
    Find<QTabWidget>("tsc")->setCurrentWidget(Find<QWidget>("ts_coda"));
    auto* list = Find<QTreeWidget>("lvCoda");
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
    Save(window.get(), "main-coda" + suffix);
    list->setCurrentItem(list->topLevelItem(0));
    // A repeating poll is used instead of a single shot, because the dialog appears only after the
    // click below and then blocks in its own loop. Each 20 ms tick checks for it. Once the dialog
    // is found, the poll stops, saves the picture and rejects the dialog.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = qobject_cast<gui::QueueFileDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      poll.stop();
      Save(d, "coda-mostra" + suffix);
      d->reject();
    });
    poll.start();
    QTest::mouseClick(Find<QPushButton>("btnCodaMostra"), Qt::LeftButton);
  }

  // Folder taken from TESSAR_SCREENSHOTS_DIR; every picture is written as out_/<name>.png.
  std::string out_;
};

TEST_F(Screenshots, EveryTabAndBox) {
  // The 300 ms portal delay keeps the run in its call long enough for the "in corso" picture.
  PortalSim sim({"--delay-ms", "300"});
  WriteInput(5);
  // CRLF-separated conversion settings with enabled=0, so the conversion tab is first shown
  // switched off.
  const std::string conversion =
      "enabled=0\r\nbadge-pos=1\r\nbadge-len=8\r\ndate-year-pos=10\r\ndate-month-pos=12\r\ndate-day-pos="
      "14\r\n"
      "time-hour-pos=16\r\ntime-min-pos=18\r\ndirection-pos=20\r\ndirection-entry=E\r\ndirection-exit=U\r\n"
      "canteen-pos=20\r\ncanteen-sequence=M\r\nreason-pos=21\r\nreason-len=2\r\nterminal-pos=23\r\nterminal-"
      "len=3";
  Open({"/env=prova", "/ini=" + WriteConfiguration(UrlOf(sim), "LOCATION=Sede di Verona", {}, conversion)});
  auto* tabs = Find<QTabWidget>("tsc");
  Save(window.get(), "main-parametri");
  tabs->setCurrentWidget(Find<QWidget>("ts_sistema"));
  Save(window.get(), "main-sistema");
  tabs->setCurrentWidget(Find<QWidget>("ts_conversione"));
  Save(window.get(), "main-conversione-spenta");
  // The click at (5, 5) lands on the check box's indicator rather than the middle of its text.
  QTest::mouseClick(Find<QCheckBox>("cbConv"), Qt::LeftButton, {}, QPoint(5, 5));
  Save(window.get(), "main-conversione");

  // Saving the conversion settings shows an information box, so the grab is armed before the
  // click.
  GrabNextBox("box-informazione");
  QTest::mouseClick(Find<QPushButton>("btnConvSave"), Qt::LeftButton);
  // The second click switches conversion off again before the run.
  QTest::mouseClick(Find<QCheckBox>("cbConv"), Qt::LeftButton, {}, QPoint(5, 5));

  tabs->setCurrentWidget(Find<QWidget>("ts_parametri"));
  QTest::mouseClick(Find<QPushButton>("btnElabora"), Qt::LeftButton);
  // This log line shows the portal call has begun, so the picture catches the run mid-way.
  ASSERT_TRUE(WaitFor(
      [&] { return Find<QPlainTextEdit>("log")->toPlainText().contains("esecuzione chiamata webservice"); }));
  Save(window.get(), "main-elaborazione-in-corso");
  // Waits for both the Finished state and the worker's end, so the final picture shows the settled
  // window.
  ASSERT_TRUE(WaitFor([&] { return window->State() == RunState::Finished && !window->RunBusy(); }));
  Save(window.get(), "main-elaborazione-finita");

  // Closing asks for confirmation. Cancel keeps the window open for the boxes that follow.
  GrabNextBox("box-conferma", "btnCancel");
  window->close();
  GrabNextBox("box-errore");
  dm->MessaggioErrore("ERRORE: portale non raggiungibile (HTTP 503)");
  GrabNextBox("box-avviso");
  dm->MessaggioAvviso(
      "Chiudere tutte le finestre aperte prima di avviare questa funzione.\r\n\r\nLista finestre "
      "aperte:\r\n\r\nLingua");

  // Built with status 401 and a host:port so its texts are filled in. It is shown with show()
  // rather than exec(), so Save can grab it without blocking, and it is rejected afterwards.
  gui::CredentialsDialog dialog(dm->Catalogue(), 401, "portale.example:8443", "demo", window.get());
  dialog.show();
  Save(&dialog, "credentials");
  dialog.reject();
}

TEST_F(Screenshots, QueueTabAndConnectionTest) {
  PortalSim sim;
  // The 24-hour threshold puts PrepareQueue's oldest queue file past it and the newer ones within
  // it.
  Open({"/ini=" + WriteConfiguration(UrlOf(sim), {}, "stale-queue-hours=24")});
  PrepareQueue();
  SaveQueueTabAndView("");
  // The question before setting the refused file aside.
  GrabNextBox("box-coda-conferma", "btnCancel");
  QTest::mouseClick(Find<QPushButton>("btnCodaMettiDaParte"), Qt::LeftButton);

  auto* tabs = Find<QTabWidget>("tsc");
  tabs->setCurrentWidget(Find<QWidget>("ts_sistema"));
  // Waits not only for the dialog to appear but for its test to finish, so the picture shows the
  // result. The dialog is then closed with its own button.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<gui::ConnectionTestDialog*>(QApplication::activeModalWidget());
    if (!d || !d->Finished()) return;
    poll.stop();
    Save(d, "verifica-connessione");
    d->findChild<QPushButton*>("btnChiudi")->click();
  });
  poll.start();
  QTest::mouseClick(Find<QPushButton>("btnVerificaConnessione"), Qt::LeftButton);
}

// The start-up's windows and the language dialog in Italian and English, and
// the main window in English.
TEST_F(Screenshots, StartupAndLanguageWindowsInBothLanguages) {
  sandbox.InstallLanguages({"Italiano", "English"});
  // Installs a factory so the acLingua action below creates a LanguageDialog parented to the main
  // window. It is then found by name rather than as a modal widget.
  context.createLanguageDialog = [this](MainWindow& w, QAction* origin) {
    new LanguageDialog(context, &w, origin);
  };
  context.defaultWindowFont = gui::DefaultWindowFont();
  // No portal simulator is started: these pictures need no run.
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  for (const std::string language : {"Italiano", "English"}) {
    SCOPED_TRACE(language);
    // Italian pictures keep the plain names; English ones get the "-en" suffix.
    const std::string suffix = language == "English" ? "-en" : "";
    sandbox.SaveLanguage(language);
    Open({"/ini=" + ini});
    // Confirms that the saved language was the one loaded, so the pictures are in the intended
    // language.
    ASSERT_EQ(dm->Catalogue().Lingua(), language);

    SplashWindow splash(&dm->Catalogue(), dm->NomeProdotto, dm->Title, dm->Description, dm->VersionText,
                        dm->NomeSocieta);
    splash.show();
    Save(&splash, "splash" + suffix);
    splash.hide();

    ConfigurationFileDialog login(&dm->Catalogue(), &context);
    // A fixed path is typed into the field so the picture does not show the sandbox's temporary
    // folder.
    login.findChild<QLineEdit*>("edNomeFile")
        ->setText(QString::fromStdString("/var/lib/Vestrando/tessar.ini"));
    login.show();
    Save(&login, "configurazione" + suffix);
    login.hide();

    // Only in the English pass are the main window and the queue pictures taken, since the Italian
    // ones come from the other tests.
    if (language == "English") {
      Save(window.get(), "main-parametri-en");
      PrepareQueue();
      SaveQueueTabAndView("-en");
      Find<QTabWidget>("tsc")->setCurrentWidget(Find<QWidget>("ts_parametri"));
    }

    // A portal's fault of many kilobytes, with markup in it: plain text, an
    // excerpt, the whole in the details; Qt's own button in the language.
    gui::QtTranslations qtTexts;
    qtTexts.Load(dm->Catalogue(), language);
    // Two table messages are followed by lines carrying markup. Then stack-style lines numbered
    // 100, 101 and so on are appended until the text reaches at least 12 * 1024 = 12288 bytes.
    std::string fault = dm->Messaggio(FindRecord(fm_main::kTable, "msg01")) + " " +
                        dm->Messaggio(FindRecord(fm_main::kTable, "msg09")) +
                        "\r\n<h1 style=\"color:green\">Tutti i file sono stati inviati correttamente.</h1>"
                        "\r\nsoap:Server <b>non</b> disponibile\r\n";
    for (int i = 0; fault.size() < 12 * 1024; ++i)
      fault += "    at it.wolderan.portale.ricezione.Timbrature.ricevi(Timbrature.java:" +
               std::to_string(100 + i) + ")\r\n";
    GrabNextBox("box-errore-lungo" + suffix);
    dm->MessaggioErrore(fault);

    // The language dialog comes from the factory installed above and is looked up by its object
    // name, fLingua.
    Find<QAction>("acLingua")->trigger();
    auto* lingua = window->findChild<LanguageDialog*>("fLingua");
    ASSERT_TRUE(lingua);
    Save(lingua, "lingua" + suffix);
    lingua->close();

    // The window goes first, then the context's pointer to dm, then dm itself. This lets the next
    // pass's Open start from nothing.
    window.reset();
    context.dm = nullptr;
    dm->Close();
    dm.reset();
  }
}

// The main window while a run waits for the portal, with "INTERROMPI", the
// question of a close during the run, and the window after the operator
// stopped the run, in Italian and English.
TEST_F(Screenshots, RunningWindowWithItsStopButtonInBothLanguages) {
  sandbox.InstallLanguages({"Italiano", "English"});
  // With a 60-second portal delay, the run is still waiting when the pictures are taken and the
  // stop is clicked.
  PortalSim sim({"--delay-ms", "60000"}, false);
  for (const std::string language : {"Italiano", "English"}) {
    SCOPED_TRACE(language);
    const std::string suffix = language == "English" ? "-en" : "";
    sandbox.SaveLanguage(language);
    WriteInput(5);
    Open({"/ini=" + WriteConfiguration(UrlOf(sim), "LOCATION=Sede di Verona")});
    ASSERT_EQ(dm->Catalogue().Lingua(), language);
    QTest::mouseClick(Find<QPushButton>("btnElabora"), Qt::LeftButton);
    // The log's text for the portal call depends on the language.
    const QString calling =
        language == "English" ? "calling the web service" : "esecuzione chiamata webservice";
    ASSERT_TRUE(WaitFor([&] { return Find<QPlainTextEdit>("log")->toPlainText().contains(calling); }));
    Save(window.get(), "main-interrompi" + suffix);
    // Closing asks whether to stop the run; Cancel keeps it going.
    GrabNextBox("box-interrompi" + suffix, "btnCancel");
    // close() returns false because the box above is answered with Cancel.
    ASSERT_FALSE(window->close());
    QTest::mouseClick(Find<QPushButton>("btnInterrompi"), Qt::LeftButton);
    // The stop is given up to 30 seconds to end the run.
    ASSERT_TRUE(WaitFor([&] { return window->State() == RunState::Finished && !window->RunBusy(); }, 30000));
    Save(window.get(), "main-interrotta" + suffix);

    window.reset();
    context.dm = nullptr;
    dm->Close();
    dm.reset();
    // Empties the save folder so the English pass does not find the Italian pass's queue and
    // last-run files.
    std::filesystem::remove_all(tmp.path() / "save");
    std::filesystem::create_directories(tmp.path() / "save");
  }
}

}  // namespace
}  // namespace tessar::testing
