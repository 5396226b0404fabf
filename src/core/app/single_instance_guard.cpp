#include "core/app/single_instance_guard.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/i18n/message_table_dm_util.h"
#include "core/util/error.h"
#include "core/util/joined_text.h"
#include "core/util/paths.h"
#include "core/util/text.h"

namespace tessar {

namespace {
using namespace dm_util;

std::string DefaultLockFolder() {
  if (::access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  return "/tmp";
}
}  // namespace

bool GetCurrentUserAndDomain(std::string& user, std::string& domain) {
  struct passwd pwd {};
  struct passwd* result = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::geteuid(), &pwd, buffer, sizeof buffer, &result) != 0 || result == nullptr) return false;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  user = result->pw_name;
  domain = text::UpperAscii(host);
  return !user.empty() && !domain.empty();
}

UserAndDomain UtenteDominioWindows(Messages& messages) {
  UserAndDomain ud;
  if (!GetCurrentUserAndDomain(ud.user, ud.domain)) throw Error(Messaggio(messages, kUserNotOnNetwork));
  return ud;
}

std::string NomeMutexApplicazione(const std::string& product, const std::string& executablePath, int level,
                                  Messages& messages) {
  std::vector<std::string> items{"Vestrando", product};
  if (level >= 1) items.push_back(NomeFileMinuscolo(executablePath));
  if (level >= 2) {
    const UserAndDomain ud = UtenteDominioWindows(messages);
    items.push_back(ud.domain);
    items.push_back(ud.user);
  }
  std::string name = UnisciElenco(items, ",");
  for (char& c : name)
    if (c == ' ') c = '_';
  return "Global\\" + name;
}

SingleInstanceGuard::SingleInstanceGuard(Messages& messages, UserMessages& userMessages,
                                         std::string lockFolder)
    : messages_(messages),
      userMessages_(userMessages),
      folder_(lockFolder.empty() ? DefaultLockFolder() : std::move(lockFolder)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  // The file is never deleted: another process may be opening it right now.
  if (fd_ >= 0) ::close(fd_);
}

std::string SingleInstanceGuard::LockPath(const std::string& name) const {
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\\') c = '_';
  return folder_ + "/" + file + ".lock";
}

bool SingleInstanceGuard::MutexEsistente(const std::string& name) const {
  // Never waits on a FIFO and never follows a link put at the name.
  const int fd = ::open(LockPath(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                    errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool SingleInstanceGuard::TestUnicitaApplicazione(int level, const std::string& product,
                                                  const std::string& executablePath) {
  if (fd_ >= 0 || level < 0) return true;
  nome_ = NomeMutexApplicazione(product, executablePath, level, messages_);
  if (MutexEsistente(nome_)) {
    userMessages_.MessaggioAvviso(Messaggio(messages_, kAlreadyRunning));
    return false;
  }
  const std::string path = LockPath(nome_);
  auto fail = [&](int code, const MessageRecord& reason) {
    return LockFileError(
        text::Formatta(Messaggio(messages_, kLockNotCreated), {nome_, std::to_string(code)}) + "\r\n" +
        text::Formatta(Messaggio(messages_, reason), {path}));
  };
  auto failOn = [&](int code) {
    switch (code) {
      case ELOOP:
        return fail(code, kLockIsLink);
      case EISDIR:
      case ENXIO:
        return fail(code, kLockNotRegular);
      case EACCES:
      case EPERM:
        return fail(code, kLockAccessDenied);
      case ENOENT:
      case ENOTDIR:
        return fail(code, kLockFolderMissing);
      default:
        return fail(code, kLockNotOpened);
    }
  };

  // Opened without O_CREAT first: with fs.protected_regular a file left by
  // another user in a sticky folder cannot be opened with O_CREAT.
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool created = false;
  int fd = ::open(path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
      created = true;
    else if (errno == EEXIST)
      fd = ::open(path.c_str(), kFlags);
  }
  if (fd < 0) throw failOn(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    throw failOn(code);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw fail(EINVAL, kLockNotRegular);
  }
  // A file made just now by this process: the accounts that run the program
  // must all be able to take it later, whatever this process's umask (an
  // operator's window makes it as often as the scheduled run). A file found
  // at the name keeps its mode: it may be the package's, or anyone's.
  if (created && (st.st_mode & 0777) != 0666) ::fchmod(fd, 0666);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    // Another run took it, or was checking it, between the check above and now.
    if (code == EWOULDBLOCK) {
      userMessages_.MessaggioAvviso(Messaggio(messages_, kAlreadyRunning));
      return false;
    }
    throw failOn(code);
  }
  fd_ = fd;
  return true;
}

}  // namespace tessar
