#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/messages.h"

namespace tessar::app {

// Runs the window front where it can open and returns the process exit code;
// nullopt, with the reason in the texts' language, where it cannot (the
// caller then runs the console or says why). The window program links Qt and
// opens the window itself; the headless program hands the start over to the
// window program installed beside it (window_handoff.cpp). arguments: the
// command line as checked, which the window program in this process takes; a
// program handed over to gets argv as it was.
std::optional<int> StartWindowFront(int argc, char** argv, const std::vector<std::string>& arguments,
                                    Messages& texts, std::string& reason);

}  // namespace tessar::app
