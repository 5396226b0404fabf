#pragma once
#include <string>

#include "core/i18n/messaggi.h"
#include "core/ui/user_messages.h"

namespace tessar {

// The user's account name and the domain (the host name, as for a local
// account). Raises Errore (dm_util msg03) when the account cannot be found.
struct UtenteDominio {
  std::string utente;
  std::string dominio;
};
bool GetCurrentUserAndDomain(std::string& user, std::string& domain);
UtenteDominio UtenteDominioWindows(Messaggi& messaggi);

// "Global\" + items joined by "," (blanks made "_"): level 0 company and
// product; 1 adds the executable's file name; 2 or more the domain and user.
std::string NomeMutexApplicazione(const std::string& product, const std::string& executablePath, int level,
                                  Messaggi& messaggi);

// Machine-wide single-instance guard: an flock()ed file named after the
// mutex name in /run/lock (else /tmp), shared by every user, released by the
// kernel when the process ends however it ends.
class GuardiaIstanza {
 public:
  GuardiaIstanza(Messaggi& messaggi, MessaggiUtente& messaggiUtente, std::string lockFolder = {});
  ~GuardiaIstanza();
  GuardiaIstanza(const GuardiaIstanza&) = delete;
  GuardiaIstanza& operator=(const GuardiaIstanza&) = delete;

  // True when the program may go on; false (after warning msg09) when another
  // instance holds the name. Raises Errore (msg10) when the lock cannot be made.
  bool TestUnicitaApplicazione(int level, const std::string& product, const std::string& executablePath);
  // Another process holds the lock of this name.
  bool MutexEsistente(const std::string& name) const;

  const std::string& NomeMutex() const { return nome_; }
  std::string PercorsoLock(const std::string& name) const;

 private:
  Messaggi& messaggi_;
  MessaggiUtente& messaggiUtente_;
  std::string folder_;
  std::string nome_;
  int fd_ = -1;
};

}  // namespace tessar
