#include "gui/startup_windows.h"

#include <QApplication>
#include <QEventLoop>

#include "core/app/tessar_startup.h"
#include "gui/configuration_file_dialog.h"
#include "gui/splash_window.h"

namespace tessar::gui {

StartupWindows::StartupWindows(TessarStartup& dm, const WindowContext* context) : dm_(dm), context_(context) {
  // The key's current state, queried from the display: not a queued event.
  controlHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); };
  dm.DialogKeyHeld = [this] { return controlHeld && controlHeld(); };
  dm.CreateSplash = [this] {
    // The start-up creates the splash right after it has activated the
    // language: from here on, before any dialog, Qt's own texts follow it.
    qtTexts_.Load(dm_.Catalogue(), dm_.Catalogue().Lingua());
    splash_ = std::make_unique<SplashWindow>(&dm_.Catalogue(), dm_.NomeProdotto, dm_.Title, dm_.Description,
                                             dm_.VersionText, dm_.NomeSocieta);
    if (dm_.NoSplash) return;
    splash_->show();
    splash_->raise();
    splash_->activateWindow();
    QApplication::processEvents();
  };
  dm.ConfigurationDialog = [this](const std::string& proposed) -> std::optional<std::string> {
    if (!dialog_) {
      // Above the splash: a dialog stays in front of the window it belongs to.
      QWidget* over = splash_ && splash_->isVisible() ? splash_.get() : nullptr;
      dialog_ = std::make_unique<ConfigurationFileDialog>(&dm_.Catalogue(), context_, over);
    }
    return dialog_->Ask(proposed);
  };
}

StartupWindows::~StartupWindows() {
  dm_.DialogKeyHeld = [] { return false; };
  dm_.CreateSplash = nullptr;
  dm_.ConfigurationDialog = nullptr;
  dialog_.reset();
}

void StartupWindows::AwaitSplash(bool started) {
  dialog_.reset();
  if (!splash_) return;
  if (started && splash_->isVisible() && !splash_->Dismissed()) {
    QEventLoop loop;
    QObject::connect(splash_.get(), &SplashWindow::dismissed, &loop, &QEventLoop::quit);
    loop.exec();
  }
  splash_->hide();
}

}  // namespace tessar::gui
