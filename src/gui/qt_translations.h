#pragma once
#include <QTranslator>
#include <memory>
#include <string>

#include "core/i18n/messages.h"

namespace tessar::gui {

// The locale of Qt's own texts for a language of the program: the language
// file's "gui.locale" ("it", "en"), else one of a few known names
// (Italiano, English, ...), else empty.
std::string QtLocale(Messages& texts, const std::string& language);

// Qt's own texts (the file and folder dialogs, an edit field's context menu)
// in the program's language: Qt's catalogue "qtbase_<locale>.qm" from Qt's
// translations folder (on Debian, package qt6-translations-l10n). Without it
// those texts stay Qt's English.
class QtTranslations {
 public:
  QtTranslations() = default;
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Installs the catalogue of the language (replacing one installed before);
  // false when Qt has none for it here. Needs the QApplication.
  bool Load(Messages& texts, const std::string& language);

 private:
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace tessar::gui
