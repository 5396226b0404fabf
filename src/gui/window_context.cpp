#include "gui/window_context.h"

#include <QDesktopServices>
#include <QUrl>
#include <filesystem>

#include "core/app/dm_main.h"
#include "core/app/help_opener.h"
#include "core/i18n/message_table_help.h"
#include "core/util/text.h"

namespace tessar {

void OpenWithDesktop(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void WindowContext::ShowHelp(int helpNumber) const {
  if (!dm) return;
  const std::string& guide = dm->HelpFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(guide, ec)) {
    dm->MessaggioAvviso(text::Formatta(dm->Messaggio(help_messages::kGuideNotFound), {guide}));
    return;
  }
  if (!helpOpener || !helpOpener->Open(HelpAddress(guide, helpNumber)))
    dm->MessaggioAvviso(text::Formatta(dm->Messaggio(help_messages::kGuideNotOpened), {guide}));
}

}  // namespace tessar
