#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tessar::gui {

// The start-up of the window front and its event loop; the process exit code
// (the run's outcome when unattended, else 0).
// platformStarted: called once QApplication has its display.
int RunWindowFront(int argc, char** argv, const std::function<void()>& platformStarted = {});

}  // namespace tessar::gui
