#pragma once
#include <QObject>
#include <mutex>
#include <string>

#include "core/i18n/messages.h"
#include "core/portal/http_transport.h"

namespace tessar::gui {

// The transport's answer to a 401 or 407 in an interactive run: the
// credentials dialog, shown by the window's thread while the run waits.
// What is typed lives in this object for the current run only, so that the
// next queue file of the same run does not ask again; nothing is written
// anywhere.
class CredentialsPrompt : public QObject, public portal::InternetErrorDialog {
  Q_OBJECT
 public:
  explicit CredentialsPrompt(Messages& messaggi, QObject* parent = nullptr);
  ~CredentialsPrompt() override;

  // Forgets the credentials of the previous run; userName is proposed when
  // the transport has none.
  void BeginRun(const std::string& userName);

  bool AskCredentials(long status, const std::string& host, std::string& userName,
                      std::string& password) override;

 private:
  struct Remembered {
    long status = 0;
    std::string host, userName, password;
  };
  void Forget();

  Messages& messaggi_;
  std::mutex mutex_;
  std::string proposedUser_;
  Remembered remembered_;
};

}  // namespace tessar::gui
