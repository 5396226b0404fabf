// The language dialog on the main window, the switch to English across a
// restart, and F1 on every window asking the guide's opener for its page.
#include "gui/language_dialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <set>

#include "core/app/help_opener.h"
#include "core/settings/user_store.h"
#include "gui/configuration_file_dialog.h"
#include "gui/splash_window.h"
#include "gui/widget_component.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// Records each address it is asked to open and returns answer. A test can then check the addresses
// F1 produced, or make the opener report failure.
class RecordingHelpOpener : public HelpOpener {
 public:
  bool Open(const std::string& address) override {
    addresses.push_back(address);
    return answer;
  }
  std::vector<std::string> addresses;
  bool answer = true;
};

class LanguageDialogTest : public WindowTest {
 protected:
  // Routes acLingua to a real LanguageDialog, and routes F1 to the recording opener instead of the
  // desktop's opener.
  void SetUp() override {
    WindowTest::SetUp();
    context.createLanguageDialog = [this](MainWindow& w, QAction* origin) {
      new LanguageDialog(context, &w, origin);
    };
    context.helpOpener = &opener;
  }

  // The program's own language files.
  void InstallLanguages(const std::vector<std::string>& names) { sandbox.InstallLanguages(names); }
  void SaveLanguage(const std::string& language) { sandbox.SaveLanguage(language); }
  // Reads back the language the sandbox holds, which is where a confirmed choice of the dialog is
  // stored.
  std::string SavedLanguage() { return sandbox.SavedLanguage(); }

  LanguageDialog* OpenDialog() {
    Find<QAction>("acLingua")->trigger();
    auto* dialog = window->findChild<LanguageDialog*>("fLingua");
    EXPECT_TRUE(dialog);
    return dialog;
  }
  // Returns the list's texts in display order. Tests sort them or look up an index, so the order
  // itself is not checked.
  static QStringList Items(LanguageDialog* d) {
    QStringList out;
    auto* list = d->findChild<QListWidget*>("lbLingue");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // Returns empty when nothing is selected, otherwise the text of the first selected entry.
  static QString Selected(LanguageDialog* d) {
    const auto items = d->findChild<QListWidget*>("lbLingue")->selectedItems();
    return items.isEmpty() ? QString() : items.front()->text();
  }

  RecordingHelpOpener opener;
};

TEST_F(LanguageDialogTest, ListsTheLanguageFilesWithTheCurrentOneAndCancelChangesNothing) {
  std::filesystem::create_directories(tmp.path() / "lng");
  InstallLanguages({"Italiano", "English"});
  SaveLanguage("English");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  auto* acLingua = Find<QAction>("acLingua");

  enum class How { Annulla, Escape, Close };
  // Each way of leaving without OK must close and free the dialog, enable acLingua again, keep the
  // main window open and leave English saved.
  for (How how : {How::Annulla, How::Escape, How::Close}) {
    SCOPED_TRACE(static_cast<int>(how));
    QPointer<LanguageDialog> dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // The title is the action's text with its mnemonic ampersand removed.
    EXPECT_EQ(dialog->windowTitle().toStdString(), acLingua->text().remove('&').toStdString());
    EXPECT_FALSE(acLingua->isEnabled()) << "not twice";
    EXPECT_EQ(dialog->size(), QSize(435, 211));
    QStringList items = Items(dialog);
    items.sort();
    EXPECT_EQ(items, (QStringList{"English", "Italiano"}));
    EXPECT_EQ(Selected(dialog), "English");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("btnOk")->isEnabled());

    // Choosing Italiano before leaving shows that only OK saves a selection.
    dialog->findChild<QListWidget*>("lbLingue")->setCurrentRow(Items(dialog).indexOf("Italiano"));
    switch (how) {
      case How::Annulla:
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnAnnulla"), Qt::LeftButton);
        break;
      case How::Escape:
        QTest::keyClick(dialog->findChild<QListWidget*>("lbLingue"), Qt::Key_Escape);
        break;
      case How::Close:
        dialog->close();
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(acLingua->isEnabled());
    EXPECT_EQ(SavedLanguage(), "English");
    EXPECT_TRUE(window->isVisible());
  }

  // The current language again: the dialog only closes.
  QPointer<LanguageDialog> dialog = OpenDialog();
  // BoxAnswerer records every message box, so an empty record proves that no restart warning
  // appeared.
  BoxAnswerer boxes;
  QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); }));
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(LanguageDialogTest, OkIsDisabledWhileNothingIsSelected) {
  std::filesystem::create_directories(tmp.path() / "lng");
  InstallLanguages({"English"});  // the current language, Italiano, has no file
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  LanguageDialog* dialog = OpenDialog();
  EXPECT_EQ(Items(dialog), QStringList{"English"});
  // With the current language absent from the list, nothing is preselected and OK starts disabled.
  // OK then follows the selection both ways.
  EXPECT_TRUE(Selected(dialog).isEmpty());
  auto* ok = dialog->findChild<QPushButton*>("btnOk");
  EXPECT_FALSE(ok->isEnabled());
  dialog->findChild<QListWidget*>("lbLingue")->setCurrentRow(0);
  EXPECT_TRUE(ok->isEnabled());
  dialog->findChild<QListWidget*>("lbLingue")->clearSelection();
  EXPECT_FALSE(ok->isEnabled());
  dialog->close();
}

// Every text of a window that English.ini translates (other than the
// Italian) shows its English; keys of texts set at run time are left out.
void ExpectEnglish(QWidget* w, const std::string& className, const IniFile& english, const IniFile& italiano,
                   const std::set<std::string>& setAtRunTime = {}) {
  // The section is the class name without its first letter, so TfMain gives fMain.
  const std::string section = className.substr(1);
  gui::WidgetComponent form(w, className);
  // Keys are built this way: the form by its section name, each component by its own name, and an
  // edit's label as edit name, a dot, then the label's name.
  std::vector<std::pair<std::string, Component*>> all{{section, &form}};
  for (Component* c : form.Components()) {
    all.push_back({c->Name(), c});
    if (Component* label = c->EditLabel()) all.push_back({c->Name() + "." + label->Name(), label});
  }
  int checked = 0;
  for (const auto& [key, c] : all) {
    for (const char* property : {"Caption", "Hint"}) {
      const std::string name = key + "." + property;
      const std::string value = MessageCatalogue::DecodificaTestoIni(english.ReadString(section, name, ""));
      const auto shown = c->GetText(property);
      // A key is skipped when English gives nothing for it, the widget has no such text, the text
      // is set at run time, or the English equals the Italian, since an equal text would prove
      // nothing.
      if (value.empty() || !shown || setAtRunTime.count(name) ||
          value == MessageCatalogue::DecodificaTestoIni(italiano.ReadString(section, name, "")))
        continue;
      EXPECT_EQ(*shown, value) << section << " " << key << "." << property;
      ++checked;
    }
  }
  // At least one text must have been compared, so a wrong section or class name cannot pass
  // unnoticed.
  EXPECT_GT(checked, 0) << section;
}

TEST_F(LanguageDialogTest, AnotherLanguageClosesTheProgramAndTheNextStartIsInEnglish) {
  std::filesystem::create_directories(tmp.path() / "lng");
  InstallLanguages({"Italiano", "English"});
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  Open({"/ini=" + ini});
  LanguageDialog* dialog = OpenDialog();
  EXPECT_EQ(Selected(dialog), "Italiano");
  auto* list = dialog->findChild<QListWidget*>("lbLingue");
  const int english = Items(dialog).indexOf("English");
  {
    BoxAnswerer boxes;
    // A double-click is OK for the entry clicked.
    const QPoint at = list->visualItemRect(list->item(english)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Selected(dialog), "English");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
    ASSERT_EQ(boxes.seen().size(), 1u) << "msg13 only, no exit question";
    EXPECT_EQ(boxes.seen()[0].text,
              "E' stata cambiata la lingua dell'applicazione.\nIl programma verrà chiuso per attivare la "
              "nuova configurazione.");
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Warning);
  }
  EXPECT_EQ(SavedLanguage(), "English");
  // The saved language changes to English while the running catalogue stays Italiano until the
  // next start.
  EXPECT_EQ(dm->Catalogue().Lingua(), "Italiano") << "a running program keeps its texts";

  // The next start, in English: the start-up's windows and the main window.
  window.reset();
  // The teardown runs in this order: the window, then the context's pointer to the data module,
  // then closing and freeing the module. The next Open then builds everything again from the saved
  // language.
  context.dm = nullptr;
  dm->Close();
  dm.reset();
  Open({"/ini=" + ini});
  EXPECT_EQ(dm->Catalogue().Lingua(), "English");
  const IniFile texts(tmp.str("lng/English.ini"));
  const IniFile italiano(tmp.str("lng/Italiano.ini"));
  EXPECT_EQ(window->windowTitle().toStdString(), "TESSAR - badge clocking transmission");
  ExpectEnglish(window.get(), "TfMain", texts, italiano);
  LanguageDialog* english_dialog = OpenDialog();
  // Its title is the command's.
  EXPECT_EQ(english_dialog->windowTitle().toStdString(), "Language");
  // fLingua.Caption is left out because the dialog's title comes from the command, as checked just
  // above.
  ExpectEnglish(english_dialog, "TfLingua", texts, italiano, {"fLingua.Caption"});
  english_dialog->close();
  ConfigurationFileDialog login(&dm->Catalogue());
  ExpectEnglish(&login, "TfLoginINI", texts, italiano);
  SplashWindow splash(&dm->Catalogue(), dm->NomeProdotto, dm->Title, dm->Description, dm->VersionText,
                      dm->NomeSocieta);
  // lbRightsNotice is filled at run time, so it is left out here and checked as a whole below.
  ExpectEnglish(&splash, "TfSplash", texts, italiano, {"lbRightsNotice.Caption"});
  EXPECT_EQ(splash.findChild<QLabel*>("lbRightsNotice")->text().toStdString(),
            "Copyright © Vestrando. All rights reserved.");
  EXPECT_EQ(splash.findChild<QLabel*>("lbDescrizione")->text().toStdString(),
            "sends transaction files to the federated applications");
  // This BoxAnswerer presses btnCancel, so the exit question is refused and close returns false.
  BoxAnswerer question({"btnCancel"});
  EXPECT_FALSE(window->close());
  ASSERT_EQ(question.seen().size(), 1u);
  EXPECT_EQ(question.seen()[0].text, "Exit TESSAR?");
}

TEST_F(LanguageDialogTest, F1AsksTheOpenerForTheGuideAtTheWindowsHelpNumber) {
  // Once the Italian guide exists, F1 builds a file address to it with a help anchor for the
  // window.
  const std::string guide = tmp.write("lng/Italiano.html", "<html></html>");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  QTest::keyClick(Find<QLineEdit>("edURL"), Qt::Key_F1);
  LanguageDialog* dialog = OpenDialog();
  QTest::keyClick(dialog->findChild<QListWidget*>("lbLingue"), Qt::Key_F1);
  dialog->close();
  ConfigurationFileDialog login(&dm->Catalogue(), &context);
  QTest::keyClick(login.findChild<QLineEdit*>("edNomeFile"), Qt::Key_F1);
  // The main window and the language dialog both ask for help-1, and the configuration dialog asks
  // for help-2.
  EXPECT_EQ(opener.addresses,
            (std::vector<std::string>{"file://" + guide + "#help-1", "file://" + guide + "#help-1",
                                      "file://" + guide + "#help-2"}));

  // No program to open it: told, with the guide's place.
  opener.answer = false;
  // With answer false the opener reports failure, and the box must name the guide's path.
  BoxAnswerer boxes;
  QTest::keyClick(window.get(), Qt::Key_F1);
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_NE(boxes.seen()[0].text.find(guide), std::string::npos) << boxes.seen()[0].text;

  // A missing guide: told, and the opener is not asked.
  std::filesystem::remove(guide);
  opener.addresses.clear();
  QTest::keyClick(window.get(), Qt::Key_F1);
  // The second box reports the missing guide, and the cleared record stays empty because the
  // opener is never called.
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[1].text, "Guida in linea non trovata:\n" + guide);
  EXPECT_TRUE(opener.addresses.empty());
}

}  // namespace
}  // namespace tessar::testing
