/*
 * Builds an application-modal dialog that asks for a user name and a password. Its texts come from
 * the GUI message table, and its question names the host that asked. The caller runs it and, once
 * it is accepted, reads UserName and Password, which return the edits' current texts.
 */
#include "gui/credentials_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/message_table_gui.h"
#include "core/util/text.h"

namespace tessar::gui {

namespace {
// Looks up a message record in the catalogue and converts the text to a QString.
QString M(Messages& m, const MessageRecord& record) {
  return QString::fromStdString(Messaggio(m, record));
}
}  // namespace

CredentialsDialog::CredentialsDialog(Messages& m, long status, const std::string& host,
                                     const std::string& userName, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("fCredentials"));
  setWindowTitle(M(m, FindRecord(gui_messages::kTable, "msg08")));
  // Application-modal: no other window of the program takes input while this one is open.
  setWindowModality(Qt::ApplicationModal);

  // Status 407 picks msg04; any other status, 401 included, picks msg03. Formatta then puts the
  // host into the chosen text.
  const std::string question = status == 407 ? Messaggio(m, FindRecord(gui_messages::kTable, "msg04"))
                                             : Messaggio(m, FindRecord(gui_messages::kTable, "msg03"));
  lbMessage_ = new QLabel(QString::fromStdString(text::Formatta(question, {host})), this);
  lbMessage_->setObjectName(QStringLiteral("lbMessage"));
  lbMessage_->setWordWrap(true);
  // The host is the settings' or a portal's: never markup.
  lbMessage_->setTextFormat(Qt::PlainText);

  edUserName_ = new QLineEdit(QString::fromStdString(userName), this);
  edUserName_->setObjectName(QStringLiteral("edUserName"));
  edPassword_ = new QLineEdit(this);
  edPassword_->setObjectName(QStringLiteral("edPassword"));
  // Password echo mode hides the characters as they are typed.
  edPassword_->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  auto* lbUser = new QLabel(M(m, FindRecord(gui_messages::kTable, "msg06")), this);
  auto* lbPassword = new QLabel(M(m, FindRecord(gui_messages::kTable, "msg07")), this);
  for (QLabel* l : {lbUser, lbPassword}) l->setTextFormat(Qt::PlainText);
  lbUser->setBuddy(edUserName_);
  lbPassword->setBuddy(edPassword_);
  form->addRow(lbUser, edUserName_);
  form->addRow(lbPassword, edPassword_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(M(m, FindRecord(gui_messages::kTable, "msg01")), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  // Default button, so Enter in either edit accepts the dialog.
  ok->setDefault(true);
  QPushButton* cancel =
      buttons->addButton(M(m, FindRecord(gui_messages::kTable, "msg02")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* box = new QVBoxLayout(this);
  box->addWidget(lbMessage_);
  box->addLayout(form);
  box->addWidget(buttons);
  setMinimumWidth(380);

  // With a proposed name the cursor goes straight to the password; with none, it goes to the name.
  if (userName.empty())
    edUserName_->setFocus();
  else
    edPassword_->setFocus();
}

std::string CredentialsDialog::UserName() const {
  return edUserName_->text().toStdString();
}

std::string CredentialsDialog::Password() const {
  return edPassword_->text().toStdString();
}

}  // namespace tessar::gui
