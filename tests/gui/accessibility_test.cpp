// What assistive technologies see of the windows: the kind of each window,
// a name for every control, and every control reached with Tab.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "core/queue/run_settings.h"
#include "gui/configuration_file_dialog.h"
#include "gui/connection_test_dialog.h"
#include "gui/credentials_dialog.h"
#include "gui/language_dialog.h"
#include "gui/window_fonts.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// Returns NoRole when Qt gives no accessible interface for the widget, so a missing interface
// fails the role checks instead of dereferencing null.
QAccessible::Role RoleOf(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface ? iface->role() : QAccessible::NoRole;
}

// An empty string stands both for no interface and for no name, and either one fails the naming
// checks below.
std::string NameOf(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface ? iface->text(QAccessible::Name).toStdString() : std::string();
}

class AccessibilityTest : public WindowTest {
 protected:
  // Gives the context a default window font and a factory, so that triggering acLingua builds a
  // real LanguageDialog parented to the main window.
  void SetUp() override {
    WindowTest::SetUp();
    context.defaultWindowFont = gui::DefaultWindowFont();
    context.createLanguageDialog = [this](MainWindow& w, QAction* origin) {
      new LanguageDialog(context, &w, origin);
    };
  }

  // The dialog is looked up by its object name among the main window's children. A failed lookup
  // is recorded and null is returned, so callers must ASSERT on the result before they use it.
  LanguageDialog* OpenLanguageDialog() {
    Find<QAction>("acLingua")->trigger();
    auto* lingua = window->findChild<LanguageDialog*>("fLingua");
    EXPECT_NE(lingua, nullptr);
    return lingua;
  }

  // Every edit, tick box and button the program put in the window, with
  // what is wrong with it; Qt's own parts (the tab bar's scroll arrows, a
  // spin box's inner edit) are Qt's to name.
  static void ExpectNamedAndReachedWithTab(QWidget* root, const std::string& where) {
    SCOPED_TRACE(where);
    int seen = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QSpinBox*>(w) ||
                           qobject_cast<QCheckBox*>(w) || qobject_cast<QAbstractButton*>(w);
      // The check skips children whose names begin with qt_, and controls whose parent is a tab
      // bar or a spin box. Those are Qt's inner parts, named by Qt itself.
      if (!control || w->objectName().startsWith(QLatin1String("qt_"))) continue;
      if (qobject_cast<QTabBar*>(w->parentWidget()) || qobject_cast<QSpinBox*>(w->parentWidget())) continue;
      ++seen;
      const std::string name = w->objectName().toStdString();
      EXPECT_FALSE(NameOf(w).empty()) << name << " has no accessible name";
      EXPECT_NE(NameOf(w), "...") << name << " is named only by its dots";
      // Tab focus is tested as a bit of the focus policy, so TabFocus and StrongFocus pass while
      // ClickFocus and NoFocus fail.
      EXPECT_EQ(w->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << name << " is not reached with Tab";
    }
    // Guards against a root with no counted controls, where every check above would pass without
    // testing anything.
    EXPECT_GT(seen, 0);
  }
};

TEST_F(AccessibilityTest, WindowsAreReportedAsWindowAndDialogs) {
  // The configuration only needs to open the main window, since no run is started in these tests.
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  EXPECT_EQ(RoleOf(window.get()), QAccessible::Window) << "not a plain pane";
  EXPECT_EQ(NameOf(window.get()), window->windowTitle().toStdString());
  LanguageDialog* lingua = OpenLanguageDialog();
  ASSERT_TRUE(lingua);
  EXPECT_EQ(RoleOf(lingua), QAccessible::Dialog);
  lingua->close();
  // The configuration dialog is built directly, not through an action, and must still report
  // itself as a dialog.
  ConfigurationFileDialog login(&dm->Catalogue(), &context);
  EXPECT_EQ(RoleOf(&login), QAccessible::Dialog);
}

TEST_F(AccessibilityTest, ConversionFieldsAreNamedByTheirRowAndColumnAsTranslated) {
  // The translated row label carries an & mnemonic, and the expected names show it is dropped. A
  // field is named by its row label joined to its column label, as in "Badge Lunghezza cifre". The
  // sense and canteen fields carry only their own word.
  tmp.write("lng/Italiano.ini",
            "[fMain]\r\nlbConvLength.Caption=Lun&ghezza cifre\r\nlbConvTerminal.Caption=Lettore\r\n");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  const struct {
    const char* edit;
    const char* name;
  } cases[] = {
      {"edConvBadgePos", "Badge Posizione"},
      {"edConvBadgeLun", "Badge Lunghezza cifre"},
      {"edConvAnnoPos", "Anno Posizione"},
      {"edConvMinPos", "Minuti Posizione"},
      {"edConvSensoPos", "Verso Posizione"},
      {"edConvSensoE", "ENTRATA"},
      {"edConvSensoU", "USCITA"},
      {"edConvMensaSeq", "MENSA"},
      {"edConvCausLun", "Causale Lunghezza cifre"},
      {"edConvTermPos", "Lettore Posizione"},
      {"edConvTermLun", "Lettore Lunghezza cifre"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameOf(Find<QLineEdit>(c.edit)), c.name) << c.edit;
}

TEST_F(AccessibilityTest, BrowseButtonsAreNamedByTheirHintAndField) {
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  EXPECT_EQ(NameOf(Find<QPushButton>("btnSfoglia1")), "Sfoglia file transazioni");
  EXPECT_EQ(NameOf(Find<QPushButton>("btnSfoglia2")), "Sfoglia percorso salvataggio");
  ConfigurationFileDialog login(&dm->Catalogue(), &context);
  EXPECT_EQ(NameOf(login.findChild<QToolButton*>("btnSfoglia")), "Sfoglia");
}

TEST_F(AccessibilityTest, ConfigurationDialogsBrowseButtonFollowsTheNameOnTab) {
  // The dialog is built without a catalogue, then shown and activated, so that
  // QApplication::focusWidget reports the focus moves made by the key clicks.
  ConfigurationFileDialog login(nullptr);
  login.show();
  login.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  auto* name = login.findChild<QLineEdit*>("edNomeFile");
  auto* browse = login.findChild<QToolButton*>("btnSfoglia");
  name->setFocus();
  ASSERT_TRUE(WaitFor([&] { return name->hasFocus(); }));
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), browse);
  // From the browse button, Tab goes on to OK, so the browse button sits between the name edit and
  // OK in the tab chain.
  QTest::keyClick(browse, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), login.findChild<QPushButton*>("btnOk")) << "and on round";
}

TEST_F(AccessibilityTest, EveryControlOfEveryWindowHasANameAndIsReachedWithTab) {
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  ExpectNamedAndReachedWithTab(window.get(), "main window");
  LanguageDialog* lingua = OpenLanguageDialog();
  ASSERT_TRUE(lingua);
  ExpectNamedAndReachedWithTab(lingua, "language dialog");
  lingua->close();
  ConfigurationFileDialog login(&dm->Catalogue(), &context);
  ExpectNamedAndReachedWithTab(&login, "configuration dialog");
  // Code 407 with a proxy address builds the dialog for proxy credentials; only its controls
  // matter here.
  gui::CredentialsDialog credentials(dm->Catalogue(), 407, "proxy.example:3128", "demo", window.get());
  ExpectNamedAndReachedWithTab(&credentials, "credentials dialog");
  gui::ConnectionTestThreads threads;
  {
    gui::ConnectionTestDialog test(dm->Catalogue(), RunSettings{}, threads, window.get());
    ExpectNamedAndReachedWithTab(&test, "connection test dialog");
  }
}

}  // namespace
}  // namespace tessar::testing
