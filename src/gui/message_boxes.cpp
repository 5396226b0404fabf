#include "gui/message_boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "core/i18n/message_table_gui.h"
#include "core/ui/box_text.h"
#include "gui/gui_thread.h"

namespace tessar::gui {

QString WithLineBreaks(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

namespace {

// What the box's screen holds of its text: a line of the widest letter beside
// the icon, and the lines that leave room for the buttons and the opened
// details (a line may wrap once more in the box).
BoxExcerptLimits LimitsFor(const QMessageBox& box) {
  QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  const QFontMetrics metrics(box.font());
  constexpr int kBesideText = 160;  // icon, margins, frame
  constexpr int kBelowText = 280;   // buttons, opened details, margins, frame
  BoxExcerptLimits limits;
  const int width = std::min(area.width(), 1000) - kBesideText;
  limits.lineChars = static_cast<std::size_t>(
      std::max(20, width / std::max(1, metrics.horizontalAdvance(QLatin1Char('W')))));
  const int lines = (area.height() - kBelowText) / std::max(1, 2 * metrics.lineSpacing());
  limits.maxLines = static_cast<std::size_t>(std::clamp(lines, 3, 20));
  limits.maxChars = std::min<std::size_t>(limits.maxLines * limits.lineChars, 1200);
  return limits;
}

}  // namespace

MessageBoxes::MessageBoxes(Messages& messages, QObject* parent) : QObject(parent), messages_(messages) {}

QString MessageBoxes::ButtonText(const MessageRecord& record) const {
  // The catalogue answers nothing until a language is active.
  std::string text = Messaggio(messages_, record);
  if (text.empty()) text = record.def;
  return QString::fromStdString(text);
}

int MessageBoxes::MostraMessaggio(const std::string& caption, const std::string& text, int flags) {
  int result = IDCANCEL;
  const QString c = QString::fromStdString(caption);
  RunOnGuiThread(this, [&] { result = Mostra(c, text, flags); });
  return result;
}

int MessageBoxes::Mostra(const QString& caption, const std::string& text, int flags) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONWARNING:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  // Modal for the whole application, over the window the user was working in.
  QMessageBox box(icon, caption, {}, QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  const BoxExcerpt excerpt = ExcerptForBox(text, LimitsFor(box));
  box.setText(WithLineBreaks(excerpt.shown));
  if (excerpt.cut) box.setDetailedText(WithLineBreaks(text));
  QPushButton* ok =
      box.addButton(ButtonText(FindRecord(gui_messages::kTable, "msg01")), QMessageBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  QPushButton* cancel = nullptr;
  if ((flags & 0xF) == MB_OKCANCEL) {
    cancel = box.addButton(ButtonText(FindRecord(gui_messages::kTable, "msg02")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    box.setEscapeButton(cancel);
    box.setDefaultButton((flags & MB_DEFBUTTON2) ? cancel : ok);
  } else {
    box.setEscapeButton(ok);
    box.setDefaultButton(ok);
  }
  box.exec();
  if (box.clickedButton() == ok) return IDOK;
  // Escape or the close box: Cancel when there is one, else the only button.
  return cancel ? IDCANCEL : IDOK;
}

}  // namespace tessar::gui
