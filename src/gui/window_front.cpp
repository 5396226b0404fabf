#include "gui/window_front.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "core/app/help_opener.h"
#include "core/app/tessar_startup.h"
#include "gui/configuration_file_dialog.h"
#include "gui/language_dialog.h"
#include "gui/main_window.h"
#include "gui/message_boxes.h"
#include "gui/program_icon.h"
#include "gui/screen_scaling.h"
#include "gui/startup_windows.h"
#include "gui/window_context.h"
#include "gui/window_fonts.h"

namespace tessar::gui {

namespace {

class FirstPaintExit : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      // The steady clock is the system's monotonic clock: the benchmark
      // compares it with the moment it started the process.
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::printf("first-paint %lld\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
      std::fflush(stdout);
      QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
};

}  // namespace

int RunWindowFront(int argc, char** argv, std::vector<std::string> arguments,
                   const std::function<void()>& platformStarted) {
  UseWholePixelRatios();
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("TESSAR"));
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/tessar/icons/tessar-%1.png").arg(size));
  app.setWindowIcon(icon);
  if (platformStarted) platformStarted();

  Services::Options options;
  options.arguments = std::move(arguments);
  TessarStartup dm(std::move(options));
  MessageBoxes boxes(dm.Catalogue());
  dm.SetUserMessages(boxes);
  // The window is never held up by the opener: a failure it finds later is
  // told all the same.
  DesktopHelpOpener::Options openerOptions;
  openerOptions.answerWait = std::chrono::milliseconds(250);
  DesktopHelpOpener helpOpener(openerOptions);
  dm.OpenHelp = [&helpOpener](const std::string& address) { return helpOpener.Open(address); };
  WindowContext context;
  context.dm = &dm;
  context.helpOpener = &helpOpener;
  context.defaultWindowFont = DefaultWindowFont();
  context.createLanguageDialog = [&context](MainWindow& window, QAction* origin) {
    new LanguageDialog(context, &window, origin);
  };
  StartupWindows startup(dm, &context);

  const bool started = dm.Start();
  int code = ToInt(dm.StopCode());
  // The main window comes once the splash is dismissed, or at once when the
  // start-up took longer than the splash's time.
  startup.AwaitSplash(started);
  if (started) {
    boxes.SetCaption(dm.NomeProdotto);
    auto window = std::make_unique<MainWindow>(dm, context);
    // For the start-up benchmark: the process ends once the window has painted.
    if (std::getenv("TESSAR_EXIT_AT_FIRST_PAINT"))
      window->installEventFilter(new FirstPaintExit(window.get()));
    window->show();
    if (dm.ModoSviluppo()) {
      // Capture mode: the dialogs this run may never open record their texts too.
      ConfigurationFileDialog{&dm.Catalogue(), &context};
      delete new LanguageDialog(context, window.get(), nullptr);
    }
    app.exec();
    code = window->ExitCode();
    window.reset();
  }
  context.dm = nullptr;
  try {
    dm.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TESSAR: %s\n", e.what());
  }
  return code;
}

}  // namespace tessar::gui
