#pragma once
#include <QFont>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QObject;

namespace tessar {

class HelpOpener;
class Startup;
class MainWindow;
class BaseWindow;

// The desktop's program for the file's type.
void OpenWithDesktop(const std::string& path);

// What the program's windows share: set up once by the window front (or a
// test) and passed to every window that needs it, so that no window keeps
// class-wide values of its own. It outlives the windows it is passed to.
struct WindowContext {
  // Through it the windows reach the shared services; none: the windows keep
  // their built-in texts and ask nothing.
  Startup* dm = nullptr;
  // The font every dialog built on the base window takes; none keeps Qt's.
  std::optional<QFont> defaultWindowFont;
  // The opener of the user guide for F1; none: F1 tells where the guide is.
  HelpOpener* helpOpener = nullptr;
  // The first base window created, set and cleared by the window itself.
  BaseWindow* mainWindow = nullptr;
  // Opens the language dialog with the main window as owner and the action as
  // origin; none means the command does nothing.
  std::function<void(MainWindow& owner, QAction* origin)> createLanguageDialog;
  // Opens the conversion test's result.
  std::function<void(const std::string& path)> openFile = OpenWithDesktop;

  // Opens the guide of the active language at the help number; a guide that
  // is missing, or that no program could open, is told in a box, with the
  // guide's place. An opener left running is watched while the main window
  // (else from, when given) lives, and its failure told the same way.
  void ShowHelp(int helpNumber, QObject* from = nullptr) const;

 private:
  void WatchHelpOpener(QObject* from) const;
  void TellHelpNotShown() const;
};

}  // namespace tessar
