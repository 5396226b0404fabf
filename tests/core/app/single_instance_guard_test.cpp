#include "core/app/single_instance_guard.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>

#include "core/util/error.h"
#include "core/util/text.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

using testing::RecordingMessages;

TEST(NomeMutexApplicazione, LevelsAndBlanks) {
  DefaultMessages messages;
  std::string user, domain;
  ASSERT_TRUE(GetCurrentUserAndDomain(user, domain));
  EXPECT_FALSE(user.empty());
  EXPECT_FALSE(domain.empty());

  const struct {
    const char* product;
    const char* path;
    int level;
    std::string expected;
  } casi[] = {
      {"TESSAR", "/opt/tessar/bin/tessar", 0, "Global\\Vestrando,TESSAR"},
      {"TESSAR", "/opt/tessar/bin/Copia", 0, "Global\\Vestrando,TESSAR"},
      {"TESSAR", "/opt/tessar/bin/TESSAR.Bin", 1, "Global\\Vestrando,TESSAR,tessar.bin"},
      {"Il Mio Prodotto", "/opt/x", 0, "Global\\Vestrando,Il_Mio_Prodotto"},
      {"TESSAR", "/opt/una cartella/Mio Tessar", 1, "Global\\Vestrando,TESSAR,mio_tessar"},
      {"TESSAR", "/opt/tessar", 2, "Global\\Vestrando,TESSAR,tessar," + domain + "," + user},
      {"TESSAR", "/opt/tessar", 7, "Global\\Vestrando,TESSAR,tessar," + domain + "," + user},
  };
  for (const auto& c : casi)
    EXPECT_EQ(NomeMutexApplicazione(c.product, c.path, c.level, messages), c.expected)
        << c.path << " " << c.level;
}

class SingleInstanceGuardTest : public testing::TempDirTest {
 protected:
  std::string Folder() { return tmp.str(); }
  DefaultMessages messages;
  RecordingMessages ui;
};

TEST_F(SingleInstanceGuardTest, SecondGuardOnTheSameNameIsRefusedUntilTheFirstEnds) {
  auto first = std::make_unique<SingleInstanceGuard>(messages, ui, Folder());
  ASSERT_TRUE(first->TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
  EXPECT_EQ(first->NomeMutex(), "Global\\Vestrando,TESSAR");
  const std::string lock = first->LockPath(first->NomeMutex());
  EXPECT_EQ(lock, tmp.str("Global_Vestrando,TESSAR.lock"));
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u) << "every user must be able to take the lock";
  EXPECT_TRUE(first->TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar")) << "a holder may ask again";
  EXPECT_TRUE(ui.shown.empty());

  SingleInstanceGuard second(messages, ui, Folder());
  EXPECT_TRUE(second.MutexEsistente("Global\\Vestrando,TESSAR"));
  // Another executable name does not matter at level 0.
  EXPECT_FALSE(second.TestUnicitaApplicazione(0, "TESSAR", "/altrove/copia"));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, RecordingMessages::Kind::Warning);
  EXPECT_EQ(ui.shown[0].text, "Una istanza dell'applicazione è già in esecuzione sulla macchina.");

  first.reset();
  EXPECT_TRUE(std::filesystem::exists(lock)) << "the lock file is never deleted";
  EXPECT_FALSE(second.MutexEsistente("Global\\Vestrando,TESSAR"));
  EXPECT_TRUE(second.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
}

// The lock file stays after its process ends; the next user of the machine
// must be able to take it, also in a sticky folder such as /run/lock.
TEST_F(SingleInstanceGuardTest, LockFileLeftByAnotherUserIsTakenOver) {
  const std::string folder = tmp.str("sticky");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  SingleInstanceGuard probe(messages, ui, folder);
  const std::string lock = probe.LockPath("Global\\Vestrando,TESSAR");
  testing::WriteFile(lock, "");
  ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
  if (::chown(lock.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give the file to another user here";

  SingleInstanceGuard guard(messages, ui, folder);
  EXPECT_TRUE(guard.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(probe.MutexEsistente("Global\\Vestrando,TESSAR"));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SingleInstanceGuardTest, LevelsScopeTheName) {
  SingleInstanceGuard a(messages, ui, Folder());
  SingleInstanceGuard b(messages, ui, Folder());
  SingleInstanceGuard c(messages, ui, Folder());
  ASSERT_TRUE(a.TestUnicitaApplicazione(1, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(b.TestUnicitaApplicazione(1, "TESSAR", "/opt/copia"))
      << "another executable name runs at level 1";
  EXPECT_FALSE(c.TestUnicitaApplicazione(1, "TESSAR", "/altrove/TESSAR"));
  EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(SingleInstanceGuardTest, NegativeLevelTakesNoLock) {
  SingleInstanceGuard a(messages, ui, Folder());
  SingleInstanceGuard b(messages, ui, Folder());
  EXPECT_TRUE(a.TestUnicitaApplicazione(-1, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(b.TestUnicitaApplicazione(-1, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(a.NomeMutex().empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_TRUE(ui.shown.empty());
}

// An unprivileged account, for the files of "another account" and for a
// child process that acts as one.
constexpr uid_t kOtherAccount = 65534;

const std::string kLockName = "Global\\Vestrando,TESSAR";

// What a guard in another process made of the lock.
struct Outcome {
  enum class Kind { Taken, Refused, Failed, Interrupted };
  Kind kind = Kind::Interrupted;
  std::string message;  // the warning or the error; how the child ended when interrupted
};

void PrintTo(Outcome::Kind kind, std::ostream* os) {
  static const char* const names[] = {"taken", "refused", "error", "interrupted"};
  *os << names[static_cast<int>(kind)];
}

// Runs a guard at level 0 in a child process, as the account when one is
// given, and reports what it did. An alarm ends a child that would hang on
// what it found at the lock's name, so that a hang shows as a failure.
Outcome GuardInAChild(const std::string& folder, std::optional<uid_t> account = std::nullopt) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {Outcome::Kind::Interrupted, "pipe"};
  const pid_t pid = ::fork();
  if (pid < 0) return {Outcome::Kind::Interrupted, "fork"};
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(60);
    std::string out;
    if (account && (::setgroups(0, nullptr) != 0 || ::setgid(*account) != 0 || ::setuid(*account) != 0)) {
      out = "Icannot become the other account";
    } else {
      try {
        DefaultMessages messages;
        RecordingMessages ui;
        SingleInstanceGuard guard(messages, ui, folder);
        if (guard.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"))
          out = "P";
        else
          out = "R" + (ui.shown.empty() ? std::string() : ui.shown.back().text);
      } catch (const Error& e) {
        out = std::string("E") + e.what();
      }
    }
    const char* p = out.data();
    for (std::size_t left = out.size(); left > 0;) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string in;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    in.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || in.empty())
    return {Outcome::Kind::Interrupted,
            WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : in};
  const std::string text = in.substr(1);
  switch (in[0]) {
    case 'P':
      return {Outcome::Kind::Taken, text};
    case 'R':
      return {Outcome::Kind::Refused, text};
    case 'E':
      return {Outcome::Kind::Failed, text};
    default:
      return {Outcome::Kind::Interrupted, text};
  }
}

// The error of a lock that cannot be taken: msg10, then the reason.
std::string ExpectedError(int code, const std::string& reason, const std::string& lock) {
  return "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"Global\\Vestrando,TESSAR\" "
         "non riuscita. GetLastError=" +
         std::to_string(code) + "\r\n" + text::Formatta(reason, {lock});
}

const std::string kLinkReason =
    "Al nome del file di blocco \"%s\" c'è un collegamento: il programma non lo segue.";
const std::string kNotRegularReason =
    "Al nome del file di blocco \"%s\" c'è qualcosa che non è un file regolare: il programma non lo usa.";
const std::string kAccessDeniedReason =
    "Il file di blocco \"%s\" non può essere aperto da questo utente: accesso negato.";

// The lock's folder is writable by every account: what is at the lock's name
// may have been put there by anyone. A link is not followed (its target keeps
// its mode and content), nothing is waited on, and nothing but a regular file
// is used; each is an error that tells why.
TEST_F(SingleInstanceGuardTest, WhatOthersPutAtTheNameIsRefusedWithTheReason) {
  const struct {
    const char* nome;
    int code;
    const std::string& reason;
  } casi[] = {
      {"link to a file", ELOOP, kLinkReason},
      {"link to nothing", ELOOP, kLinkReason},
      {"fifo", EINVAL, kNotRegularReason},
      {"folder", EISDIR, kNotRegularReason},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string folder = tmp.str(c.nome);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string lock = SingleInstanceGuard(messages, ui, folder).LockPath(kLockName);
    const std::string target = folder + "/target";
    const std::string kind = c.nome;
    if (kind == "link to a file") {
      testing::WriteFile(target, "dati di un altro\n");
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    int made = 0;
    if (kind.starts_with("link")) made = ::symlink(target.c_str(), lock.c_str());
    if (kind == "fifo") made = ::mkfifo(lock.c_str(), 0600);
    if (kind == "folder") made = ::mkdir(lock.c_str(), 0700);
    ASSERT_EQ(made, 0);

    const Outcome outcome = GuardInAChild(folder);
    EXPECT_EQ(outcome.kind, Outcome::Kind::Failed) << outcome.message;
    EXPECT_EQ(outcome.message, ExpectedError(c.code, c.reason, lock));

    struct stat st {};
    if (kind == "link to a file") {
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u) << "the link's target keeps its mode";
      EXPECT_EQ(testing::ReadFile(target), "dati di un altro\n");
    }
    if (kind == "link to nothing") {
      EXPECT_FALSE(std::filesystem::exists(target)) << "nothing made through the link";
    }
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), kind.starts_with("link")) << "what was there stays";
  }
  EXPECT_TRUE(ui.shown.empty());
}

// The folder and file as the package makes them at boot (the file owned by
// root, group of the program's accounts, 0660) and as another account leaves
// them. The child process acts as an unprivileged account.
class SingleInstanceGuardAcrossAccountsTest : public SingleInstanceGuardTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    // The child must reach the folder through the test's own.
    ASSERT_EQ(::chmod(tmp.str().c_str(), 0755), 0);
    folder = tmp.str("lock");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    lock = SingleInstanceGuard(messages, ui, folder).LockPath(kLockName);
  }

  void MakeLockFile(uid_t owner, gid_t group, mode_t mode) {
    testing::WriteFile(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
  }

  mode_t Mode() const {
    struct stat st {};
    EXPECT_EQ(::stat(lock.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  std::string folder, lock;
};

TEST_F(SingleInstanceGuardAcrossAccountsTest, LockFileThisAccountCannotOpenIsAnErrorWithTheReason) {
  MakeLockFile(0, 0, 0600);
  const Outcome outcome = GuardInAChild(folder, kOtherAccount);
  EXPECT_EQ(outcome.kind, Outcome::Kind::Failed) << outcome.message;
  EXPECT_EQ(outcome.message, ExpectedError(EACCES, kAccessDeniedReason, lock));
  EXPECT_EQ(Mode(), 0600u);
}

TEST_F(SingleInstanceGuardAcrossAccountsTest, PackagesLockFileIsTakenByItsGroupAndKeepsItsMode) {
  // kOtherAccount's group stands for the group of the program's accounts.
  MakeLockFile(0, kOtherAccount, 0660);

  EXPECT_EQ(GuardInAChild(folder, kOtherAccount).kind, Outcome::Kind::Taken);
  EXPECT_EQ(Mode(), 0660u);

  SingleInstanceGuard guard(messages, ui, folder);
  ASSERT_TRUE(guard.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
  EXPECT_EQ(Mode(), 0660u) << "a file this process did not make keeps its mode";
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, kOtherAccount);

  // Held here: another process of the group is told the program runs.
  const Outcome outcome = GuardInAChild(folder, kOtherAccount);
  EXPECT_EQ(outcome.kind, Outcome::Kind::Refused) << outcome.message;
  EXPECT_EQ(outcome.message, "Una istanza dell'applicazione è già in esecuzione sulla macchina.");
}

TEST_F(SingleInstanceGuardTest, LockThatCannotBeMadeRaisesMsg10) {
  SingleInstanceGuard a(messages, ui, tmp.str("manca"));
  try {
    a.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(
        e.what(),
        "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"Global\\Vestrando,TESSAR\" "
        "non riuscita. GetLastError=2\r\n"
        "La cartella del file di blocco \"" +
            a.LockPath(kLockName) + "\" non esiste.");
  }
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace
}  // namespace tessar
