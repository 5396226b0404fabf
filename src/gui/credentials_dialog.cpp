#include "gui/credentials_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/util/text.h"
#include "gui/messaggi_gui.h"

namespace tessar::gui {

namespace {
QString M(Messages& m, const char* id, std::string_view def) {
  return QString::fromStdString(m.Messaggio(messaggi::kUnita, id, def));
}
}  // namespace

CredentialsDialog::CredentialsDialog(Messages& m, long status, const std::string& host,
                                     const std::string& userName, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("fCredenziali"));
  setWindowTitle(M(m, "msg08", messaggi::kMsg08));
  setWindowModality(Qt::ApplicationModal);

  const std::string question = status == 407 ? m.Messaggio(messaggi::kUnita, "msg04", messaggi::kMsg04)
                                             : m.Messaggio(messaggi::kUnita, "msg03", messaggi::kMsg03);
  lbMessaggio_ = new QLabel(QString::fromStdString(text::Formatta(question, {host})), this);
  lbMessaggio_->setObjectName(QStringLiteral("lbMessaggio"));
  lbMessaggio_->setWordWrap(true);

  edUserName_ = new QLineEdit(QString::fromStdString(userName), this);
  edUserName_->setObjectName(QStringLiteral("edUserName"));
  edPassword_ = new QLineEdit(this);
  edPassword_->setObjectName(QStringLiteral("edPassword"));
  edPassword_->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  auto* lbUser = new QLabel(M(m, "msg06", messaggi::kMsg06), this);
  auto* lbPassword = new QLabel(M(m, "msg07", messaggi::kMsg07), this);
  lbUser->setBuddy(edUserName_);
  lbPassword->setBuddy(edPassword_);
  form->addRow(lbUser, edUserName_);
  form->addRow(lbPassword, edPassword_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(M(m, "msg01", messaggi::kMsg01), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(M(m, "msg02", messaggi::kMsg02), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnAnnulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* box = new QVBoxLayout(this);
  box->addWidget(lbMessaggio_);
  box->addLayout(form);
  box->addWidget(buttons);
  setMinimumWidth(380);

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
