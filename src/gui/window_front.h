#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessar::gui {

// The start-up of the window front and its event loop; the process exit code
// (the run's outcome when unattended, 0 for an interactive session, the
// start-up's stop code when it stopped).
// argc, argv: for QApplication; arguments: the program's command line as
// checked (long forms in their "/" form).
// platformStarted: called once QApplication has its display.
int RunWindowFront(int argc, char** argv, std::vector<std::string> arguments,
                   const std::function<void()>& platformStarted = {});

}  // namespace tessar::gui
