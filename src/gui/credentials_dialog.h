#pragma once
#include <QDialog>
#include <string>

#include "core/i18n/messages.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessar::gui {

// Asks for a user name and password when the portal (401) or the proxy (407)
// wants them.
class CredentialsDialog : public QDialog {
  Q_OBJECT
 public:
  CredentialsDialog(Messages& messaggi, long status, const std::string& host, const std::string& userName,
                    QWidget* parent = nullptr);

  std::string UserName() const;
  std::string Password() const;

 private:
  QLabel* lbMessage_;
  QLineEdit* edUserName_;
  QLineEdit* edPassword_;
};

}  // namespace tessar::gui
