// Texts of the window front that come from outside its own windows: the
// display probe's reasons and Qt's own dialogs and menus, in the program's
// language.
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <memory>

#include "core/i18n/message_catalogue.h"
#include "core/settings/user_store.h"
#include "gui/display_probe.h"
#include "gui/message_boxes.h"
#include "gui/qt_translations.h"
#include "gui/startup_windows.h"
#include "support/program_sandbox.h"
#include "support/recording_messages.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// The items of a line edit's standard context menu, without accelerators.
QStringList EditMenuItems() {
  QLineEdit edit;
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items << a->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
  return items;
}

bool QtHasItalian() {
  return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_it.qm"));
}

class QtTextsTest : public TempDirTest {
 protected:
  QtTextsTest() : registry(tmp.str("registry")) {
    std::filesystem::create_directories(tmp.path() / "bin");
    std::filesystem::create_directories(tmp.path() / "lng");
  }
  void InstallLanguages() {
    for (const char* name : {"Italiano.ini", "English.ini"})
      std::filesystem::copy_file(std::string(TESSAR_SOURCE_DIR) + "/lng/" + name, tmp.path() / "lng" / name);
  }
  std::unique_ptr<MessageCatalogue> Catalogue(const std::string& language) {
    auto catalogue = std::make_unique<MessageCatalogue>(
        tmp.str("bin", true), false,
        [this]() -> UserStore& {
          registry.OpenKey("\\SOFTWARE\\Vestrando\\TESSAR\\{default}", true);
          return registry;
        },
        boxes);
    catalogue->ImpostaLingua(language);
    return catalogue;
  }

  UserStore registry;
  RecordingMessages boxes;
};

// Why the window cannot open, as the program tells it before its exit code 3.
TEST_F(QtTextsTest, DisplayProbeTellsItsReasonInTheLanguage) {
  InstallLanguages();
  const struct {
    const char* platform;
    const char* wayland;
    const char* english;
    const char* italian;
  } cases[] = {
      {"xcb", "", "DISPLAY is not set", "DISPLAY non impostato"},
      {"wayland", "", "WAYLAND_DISPLAY is not set", "WAYLAND_DISPLAY non impostato"},
      {"wayland", "/nonexistent/wayland-97",
       "the Wayland display \"/nonexistent/wayland-97\" does not answer",
       "il display Wayland \"/nonexistent/wayland-97\" non risponde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.wayland);
    TemporaryEnvironment env;
    env.Set("QT_QPA_PLATFORM", c.platform);
    env.Set("DISPLAY", "");
    env.Set("WAYLAND_DISPLAY", c.wayland);
    for (const char* language : {"English", "Italiano"}) {
      auto catalogue = Catalogue(language);
      gui::DisplayProbe probe;
      std::string reason;
      EXPECT_FALSE(probe.Usable(*catalogue, reason));
      EXPECT_EQ(reason, std::string(language) == "English" ? c.english : c.italian);
    }
  }
}

// The language file names the locale of Qt's texts; a file without it falls
// back on the language's name.
TEST_F(QtTextsTest, QtLocaleFromTheLanguageFileElseTheName) {
  InstallLanguages();
  tmp.write("lng/Deutsch.ini", "[messages]\r\ngui.msg01=OK\r\n");
  tmp.write("lng/Klingon.ini", "[messages]\r\ngui.msg01=OK\r\n");
  tmp.write("lng/Svenska.ini", "[messages]\r\ngui.locale=sv\r\n");
  const struct {
    const char* language;
    const char* locale;
  } cases[] = {{"Italiano", "it"}, {"English", "en"}, {"Deutsch", "de"}, {"Svenska", "sv"}, {"Klingon", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(gui::QtLocale(*Catalogue(c.language), c.language), c.locale);
  }
}

// The start-up's windows put Qt's own texts in the language the start-up
// activated: an edit field's menu of the configuration dialog, the file
// dialog of the main window.
class StartupQtTextsTest : public WindowTest {
 protected:
  void TearDown() override {
    startup.reset();
    WindowTest::TearDown();
    boxes.reset();
  }

  void Start(const std::string& language) {
    sandbox.InstallLanguages({"Italiano", "English"});
    sandbox.SaveLanguage(language);
    // A help request stops the start-up right after the splash's creation.
    dm = std::make_unique<TessarStartup>(sandbox.Options({"/nosplash", "/help"}), sandbox.LockFolder());
    dm->OpenHelp = [](const std::string&) { return true; };
    boxes = std::make_unique<gui::MessageBoxes>(dm->Catalogue());
    dm->SetUserMessages(*boxes);
    startup = std::make_unique<gui::StartupWindows>(*dm);
    EXPECT_FALSE(dm->Start());
    EXPECT_EQ(dm->Catalogue().Lingua(), language);
  }

  std::unique_ptr<gui::MessageBoxes> boxes;
  std::unique_ptr<gui::StartupWindows> startup;
};

TEST_F(StartupQtTextsTest, QtsOwnMenuFollowsTheLanguageWhileTheStartupWindowsLive) {
  if (!QtHasItalian())
    GTEST_SKIP() << "Qt's Italian catalogue qtbase_it.qm is not installed (qt6-translations-l10n)";
  std::filesystem::create_directories(tmp.path() / "lng");
  EXPECT_TRUE(EditMenuItems().contains(QStringLiteral("Select All")));

  Start("Italiano");
  const QStringList italian = EditMenuItems();
  EXPECT_TRUE(italian.contains(QStringLiteral("Seleziona tutto"))) << italian.join(", ").toStdString();
  EXPECT_FALSE(italian.contains(QStringLiteral("Select All")));

  startup.reset();
  EXPECT_TRUE(EditMenuItems().contains(QStringLiteral("Select All"))) << "taken away with the windows";
}

TEST_F(StartupQtTextsTest, EnglishKeepsQtsEnglish) {
  std::filesystem::create_directories(tmp.path() / "lng");
  Start("English");
  const QStringList english = EditMenuItems();
  EXPECT_TRUE(english.contains(QStringLiteral("Select All"))) << english.join(", ").toStdString();
}

}  // namespace
}  // namespace tessar::testing
