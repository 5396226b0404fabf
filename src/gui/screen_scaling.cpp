/*
 * Sets Qt's scale-factor rounding policy to RoundPreferFloor before the application exists.
 */
#include "gui/screen_scaling.h"

#include <QGuiApplication>

namespace tessar::gui {

void UseWholePixelRatios() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
}

}  // namespace tessar::gui
