#pragma once
#include <QFont>

namespace tessar::gui {

// The Windows faces first, the desktop's own as the fallback, so that the
// windows look as designed where the Windows fonts are installed and still
// right where they are not.
QFont MainWindowFont();                          // "Trebuchet MS", 13 pixels at 96 dpi
QFont DefaultWindowFont();                       // "MS Sans Serif", 8 points
QFont FixedPitchFont(int pointSize, bool bold);  // "Lucida Console"
QFont SplashFont(int pixelSize, bool bold);      // "Tahoma"

}  // namespace tessar::gui
