#include "gui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "core/i18n/message_table_gui.h"
#include "gui/gui_thread.h"

namespace tessar::gui {

QString WithLineBreaks(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

MessageBoxes::MessageBoxes(Messages& messages, QObject* parent) : QObject(parent) {
  ok_ = QString::fromStdString(Messaggio(messages, FindRecord(gui_messages::kTable, "msg01")));
  cancel_ = QString::fromStdString(Messaggio(messages, FindRecord(gui_messages::kTable, "msg02")));
}

int MessageBoxes::MostraMessaggio(const std::string& caption, const std::string& text, int flags) {
  int result = IDCANCEL;
  const QString c = QString::fromStdString(caption);
  const QString t = WithLineBreaks(text);
  RunOnGuiThread(this, [&] { result = Mostra(c, t, flags); });
  return result;
}

int MessageBoxes::Mostra(const QString& caption, const QString& text, int flags) {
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
  QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* ok = box.addButton(ok_, QMessageBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  QPushButton* cancel = nullptr;
  if ((flags & 0xF) == MB_OKCANCEL) {
    cancel = box.addButton(cancel_, QMessageBox::RejectRole);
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
