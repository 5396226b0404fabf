/*
 * Builds the program icon from six embedded PNG images, sized 16 to 256 pixels.
 */
#include "gui/program_icon.h"

namespace tessar::gui {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/tessar/icons/tessar-%1.png").arg(size));
  return icon;
}

}  // namespace tessar::gui
