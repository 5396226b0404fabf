/*
 * Answers the transport's credential requests by showing CredentialsDialog on the window's thread,
 * and keeps the accepted pair under mutex_ until BeginRun or destruction forgets it.
 */
#include "gui/credentials_prompt.h"

#include <QApplication>

#include "gui/credentials_dialog.h"
#include "gui/gui_thread.h"

namespace tessar::gui {

namespace {
// Overwrites a secret before its memory is given back.
void Wipe(std::string& s) {
  // The characters are zeroed before clear, so the secret does not stay readable in the buffer.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}
}  // namespace

CredentialsPrompt::CredentialsPrompt(Messages& messaggi, QObject* parent)
    : QObject(parent), messaggi_(messaggi) {}

CredentialsPrompt::~CredentialsPrompt() {
  Forget();
}

void CredentialsPrompt::Forget() {
  Wipe(remembered_.password);
  remembered_ = {};
}

void CredentialsPrompt::BeginRun(const std::string& userName) {
  std::lock_guard lock(mutex_);
  Forget();
  proposedUser_ = userName;
}

bool CredentialsPrompt::AskCredentials(long status, const std::string& host, std::string& userName,
                                       std::string& password) {
  std::string proposed;
  {
    std::lock_guard lock(mutex_);
    const Remembered& r = remembered_;
    // Accepted earlier in this run for the same server and not tried yet in this call.
    if (r.status == status && r.host == host && !r.userName.empty() &&
        (userName != r.userName || password != r.password)) {
      userName = r.userName;
      password = r.password;
      return true;
    }
    // The caller's own name takes precedence over the one given to BeginRun.
    proposed = userName.empty() ? proposedUser_ : userName;
  }

  bool accepted = false;
  std::string user, secret;
  // The lock is not held while the dialog is open; this thread blocks until the window's thread
  // has closed it.
  RunOnGuiThread(this, [&] {
    CredentialsDialog dialog(messaggi_, status, host, proposed, QApplication::activeWindow());
    accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
      user = dialog.UserName();
      secret = dialog.Password();
    }
  });
  // A cancelled dialog leaves the remembered pair as it was.
  if (!accepted) return false;

  std::lock_guard lock(mutex_);
  Forget();
  remembered_ = {status, host, user, secret};
  userName = user;
  password = secret;
  Wipe(secret);
  return true;
}

}  // namespace tessar::gui
