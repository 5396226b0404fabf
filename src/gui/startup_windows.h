#pragma once
#include <functional>
#include <memory>

#include "gui/qt_translations.h"

namespace tessar {

class TessarStartup;
class ConfigurationFileDialog;
class SplashWindow;
struct WindowContext;

namespace gui {

// The windows of the start-up: the splash, created once the title and
// version are known and shown unless "nosplash", and the configuration
// dialog, which the selection of the configuration file shows while the
// splash's timer runs. Binds the data module's start-up hooks for its
// lifetime, and keeps Qt's own texts in the language the start-up activated
// from the splash on.
class StartupWindows {
 public:
  // context: the configuration dialog's font and guide (may be null).
  explicit StartupWindows(TessarStartup& dm, const WindowContext* context = nullptr);
  ~StartupWindows();
  StartupWindows(const StartupWindows&) = delete;
  StartupWindows& operator=(const StartupWindows&) = delete;

  SplashWindow* Splash() const { return splash_.get(); }

  // Once the start-up is over: when it succeeded with the splash on screen,
  // waits (turning the event loop) until the splash is dismissed; then
  // hides it in every case and releases the configuration dialog.
  void AwaitSplash(bool started);

  // The physical state of Ctrl at the moment of the call; tests replace it.
  std::function<bool()> controlHeld;

 private:
  TessarStartup& dm_;
  const WindowContext* context_;
  QtTranslations qtTexts_;
  std::unique_ptr<SplashWindow> splash_;
  std::unique_ptr<ConfigurationFileDialog> dialog_;
};

}  // namespace gui
}  // namespace tessar
