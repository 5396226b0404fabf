/*
 * Puts Qt's own texts into the program's language. QtLocale picks the locale from the language
 * file's key, then from a fixed table of names, and returns empty otherwise. Load removes any
 * translator installed before, loads Qt's "qtbase" catalogue for that locale from Qt's
 * translations path, and installs it; translator_ keeps it so that the destructor can remove it.
 */
#include "gui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <utility>

#include "core/i18n/message_table_gui.h"

namespace tessar::gui {

std::string QtLocale(Messages& texts, const std::string& language) {
  const auto& record = gui_messages::kLocale;
  // Read without a default: a language file without the key must not get the Italian one.
  std::string locale = texts.LeggiTesto("messages", record.unit, record.id, false, "");
  if (!locale.empty()) return locale;
  static const std::pair<const char*, const char*> known[] = {
      {"Italiano", "it"}, {"English", "en"}, {"Deutsch", "de"},
      {"Français", "fr"}, {"Español", "es"}, {"Português", "pt"},
  };
  for (const auto& [name, code] : known)
    if (language == name) return code;
  return {};
}

QtTranslations::~QtTranslations() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

bool QtTranslations::Load(Messages& texts, const std::string& language) {
  // Removed even when the new load fails, so a failure leaves Qt's English rather than the
  // previous language.
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
  const std::string locale = QtLocale(texts, language);
  if (locale.empty()) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QString::fromStdString(locale)), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // Installed only once the load has succeeded.
  QCoreApplication::installTranslator(translator.get());
  translator_ = std::move(translator);
  return true;
}

}  // namespace tessar::gui
