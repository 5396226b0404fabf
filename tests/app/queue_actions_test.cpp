// The operator's queue actions on the real executable and the portal
// simulator: /queue, /hold, /release, /show, /resend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/password_cipher.h"
#include "core/portal/portal_client.h"
#include "support/portal_sim.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tessar/version_info.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

using Result = ProgramResult;

// The keys of a JSON document, wherever they stand.
std::set<std::string> JsonKeys(const std::string& json) {
  std::set<std::string> keys;
  static const std::regex key(R"re("([a-z_]+)":)re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), key); it != std::sregex_iterator(); ++it)
    keys.insert((*it)[1]);
  return keys;
}

// The "files" entries of "/queue /json", each as name -> "state position".
std::vector<std::string> JsonFiles(const std::string& json) {
  std::vector<std::string> files;
  static const std::regex entry(R"re(\{"name": "([^"]*)", "state": "([a-z]+)", "position": ([0-9a-z]+),)re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), entry); it != std::sregex_iterator(); ++it)
    files.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  return files;
}

mode_t Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string LocalTimestamp(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char out[32];
  std::strftime(out, sizeof out, "%Y%m%d%H%M%S000", &local);
  return out;
}

class QueueActionsTest : public TempDirTest {
 protected:
  void SetUp() override {
    for (const char* d : {"home", "config", "data", "common", "lock", "in", "save/queue"})
      fs::create_directories(tmp.path() / d);
  }

  // tessar to its end, standard input from /dev/null, output and errors
  // into files outside the folders under test.
  Result Run(std::vector<std::string> args) {
    args.push_back("/ini=" + ini_);
    std::vector<std::string> argv{TESSAR_EXE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = ProgramEnvironment(tmp.path(), "Europe/Rome");
    const std::string n = std::to_string(++runs_);
    const std::string out = output_.str("run" + n + ".out"), err = output_.str("run" + n + ".err");
    return RunWithEnvironment(argv, env, out, err, args.front());
  }

  void Configure(const std::string& url) {
    ini_ = tmp.write("tessar.ini",
                     std::string("[programma]\r\nnome=TESSAR\r\nversione=") + version::FileVersion +
                         "\r\n[parameters]\r\nurl=" + url + "\r\nusername=demo\r\npasswd=" +
                         PasswordCipher().CriptaPassword("segreto") + "\r\nbackup_path=" + tmp.str("save") +
                         "\r\nfilename=" + tmp.str("in/timbrature.txt") + "\r\n[system]\r\n[conversion]\r\n");
  }

  std::string Save(const std::string& child = {}) const { return tmp.str("save/" + child); }

  // Every entry under the save folder with its type, size and bytes; the
  // action log left out (every attempt adds its line).
  std::map<std::string, std::string> SaveFolder() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(Save())) {
      if (e.path().filename() == "queue-actions.log") continue;
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
      if (S_ISREG(st.st_mode)) what += " " + ReadFile(e.path());
      out[e.path().string()] = what;
    }
    return out;
  }

  std::string BackupNamed(const std::string& suffix) const {
    for (const auto& e : fs::directory_iterator(Save("backup")))
      if (e.path().filename().string().ends_with(suffix)) return e.path().filename().string();
    ADD_FAILURE() << "no backup file ending in " << suffix;
    return {};
  }

  std::string ActionLog() const { return ReadFile(Save("queue-actions.log")); }

  // The single-instance lock, as a run or an open window holds it.
  int HoldLock() {
    const std::string lock = tmp.str("lock") + "/Global_Vestrando,TESSAR.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  }

  std::string ini_;

 private:
  TempDir output_;
  int runs_ = 0;
};

// The portal refuses the oldest file, which blocks the whole queue. The
// operator holds it, the rest goes in order; reads what was refused;
// releases it, and it goes first; queues a delivered file again, and it
// goes last. /queue and /status follow every step.
TEST_F(QueueActionsTest, RefusedFileHeldReleasedShownAndResent) {
  PortalSim sim({"--refuse-call", "1"});
  Configure("127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN");
  const std::string a = "20240101080000000!00000!TESSAR";
  const std::string b = "20240101090000000!00000!TESSAR";
  const std::string c = "20240101090000000!00001!TESSAR";
  // A control character that the delivery leaves out, and a last line
  // without its end, which the delivery ends.
  const std::string aBytes = std::string("riga A\x01 rifiutata\r\nseconda riga A");
  tmp.write("save/queue/" + a, aBytes);
  tmp.write("save/queue/" + b, "riga B\r\n");
  tmp.write("save/queue/" + c, "riga C\r\n");

  // 1. The refusal stops the queue at the oldest file.
  Result r = Run({"/batch", "/nowait"});
  ASSERT_EQ(r.code, 2) << r.out;
  r = Run({"/queue", "/json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(JsonFiles(r.out), (std::vector<std::string>{a + " queued 1", b + " queued 2", c + " queued 3"}))
      << r.out;
  r = Run({"/status", "/json"});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"held\": {\"files\": 0, \"oldest\": null")) << r.out;

  // 2. Held: out of the queue, into hold/, one line in the action log.
  r = Run({"--hold=" + a});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(Save("hold/" + a)));
  EXPECT_FALSE(fs::exists(Save("queue/" + a)));
  EXPECT_TRUE(Contains(ActionLog(), "\thold\t" + a + "\tdone\n")) << ActionLog();
  r = Run({"/queue", "/json"});
  EXPECT_EQ(JsonFiles(r.out), (std::vector<std::string>{b + " queued 1", c + " queued 2", a + " held null"}))
      << r.out;
  r = Run({"/queue"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.out, "2 file in ordine di invio, 1 trattenuti")) << r.out;
  // The last run failed: worse than the held file, and the status says the worst.
  r = Run({"/status", "/json"});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_TRUE(Contains(r.out, "\"held\": {\"files\": 1, \"oldest\": \"" + a + "\"")) << r.out;

  // A dry run names it too.
  r = Run({"/batch", "/dryrun"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "ATTENZIONE: il file \"" + a + "\" è trattenuto")) << r.out;

  // 3. The next run delivers the rest, in order, and its log names the held file.
  r = Run({"/batch", "/nowait"});
  ASSERT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(Contains(r.out, "ATTENZIONE: il file \"" + a + "\" è trattenuto in \"" + Save("hold/") + "\""))
      << r.out;
  EXPECT_EQ(sim.StoredNames(), (std::vector<std::string>{"000002-TESSAR", "000003-TESSAR+1"}));
  EXPECT_EQ(sim.Stored("000002-TESSAR"), "riga B\r\n");
  r = Run({"/status"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(r.out.starts_with("TESSAR WARNING - ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "trattenuti 1 file, il più vecchio \"" + a + "\"")) << r.out;

  // 4. Shown: a held file as it would leave, a delivered one as it left.
  const Result shownHeld = Run({"/show=" + a});
  ASSERT_EQ(shownHeld.code, 0) << shownHeld.err;
  EXPECT_EQ(shownHeld.out, "riga A rifiutata\r\nseconda riga A\r\n");
  EXPECT_TRUE(Contains(shownHeld.err, "eliminato carattere non valido (1) da posizione 7")) << shownHeld.err;
  r = Run({"--show=" + BackupNamed("-TESSAR")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, sim.Stored("000002-TESSAR"));

  // 5. Released: back under its own name, and sent first, before a newer file.
  r = Run({"/release=" + a});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(Save("queue/" + a)));
  EXPECT_FALSE(fs::exists(Save("hold/" + a)));
  tmp.write("in/timbrature.txt", "riga D\r\n");
  r = Run({"/batch", "/nowait"});
  ASSERT_EQ(r.code, 1) << r.out;
  EXPECT_FALSE(Contains(r.out, "trattenuto in")) << r.out;
  ASSERT_EQ(sim.StoredNames().size(), 4u);  // calls 2 to 5: the refused call 1 is not kept
  EXPECT_EQ(sim.Stored("000004-TESSAR"), shownHeld.out) << "/show differs from what the portal received";
  EXPECT_EQ(sim.Stored("000005-TESSAR"), "riga D\r\n");
  r = Run({"/status", "/json"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = Run({"/queue", "/json"});
  EXPECT_TRUE(JsonFiles(r.out).empty()) << r.out;

  // 6. Resent: a queued file named ahead of this machine's clock is still
  // sent before the copy, which keeps its segment's send name.
  const std::string ahead = LocalTimestamp(std::chrono::system_clock::now() + std::chrono::hours(48));
  tmp.write("save/queue/" + ahead + "!00000!TESSAR", "riga F\r\n");
  r = Run({"/resend=" + BackupNamed("-TESSAR+1")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string resent = ahead.substr(0, 14) + "001!00001!TESSAR";
  EXPECT_TRUE(Contains(r.out, "\"" + resent + "\"")) << r.out;
  EXPECT_TRUE(fs::exists(Save("queue/" + resent)));
  EXPECT_TRUE(Contains(ActionLog(), "\tresend\t" + BackupNamed("-TESSAR+1") + "\tdone " + resent + "\n"))
      << ActionLog();
  r = Run({"/queue", "/json"});
  EXPECT_EQ(JsonFiles(r.out),
            (std::vector<std::string>{ahead + "!00000!TESSAR queued 1", resent + " queued 2"}))
      << r.out;
  r = Run({"/batch", "/nowait"});
  ASSERT_EQ(r.code, 1) << r.out;
  const auto stored = sim.StoredNames();
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(sim.Stored("000006-TESSAR"), "riga F\r\n");
  EXPECT_EQ(stored.back(), "000007-TESSAR+1");
  EXPECT_EQ(sim.Stored("000007-TESSAR+1"), sim.Stored("000003-TESSAR+1"));
}

// While a run or a window holds the single-instance lock, no action changes
// anything; reading goes on.
TEST_F(QueueActionsTest, ActionsWhileAnotherInstanceHoldsTheLockChangeNothing) {
  Configure("127.0.0.1:1/WOLDERAN");
  const std::string queued = "20240101080000000!00000!TESSAR";
  const std::string held = "20240101070000000!00000!TESSAR";
  tmp.write("save/queue/" + queued, "riga\r\n");
  tmp.write("save/hold/" + held, "trattenuta\r\n");
  tmp.write("save/backup/20240101-080000000-TESSAR", "inviata\r\n");
  const auto before = SaveFolder();
  const int lock = HoldLock();
  for (const std::string& action : std::vector<std::string>{
           "/hold=" + queued, "/release=" + held, "/resend=20240101-080000000-TESSAR", "--hold=" + queued}) {
    SCOPED_TRACE(action);
    const Result r = Run({action});
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_TRUE(Contains(r.err, "azione non eseguita: è in corso un'altra esecuzione")) << r.err;
    EXPECT_EQ(SaveFolder(), before);
  }
  const Result shown = Run({"/show=" + queued});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out, "riga\r\n");
  EXPECT_EQ(Run({"/queue"}).code, 0);
  ::close(lock);
  const std::string log = ActionLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
  EXPECT_EQ(Run({"/hold=" + queued}).code, 0);
}

// NAME is a plain name of a regular file in the folder the action takes it
// from: paths, "." and "..", links, pipes and folders are refused, nothing
// changes and nothing blocks.
TEST_F(QueueActionsTest, NamesThatAreNotPlainFilesOfTheFolderAreRefused) {
  Configure("127.0.0.1:1/WOLDERAN");
  const std::string queued = "20240101080000000!00000!TESSAR";
  tmp.write("save/queue/" + queued, "riga\r\n");
  tmp.write("save/hold/20240101070000000!00000!TESSAR", "trattenuta\r\n");
  tmp.write("save/backup/20240101-080000000-TESSAR", "inviata\r\n");
  tmp.write("save/queue/appunti.txt", "non un file della coda\r\n");
  tmp.write("segreto.txt", "fuori dalla coda\r\n");
  const std::string linkName = "20240101090000000!00000!TESSAR";
  fs::create_symlink(tmp.str("segreto.txt"), Save("queue/" + linkName));
  fs::create_symlink(tmp.str("segreto.txt"), Save("hold/" + linkName));
  fs::create_symlink(tmp.str("segreto.txt"), Save("backup/20240101-090000000-TESSAR"));
  const std::string pipeName = "20240101100000000!00000!TESSAR";
  for (const char* folder : {"queue/", "hold/"})
    ASSERT_EQ(::mkfifo(Save(folder + pipeName).c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(Save("backup/pipe").c_str(), 0666), 0);
  fs::create_directories(Save("queue/20240101110000000!00000!TESSAR"));
  const auto before = SaveFolder();

  const struct {
    std::string action;
    const char* reason;
  } cases[] = {
      {"/hold=../queue/" + queued, "non è un semplice nome di file"},
      {"/hold=..", "non è un semplice nome di file"},
      {"/hold=.", "non è un semplice nome di file"},
      {"/hold=", "manca il nome del file: /hold=NOME."},
      {"/hold=" + linkName, "è un collegamento: non viene seguito"},
      {"/hold=" + pipeName, "non è un file regolare"},
      {"/hold=20240101110000000!00000!TESSAR", "non è un file regolare"},
      {"/hold=appunti.txt", "non è un file della coda di trasmissione"},
      {"/hold=manca!00000!TESSAR", "non si trova in"},
      {"/release=../hold/20240101070000000!00000!TESSAR", "non è un semplice nome di file"},
      {"/release=" + queued, "non si trova in"},
      {"/release=" + linkName, "è un collegamento"},
      {"/release=" + pipeName, "non è un file regolare"},
      {"/resend=../../segreto.txt", "non è un semplice nome di file"},
      {"/resend=20240101-090000000-TESSAR", "è un collegamento"},
      {"/resend=pipe", "non è un file regolare"},
      {"/resend=" + queued, "non si trova in"},
      {"/show=../../tessar.ini", "non è un semplice nome di file"},
      {"/show=..", "non è un semplice nome di file"},
      {"/show=" + linkName, "è un collegamento"},
      {"/show=" + pipeName, "non è un file regolare"},
      {"/show=pipe", "non è un file regolare"},
      {"/show=20240101-090000000-TESSAR", "è un collegamento"},
      {"/show=manca", "non si trova né nella coda di trasmissione"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const Result r = Run({c.action});
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    EXPECT_FALSE(Contains(r.err, "fuori dalla coda"));
    EXPECT_EQ(SaveFolder(), before);
  }
  // One line for each attempt to change the queue, refusals included.
  const std::string log = ActionLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 17) << log;
  EXPECT_TRUE(Contains(log, "\thold\t..\trefused: ")) << log;
}

// The action log is appended to, never followed through a link nor waited
// on as a pipe: the action stands, and standard error says the line is missing.
TEST_F(QueueActionsTest, ActionLogNeverFollowsALinkNorWaitsOnAPipe) {
  Configure("127.0.0.1:1/WOLDERAN");
  const std::string queued = "20240101080000000!00000!TESSAR";
  tmp.write("save/queue/" + queued, "riga\r\n");
  const std::string elsewhere = tmp.write("altrove.txt", "non toccare\n");
  fs::create_symlink(elsewhere, Save("queue-actions.log"));
  Result r = Run({"/hold=" + queued});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "registro delle azioni \"" + Save("queue-actions.log") + "\" non aggiornato"))
      << r.err;
  EXPECT_EQ(ReadFile(elsewhere), "non toccare\n");
  EXPECT_TRUE(fs::is_symlink(Save("queue-actions.log")));

  fs::remove(Save("queue-actions.log"));
  ASSERT_EQ(::mkfifo(Save("queue-actions.log").c_str(), 0666), 0);
  r = Run({"/release=" + queued});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "non aggiornato")) << r.err;
  EXPECT_TRUE(fs::exists(Save("queue/" + queued)));

  // A log of its own is created with the umask and appended to.
  fs::remove(Save("queue-actions.log"));
  EXPECT_EQ(Run({"/hold=" + queued}).code, 0);
  EXPECT_EQ(Run({"/release=" + queued}).code, 0);
  const std::string log = ActionLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  struct stat st {};
  ASSERT_EQ(::lstat(Save("queue-actions.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~Umask()) << std::oct << st.st_mode;
}

// The JSON of "/queue" holds exactly the fields that the README and the
// manual page document.
TEST_F(QueueActionsTest, QueueJsonFieldsAreTheDocumentedOnes) {
  Configure("127.0.0.1:1/WOLDERAN");
  tmp.write("save/queue/20240101080000000!00000!TESSAR", "riga\r\n");
  tmp.write("save/hold/20240101070000000!00000!TESSAR", "trattenuta\r\n");
  const Result r = Run({"--queue", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "\"schema\": 1,")) << r.out;
  const std::set<std::string> printed = JsonKeys(r.out);

  // README: the table after "`tessar /queue /json` prints", one `field` a row.
  const std::string readme = ReadFile(std::string(TESSAR_SOURCE_DIR) + "/README.md");
  const auto from = readme.find("`tessar /queue /json` prints");
  ASSERT_NE(from, std::string::npos) << "README.md documents no /queue /json";
  std::set<std::string> inReadme;
  static const std::regex row(R"(\n\| `(?:files\[\]\.)?([a-z_]+)` \|)");
  const std::string table = readme.substr(from, readme.find("\n\n", readme.find("\n|", from)) - from);
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it)
    inReadme.insert((*it)[1]);
  EXPECT_EQ(inReadme, printed);

  // Manual page: under "QUEUE AS JSON", one ".B field" a field.
  const std::string man = ReadFile(std::string(TESSAR_SOURCE_DIR) + "/packaging/tessar.1.in");
  const auto section = man.find(".SH QUEUE AS JSON");
  ASSERT_NE(section, std::string::npos) << "the manual page documents no /queue /json";
  const std::string fields = man.substr(section, man.find("\n.S", section + 1) - section);
  std::set<std::string> inManual;
  static const std::regex entry(R"(\n\.TP\n\.B (?:files\[\]\\?\.)?([a-z_\\]+)\n)");
  for (auto it = std::sregex_iterator(fields.begin(), fields.end(), entry); it != std::sregex_iterator();
       ++it) {
    std::string name = (*it)[1];
    for (std::size_t at; (at = name.find("\\")) != std::string::npos;) name.erase(at, 1);
    inManual.insert(name);
  }
  EXPECT_EQ(inManual, printed);
}

}  // namespace
}  // namespace tessar::testing
