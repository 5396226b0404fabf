#include "gui/window_context.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "core/app/help_opener.h"
#include "core/app/startup.h"
#include "core/i18n/message_table_help.h"
#include "core/util/text.h"
#include "gui/base_window.h"

namespace tessar {

void OpenWithDesktop(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void WindowContext::TellHelpNotShown() const {
  if (dm) dm->MessaggioAvviso(text::Formatta(dm->Messaggio(help_messages::kGuideNotOpened), {dm->HelpFile}));
}

void WindowContext::ShowHelp(int helpNumber, QObject* from) const {
  if (!dm) return;
  const std::string& guide = dm->HelpFile;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(guide, ec)) {
    dm->MessaggioAvviso(text::Formatta(dm->Messaggio(help_messages::kGuideNotFound), {guide}));
    return;
  }
  if (!helpOpener || !helpOpener->Open(HelpAddress(guide, helpNumber))) {
    TellHelpNotShown();
    return;
  }
  if (helpOpener->Watching()) WatchHelpOpener(from);
}

void WindowContext::WatchHelpOpener(QObject* from) const {
  QObject* owner = mainWindow ? mainWindow : from;
  if (!owner) return;
  // One watch serves every opener left running.
  if (owner->findChild<QTimer*>(QStringLiteral("helpOpenerWatch"), Qt::FindDirectChildrenOnly)) return;
  auto* timer = new QTimer(owner);
  timer->setObjectName(QStringLiteral("helpOpenerWatch"));
  timer->setInterval(200);
  QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
    const int failures = helpOpener ? helpOpener->LateFailures() : 0;
    const bool more = helpOpener && helpOpener->Watching();
    // Stopped while the box is up: its own event loop would run the watch again.
    timer->stop();
    if (failures > 0) TellHelpNotShown();
    if (more) {
      timer->start();
      return;
    }
    // Nameless from now on: a press before it goes starts a watch of its own.
    timer->setObjectName(QString());
    timer->deleteLater();
  });
  timer->start();
}

}  // namespace tessar
