#pragma once
#include <string>

#include "core/i18n/messages.h"
#include "core/ui/user_messages.h"
#include "core/util/error.h"

namespace tessar {

// The user's account name and the domain (the host name, as for a local
// account). Raises Error (dm_util msg03) when the account cannot be found.
struct UserAndDomain {
  std::string user;
  std::string domain;
};
bool GetCurrentUserAndDomain(std::string& user, std::string& domain);
UserAndDomain UtenteDominioWindows(Messages& messages);

// "Global\" + items joined by "," (blanks made "_"): level 0 company and
// product; 1 adds the executable's file name; 2 or more the domain and user.
std::string NomeMutexApplicazione(const std::string& product, const std::string& executablePath, int level,
                                  Messages& messages);

// The lock file cannot be taken for a reason other than another run holding
// it: a link or something else than a regular file at its name, no right to
// open it, its folder missing. The message tells the reason.
class LockFileError : public Error {
 public:
  using Error::Error;
};

// Machine-wide single-instance guard: an flock()ed file named after the
// mutex name in /run/lock (else /tmp), shared by every user, released by the
// kernel when the process ends however it ends. The folder is writable by
// every account, so what is found at the name is never trusted: a link is not
// followed, nothing but a regular file is used, and only a file this process
// has just made has its mode changed.
class SingleInstanceGuard {
 public:
  SingleInstanceGuard(Messages& messages, UserMessages& userMessages, std::string lockFolder = {});
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when the program may go on; false (after warning msg09) when another
  // instance holds the name. Raises LockFileError (msg10 and the reason) when
  // the lock cannot be taken for any other reason.
  bool TestUnicitaApplicazione(int level, const std::string& product, const std::string& executablePath);
  // Another process holds the lock of this name.
  bool MutexEsistente(const std::string& name) const;

  const std::string& NomeMutex() const { return nome_; }
  std::string LockPath(const std::string& name) const;

 private:
  Messages& messages_;
  UserMessages& userMessages_;
  std::string folder_;
  std::string nome_;
  int fd_ = -1;
};

}  // namespace tessar
