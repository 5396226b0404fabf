#pragma once
#include <string>

namespace tessar::gui {

// Whether Qt can open its windows here, found out before QApplication exists
// (which aborts the process when its platform cannot start). False with the
// reason when no display is named, or the named one does not answer.
bool UsableDisplay(std::string& reason);

}  // namespace tessar::gui
