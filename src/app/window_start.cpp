// The window program's front selection: the window wherever a display answers.
#include "app/window_start.h"

#include "gui/display_probe.h"
#include "gui/window_front.h"

namespace tessar::app {

std::optional<int> StartWindowFront(int argc, char** argv, const std::vector<std::string>& arguments,
                                    Messages& texts, std::string& reason) {
  gui::DisplayProbe probe;
  if (!probe.Usable(texts, reason)) return std::nullopt;
  return gui::RunWindowFront(argc, argv, arguments, [&probe] { probe.Release(); });
}

}  // namespace tessar::app
