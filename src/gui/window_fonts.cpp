/*
 * Builds the program's fonts, each listing a preferred face first and the desktop's matching
 * system font family second, with a style hint for when neither face is found.
 */
#include "gui/window_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace tessar::gui {

namespace {
QFont WithFallback(const QString& face, QFontDatabase::SystemFont fallback, QFont::StyleHint hint) {
  QFont font = QFontDatabase::systemFont(fallback);
  font.setFamilies(QStringList{face, font.family()});
  font.setStyleHint(hint);
  return font;
}
}  // namespace

QFont MainWindowFont() {
  QFont font = WithFallback(QStringLiteral("Trebuchet MS"), QFontDatabase::GeneralFont, QFont::SansSerif);
  // 13 pixels at 96 dots per inch, in points so that it grows with the screen's
  // resolution as the window does.
  font.setPointSizeF(13 * 72.0 / 96);
  return font;
}

QFont DefaultWindowFont() {
  QFont font = WithFallback(QStringLiteral("MS Sans Serif"), QFontDatabase::GeneralFont, QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

QFont FixedPitchFont(int pointSize, bool bold) {
  QFont font = WithFallback(QStringLiteral("Lucida Console"), QFontDatabase::FixedFont, QFont::Monospace);
  font.setPointSize(pointSize);
  font.setBold(bold);
  return font;
}

QFont SplashFont(int pixelSize, bool bold) {
  QFont font = WithFallback(QStringLiteral("Tahoma"), QFontDatabase::GeneralFont, QFont::SansSerif);
  // A pixel size stays the same whatever the screen's resolution, unlike the point sizes above.
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace tessar::gui
