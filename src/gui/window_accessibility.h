#pragma once

namespace tessar::gui {

// Makes the program's own windows known to assistive technologies as what
// they are: a plain QWidget window is reported as a client area ("filler"),
// which a screen reader does not announce when it opens. The base window is
// reported as a window, a base window shown as a dialog as a dialog. Safe to
// call more than once; the base window calls it as it is built.
void InstallWindowAccessibility();

}  // namespace tessar::gui
