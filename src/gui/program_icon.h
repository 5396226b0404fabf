#pragma once
#include <QIcon>

namespace tessar::gui {

// The program's icon in every size it is drawn in.
QIcon ProgramIcon();

}  // namespace tessar::gui
