#pragma once

namespace tessar::gui {

// To be called before QApplication exists. Qt 6 turns a screen of 120 or 144
// dots per inch into a fractional pixel ratio (1.25, 1.5) and reports 96 to
// the program, so the base window's sizing rule never saw the screen's
// resolution and no window could land on its whole-pixel size. Rounding the
// ratio down to a whole one below 1.75 keeps one pixel a screen pixel: the
// screen's own resolution reaches the rule, fonts in points grow with it, and
// the windows take their sizes from the rule.
void UseWholePixelRatios();

}  // namespace tessar::gui
