// GoogleTest over a QApplication: the widget tests need one for the whole run.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "gui/screen_scaling.h"

// Qt is not built with the sanitizers: ThreadSanitizer cannot see the locks
// and atomics inside it and reports Qt's own threads (its thread pool, queued
// calls between threads) as racing; the leak checker finds what the session
// bus and font configuration libraries keep to the end of the process.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\nrace:libglib-2.0.so\n"
         "race:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  // CTest sets it too; this keeps a test run by hand off the desktop.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The windows scale as in the program.
  tessar::gui::UseWholePixelRatios();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
