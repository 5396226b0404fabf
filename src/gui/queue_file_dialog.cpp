/*
 * Shows a queue file read-only: the title carries the file's name, a label shows its path, and a
 * fixed-pitch editor shows the text with no wrapping, above a single close button. Text returns
 * the text as shown, with CR LF turned into line breaks.
 */
#include "gui/queue_file_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/message_table_coda.h"
#include "core/util/text.h"
#include "gui/window_fonts.h"

namespace tessar::gui {

QueueFileDialog::QueueFileDialog(Messages& messages, const std::string& name, const std::string& path,
                                 const std::string& text, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("fCodaMostra"));
  setWindowTitle(
      QString::fromStdString(text::Formatta(Messaggio(messages, azioni_coda::kViewTitle), {name})));
  setSizeGripEnabled(true);
  resize(760, 420);

  // Which file, and where: the queue, the held files or the delivered ones.
  auto* lbCodaMostraFile = new QLabel(QString::fromStdString(path), this);
  lbCodaMostraFile->setObjectName(QStringLiteral("lbCodaMostraFile"));
  // Plain text, so the path is shown as written and never read as markup.
  lbCodaMostraFile->setTextFormat(Qt::PlainText);
  lbCodaMostraFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbCodaMostraFile->setWordWrap(true);

  pteCodaMostra_ = new QPlainTextEdit(this);
  pteCodaMostra_->setObjectName(QStringLiteral("pteCodaMostra"));
  pteCodaMostra_->setReadOnly(true);
  // No wrapping, so each line of the file stays on one line of the view, however long.
  pteCodaMostra_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pteCodaMostra_->setFont(FixedPitchFont(9, false));
  // Each CR LF the portal gets is one line here.
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  pteCodaMostra_->setPlainText(shown);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* close = buttons->addButton(
      QString::fromStdString(Messaggio(messages, azioni_coda::kViewClose)), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("btnCodaMostraChiudi"));
  // The close button has the reject role, so it, Escape and the close box all end the dialog the
  // same way, with reject.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(lbCodaMostraFile);
  v->addWidget(pteCodaMostra_, 1);
  v->addWidget(buttons);
}

QString QueueFileDialog::Text() const {
  return pteCodaMostra_->toPlainText();
}

}  // namespace tessar::gui
