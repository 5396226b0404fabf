// The real tessar executable, run as a scheduler on a machine without a
// display would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/password_cipher.h"
#include "core/queue/last_run.h"
#include "core/settings/ini_file.h"
#include "support/json_object.h"
#include "support/portal_sim.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tessar/version_info.h"

namespace tessar {
namespace {

using testing::Contains;

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;

const std::string kAlreadyRunning = "Una istanza dell'applicazione è già in esecuzione sulla macchina.";
const std::string kSuccess = "chiamata eseguita con successo.";

// The executable's command line: the program (this build's unless given)
// and its arguments.
std::vector<std::string> CommandLine(const std::vector<std::string>& args,
                                     const std::string& exe = TESSAR_EXE_PATH) {
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The latest run-log timestamp ("dd/mm/yyyy;hh:nn:ss.zzz", local time of a
// process started with TZ=UTC) found in the text.
std::optional<Clock::time_point> LatestTimestamp(const std::string& text) {
  static const std::regex re(R"((\d\d)/(\d\d)/(\d{4});(\d\d):(\d\d):(\d\d)\.(\d{3}))");
  std::optional<Clock::time_point> last;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    std::tm tm{};
    tm.tm_mday = std::stoi(m[1]);
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_year = std::stoi(m[3]) - 1900;
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    const auto t = Clock::from_time_t(::timegm(&tm)) + milliseconds(std::stoi(m[7]));
    if (!last || t > *last) last = t;
  }
  return last;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    auto end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The executable as the package lays it out: bin/tessar with the language
// files and the guides in ../lng.
std::string Install(const fs::path& root) {
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lng");
  fs::copy_file(TESSAR_EXE_PATH, root / "bin/tessar", fs::copy_options::overwrite_existing);
  for (const auto& e : fs::directory_iterator(fs::path(TESSAR_SOURCE_DIR) / "lng"))
    fs::copy_file(e.path(), root / "lng" / e.path().filename(), fs::copy_options::overwrite_existing);
  return (root / "bin/tessar").string();
}

// Standard output and error into one pipe, as systemd connects a service to
// the journal; JOURNAL_STREAM is made to name the pipe, or another inode.
struct JournalOutput {
  int code = -1;
  std::string text;
};
JournalOutput RunOnTheJournal(const std::vector<std::string>& args, std::vector<std::string> env,
                              bool named) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  struct stat st {};
  ::fstat(fds[1], &st);
  env.push_back("JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
                std::to_string(named ? st.st_ino : st.st_ino + 1));
  std::unique_ptr<testing::ChildProcess> child;
  try {
    child = std::make_unique<testing::ChildProcess>(
        CommandLine(args), testing::ProcessOptions{.outputFd = fds[1], .environment = env});
  } catch (const std::exception&) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[1]);
  JournalOutput u;
  char buffer[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) {
      child->Signal(SIGKILL);
      ADD_FAILURE() << "tessar did not end in time";
      break;
    }
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    u.text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  child->Wait(std::chrono::seconds(60));
  u.code = child->Code();
  return u;
}

void MakeOlder(const fs::path& path, std::chrono::hours age) {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>((Clock::now() - age).time_since_epoch()).count();
  const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Run logs ("<timestamp>-log.txt") in the folder.
std::size_t RunLogs(const fs::path& folder) {
  const auto names = FilesIn(folder);
  return static_cast<std::size_t>(std::count_if(
      names.begin(), names.end(), [](const std::string& n) { return n.ends_with("-log.txt"); }));
}

class ProgramTest : public testing::TempDirTest {
 protected:
  std::vector<std::string> Environment() const {
    const char* path = std::getenv("PATH");
    return testing::ProgramEnvironment(tmp.path(), "UTC", path ? path : "/usr/bin:/bin");
  }

  void SetUp() override {
    for (const char* d : {"home", "config", "data", "common", "lock", "in", "save"})
      fs::create_directories(tmp.path() / d);
  }

  // A configuration stamped with this program's version; parameters and
  // system lines are added as given.
  std::string WriteConfiguration(const std::string& url, const std::string& parameters = {},
                                 const std::string& system = {}) {
    std::string ini = std::string("[programma]\nnome=TESSAR\nversione=") + version::FileVersion +
                      "\n[parameters]\nurl=" + url + "\nusername=demo\nbackup_path=" + tmp.str("save") +
                      "\nfilename=" + Input() + "\n" + parameters + "\n[system]\n" + system + "\n";
    return tmp.write("tessar.ini", ini);
  }

  static std::string UrlOf(const testing::PortalSim& sim) {
    return "127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN";
  }

  std::string Input() const { return tmp.str("in/timbrature.txt"); }

  std::string WriteInput(int lines = 3) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%04d 1 20240115 0800 000123456789 ingresso reparto A\r\n", i + 1);
      text += line;
    }
    return tmp.write("in/timbrature.txt", text);
  }

  std::unique_ptr<testing::RunningProgram> Start(const std::vector<std::string>& args,
                                                 const std::string& inFile = "/dev/null") {
    const std::string n = std::to_string(++runs_);
    return std::make_unique<testing::RunningProgram>(CommandLine(args), Environment(),
                                                     tmp.str("run" + n + ".out"), tmp.str("run" + n + ".err"),
                                                     testing::ProcessOptions{.input = inFile});
  }

  // Runs to the end within the limit; the test fails when it had to be killed.
  std::unique_ptr<testing::RunningProgram> Run(const std::vector<std::string>& args,
                                               milliseconds limit = milliseconds(30000),
                                               const std::string& inFile = "/dev/null") {
    auto p = Start(args, inFile);
    EXPECT_TRUE(p->Wait(limit)) << "tessar did not end in time";
    return p;
  }

  fs::path Save(const std::string& child = {}) const { return tmp.path() / "save" / child; }

 private:
  int runs_ = 0;
};

TEST_F(ProgramTest, UnattendedRunDeliversTheFileAndExitsWithOne) {
  testing::PortalSim sim;
  const std::string input = WriteInput();
  const std::string sent = testing::ReadFile(input);
  const std::string ini = WriteConfiguration(UrlOf(sim));

  auto p = Run({"/batch", "/nowait", "/ini=" + ini});

  EXPECT_EQ(p->Code(), 1) << p->Err();
  const std::string out = p->Out();
  EXPECT_TRUE(Contains(out, "trovati 1 file nella coda di trasmissione.")) << out;
  EXPECT_TRUE(Contains(out, kSuccess)) << out;
  EXPECT_TRUE(Contains(out, "nome utente = demo")) << out;
  ASSERT_EQ(sim.CallLines().size(), 1u);
  ASSERT_EQ(sim.StoredNames().size(), 1u);
  EXPECT_EQ(sim.Stored(sim.StoredNames()[0]), sent);

  EXPECT_FALSE(fs::exists(input));
  EXPECT_EQ(FilesIn(Save("backup")).size(), 1u);
  EXPECT_EQ(FilesIn(Save("backup-orig")).size(), 1u);
  EXPECT_TRUE(FilesIn(Save("queue")).empty());
  EXPECT_TRUE(fs::exists(Save("lastlog.txt")));
  EXPECT_EQ(RunLogs(Save("logs")), 1u);
  // Every line of the saved log was also shown as it was added.
  std::string saved = testing::ReadFile(Save("lastlog.txt"));
  EXPECT_TRUE(Contains(saved, kSuccess));
  EXPECT_TRUE(p->Err().empty()) << p->Err();
}

TEST_F(ProgramTest, ActionParameterAlsoRunsUnattended) {
  testing::PortalSim sim;
  WriteInput();
  auto p = Run({"/action=invia", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim))});
  EXPECT_EQ(p->Code(), 1) << p->Err();
  EXPECT_EQ(sim.CallLines().size(), 1u);
  EXPECT_TRUE(Contains(p->Out(), kSuccess));
}

// The exit code is the run's outcome.
TEST_F(ProgramTest, ExitCodeIsTheOutcome) {
  const struct {
    const char* nome;
    std::vector<std::string> simulatore;
    bool input;
    bool portaleRaggiungibile;
    int codice;
    std::size_t chiamate;
    bool lastlog;
  } casi[] = {
      {"rifiutato", {"--refuse-every", "1"}, true, true, 2, 1, true},
      {"niente da inviare", {}, false, true, 0, 0, false},
      {"portale irraggiungibile", {}, true, false, 2, 0, true},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(Save());
    fs::create_directories(Save());
    testing::PortalSim sim(c.simulatore);
    if (c.input) WriteInput();
    const std::string url = c.portaleRaggiungibile
                                ? UrlOf(sim)
                                : "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/WOLDERAN";
    auto p = Run({"/batch", "/nowait", "/ini=" + WriteConfiguration(url)});
    EXPECT_EQ(p->Code(), c.codice) << p->Out() << p->Err();
    EXPECT_EQ(sim.CallLines().size(), c.chiamate);
    EXPECT_EQ(fs::exists(Save("lastlog.txt")), c.lastlog);
    EXPECT_EQ(RunLogs(Save("logs")), 1u) << "the run's log is saved";
    if (c.input && c.codice == 2) {
      EXPECT_EQ(FilesIn(Save("queue")).size(), 1u) << "a refused file stays queued";
    }
  }
}

// Invalid settings are an error of the run for the scheduler; the run itself
// stays as it was: one line each, nothing stored, nothing created but the
// summary that lets monitoring see the failure at once.
TEST_F(ProgramTest, InvalidSettingsGiveTwoFaultLinesAndNoLogFile) {
  testing::PortalSim sim;
  const std::string input = WriteInput();
  auto p = Run({"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim), "IDPROCED=AB\nIDCPAZI=")});
  EXPECT_EQ(p->Code(), 2) << p->Err();
  const std::string out = p->Out();
  EXPECT_TRUE(Contains(out, "ERRORE: valore non ammesso: procedura")) << out;
  EXPECT_TRUE(Contains(out, "ERRORE: valore vuoto: ambiente")) << out;
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_TRUE(fs::exists(input));
  EXPECT_FALSE(fs::exists(Save("logs")));
  EXPECT_FALSE(fs::exists(Save("lastlog.txt")));
  EXPECT_TRUE(fs::exists(Save("lastrun.json")));
}

// A configuration that an administrator must put right stops an unattended
// start with exit code 4 and the reason on standard error; the file stays as
// it was and nothing is sent or created.
TEST_F(ProgramTest, ConfigurationThatCannotBeUsedStopsWithFour) {
  const std::string stamped = std::string("versione=") + version::FileVersion;
  const struct {
    const char* nome;
    std::optional<std::string> contenuto;  // nullopt: the file does not exist
    const char* motivo;                    // expected on standard error
  } casi[] = {
      {"file mancante", std::nullopt, "File di configurazione non trovato."},
      {"versione più recente", "[programma]\nnome=TESSAR\nversione=99.0.0.0\n",
       "è maggiore della versione del programma"},
      {"altro programma", "[programma]\nnome=ALTRO\n" + stamped + "\n",
       "sembra essere il file di configurazione di un'altra applicazione"},
  };
  WriteInput();
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string file = tmp.str("conf/sub/tessar.ini");
    fs::remove_all(tmp.path() / "conf");
    if (c.contenuto) tmp.write("conf/sub/tessar.ini", *c.contenuto);

    auto p = Run({"/batch", "/nowait", "/ini=" + file});

    EXPECT_EQ(p->Code(), 4);
    EXPECT_TRUE(Contains(p->Err(), c.motivo)) << p->Err();
    EXPECT_TRUE(p->Out().empty()) << p->Out();
    if (c.contenuto) {
      EXPECT_EQ(testing::ReadFile(file), *c.contenuto);
    } else {
      EXPECT_TRUE(Contains(p->Err(), file)) << p->Err();
      EXPECT_FALSE(fs::exists(tmp.path() / "conf"));
    }
    EXPECT_TRUE(fs::is_empty(Save()));
    EXPECT_TRUE(fs::exists(Input()));
  }
}

// A name that is a folder, or a file that cannot be read (reading the
// process's own memory at offset 0 fails with EIO, even for root).
TEST_F(ProgramTest, ConfigurationFolderOrUnreadableStopsWithFour) {
  WriteInput();
  fs::create_directories(tmp.path() / "cartella.ini");
  // A pipe with no writer: the start must not wait on it.
  ASSERT_EQ(::mkfifo(tmp.str("tubo.ini").c_str(), 0600), 0);
  for (const std::string& file :
       {tmp.str("cartella.ini"), std::string("/proc/self/mem"), tmp.str("tubo.ini")}) {
    SCOPED_TRACE(file);
    auto p = Run({"/batch", "/nowait", "/ini=" + file});
    EXPECT_EQ(p->Code(), 4);
    EXPECT_TRUE(Contains(p->Err(), "Errore sul file di configurazione:")) << p->Err();
    EXPECT_TRUE(Contains(p->Err(), file)) << p->Err();
    EXPECT_TRUE(p->Out().empty()) << p->Out();
    EXPECT_TRUE(fs::is_empty(Save()));
    EXPECT_TRUE(fs::exists(Input()));
  }
  EXPECT_TRUE(fs::is_empty(tmp.path() / "cartella.ini"));
}

TEST_F(ProgramTest, WithoutAConfigurationNameUnattendedStartStopsWithFour) {
  auto p = Run({"/batch", "/nowait"});
  EXPECT_EQ(p->Code(), 4);
  EXPECT_TRUE(Contains(p->Err(), tmp.str("common/Vestrando/tessar.ini"))) << p->Err();
  EXPECT_FALSE(fs::exists(tmp.path() / "common/Vestrando/tessar.ini"));
  EXPECT_TRUE(p->Out().empty());
}

// After a package upgrade nobody is there to answer the upgrade question: the
// scheduled run brings the file up to date by itself, keeps the old one
// beside it with the same mode, says so in one line, and delivers.
TEST_F(ProgramTest, OlderConfigurationIsUpgradedUnattendedAndDelivers) {
  testing::PortalSim sim;
  WriteInput();
  std::string vecchio = testing::ReadFile(WriteConfiguration(UrlOf(sim)));
  vecchio.replace(vecchio.find(version::FileVersion), std::string(version::FileVersion).size(), "1.2.0.0");
  vecchio.insert(0, "; commento dell'amministratore\n");
  const std::string ini = tmp.write("tessar.ini", vecchio);
  fs::permissions(ini, fs::perms(0640));

  auto p = Run({"/batch", "/nowait", "/ini=" + ini});

  EXPECT_EQ(p->Code(), 1) << p->Out() << p->Err();
  EXPECT_EQ(sim.CallLines().size(), 1u);
  const std::string backup = ini + ".1.2.0.0.bak";
  ASSERT_TRUE(fs::is_regular_file(backup));
  EXPECT_EQ(testing::ReadFile(backup), vecchio);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(backup).permissions(), fs::perms(0640 & ~mask))
      << "the file's mode, as the umask allows";
  EXPECT_TRUE(Contains(testing::ReadFile(ini), std::string("versione=") + version::FileVersion));
  const std::string err = p->Err();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(Contains(err, backup)) << err;
  EXPECT_TRUE(Contains(err, "1.2.0.0")) << err;

  // Up to date now: the next run neither asks nor keeps another copy.
  WriteInput();
  auto again = Run({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(again->Code(), 1) << again->Err();
  EXPECT_TRUE(again->Err().empty()) << again->Err();
  std::size_t copie = 0;
  for (const auto& name : FilesIn(tmp.path())) copie += name.ends_with(".bak") ? 1 : 0;
  EXPECT_EQ(copie, 1u);
}

// A password written in clear into a file of the current version is taken,
// enciphered into passwd and removed, and the portal accepts it.
TEST_F(ProgramTest, ClearPasswordInACurrentFileIsEncipheredAndRemoved) {
  testing::PortalSim sim({"--user", "demo", "--password", "Nuova Parola"});
  WriteInput();
  const std::string ini = WriteConfiguration(UrlOf(sim), "password=Nuova Parola");
  auto p = Run({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(p->Code(), 1) << p->Out() << p->Err();
  const std::string text = testing::ReadFile(ini);
  EXPECT_FALSE(Contains(text, "Nuova Parola")) << text;
  const IniFile saved(ini);
  EXPECT_FALSE(saved.ValueExists("parameters", "password"));
  EXPECT_EQ(PasswordCipher().DecriptaPassword(saved.ReadString("parameters", "passwd", "")), "Nuova Parola");
}

// --set-password takes the new password from a pipe, stores it enciphered
// and leaves every other line as it was; the next run authenticates with it.
TEST_F(ProgramTest, SetPasswordFromAPipeStoresItAndChangesNothingElse) {
  testing::PortalSim sim({"--user", "demo", "--password", "cambiata"});
  WriteInput();
  const std::string ini =
      WriteConfiguration(UrlOf(sim), "passwd=" + PasswordCipher().CriptaPassword("vecchia"));
  // The run stores its settings: the file is then in the form the program
  // writes, so that a byte comparison shows any change.
  auto refused = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(refused->Code(), 2) << "the portal must check the password for this test";
  const std::string before = testing::ReadFile(ini);
  WriteInput();

  const std::string pipe = tmp.write("password.txt", "cambiata\n");
  auto set = Run({"--set-password", "--ini=" + ini}, milliseconds(30000), pipe);
  EXPECT_EQ(set->Code(), 0) << set->Out() << set->Err();
  EXPECT_FALSE(Contains(set->Out() + set->Err(), "cambiata"));

  const std::string after = testing::ReadFile(ini);
  const IniFile saved(ini);
  EXPECT_EQ(PasswordCipher().DecriptaPassword(saved.ReadString("parameters", "passwd", "")), "cambiata");
  std::string expected = before;
  const std::string oldLine = "passwd=" + PasswordCipher().CriptaPassword("vecchia");
  expected.replace(expected.find(oldLine), oldLine.size(),
                   "passwd=" + PasswordCipher().CriptaPassword("cambiata"));
  EXPECT_EQ(after, expected);
  EXPECT_EQ(sim.CallLines().size(), 1u) << "--set-password sends nothing";

  auto accepted = Run({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(accepted->Code(), 1) << accepted->Out() << accepted->Err();
}

// Reads a terminal's output into seen until it holds text; false at the end
// of the output, or after a generous limit that only stops a hung test.
bool ReadUntil(int master, std::string& seen, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child has closed its side
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// On a terminal the password is asked twice and never shown; two different
// answers store nothing.
TEST_F(ProgramTest, SetPasswordOnATerminalIsNotShownAndAskedTwice) {
  const std::string passwd = "passwd=" + PasswordCipher().CriptaPassword("vecchia");
  const struct {
    const char* nome;
    const char* prima;
    const char* seconda;
    int codice;
    const char* salvata;
  } casi[] = {
      {"uguali", "Segreta Nuova", "Segreta Nuova", 0, "Segreta Nuova"},
      {"diverse", "Segreta Nuova", "Segreta Nueva", 4, "vecchia"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN", passwd);
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string out = tmp.str(std::string("pty-") + c.nome + ".out");
    testing::ChildProcess child(CommandLine({"--set-password", "/ini=" + ini}),
                                {.output = out,
                                 .terminal = slave,
                                 .masterFd = master,
                                 .terminalInput = true,
                                 .terminalError = true,
                                 .environment = Environment()});
    ::close(slave);

    std::string seen;
    EXPECT_TRUE(ReadUntil(master, seen, "Nuova password del portale per \"" + ini + "\": ")) << seen;
    const std::string first = std::string(c.prima) + "\n";
    ASSERT_EQ(::write(master, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    EXPECT_TRUE(ReadUntil(master, seen, "Ripetere la password: ")) << seen;
    const std::string second = std::string(c.seconda) + "\n";
    ASSERT_EQ(::write(master, second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ReadUntil(master, seen, "\x01");  // everything until the child closes the terminal
    ::close(master);
    child.Wait(std::chrono::seconds(60));

    EXPECT_EQ(child.Code(), c.codice) << seen;
    EXPECT_EQ(seen.find("Segreta"), std::string::npos) << "the password was shown: " << seen;
    const IniFile saved(ini);
    EXPECT_EQ(PasswordCipher().DecriptaPassword(saved.ReadString("parameters", "passwd", "")), c.salvata);
    if (c.codice == 4) {
      EXPECT_TRUE(Contains(seen, "le due password non coincidono")) << seen;
    }
  }
}

// A switch the program does not know is refused before anything is sent,
// named in the message; the GNU form of the dry run is the dry run.
TEST_F(ProgramTest, UnknownSwitchSendsNothingAndNamesIt) {
  const struct {
    const char* arg;
    int codice;
    const char* atteso;  // on standard error for 4, on standard output for 0
  } casi[] = {
      {"/dryrn", 4, "\"/dryrn\""},
      {"--frobnicate", 4, "\"--frobnicate\""},
      {"timbrature.txt", 4, "\"timbrature.txt\""},
      {"--dry-run", 0, "esito: una trasmissione reale procederebbe."},
  };
  testing::PortalSim sim;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.arg);
    fs::remove_all(Save());
    fs::create_directories(Save());
    const std::string input = WriteInput();
    auto p = Run({"/batch", c.arg, "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim))});
    EXPECT_EQ(p->Code(), c.codice) << p->Out() << p->Err();
    EXPECT_TRUE(Contains(c.codice == 4 ? p->Err() : p->Out(), c.atteso)) << p->Out() << p->Err();
    EXPECT_TRUE(sim.CallLines().empty());
    EXPECT_TRUE(fs::exists(input));
    EXPECT_TRUE(fs::is_empty(Save()));
  }
}

// Every form the command line took before keeps its meaning, the GNU long
// forms included: each of these runs one transmission.
TEST_F(ProgramTest, EveryAcceptedFormStillRuns) {
  testing::PortalSim sim;
  const std::string ini = WriteConfiguration(UrlOf(sim));
  const std::string other = tmp.str("non-usato.ini");
  const std::vector<std::vector<std::string>> forme = {
      {"-BATCH", "-NoWait", "-INI=" + ini},
      {"/Batch", "/nowait", "ini=" + ini},
      {"/batch", "/nowait", "/ini=" + ini, "/ini=" + other},
      {"action=invia", "/nowait", "nosplash", "env=prova", "/ini=" + ini},
      {"batch", "/action", "-nowait", "/NOSPLASH", "/ini=" + ini},
      {"--batch", "--nowait", "--nosplash", "--ini=" + ini, "--env=prova"},
      {"--BATCH", "--NoWait", "/ini=" + ini},
  };
  std::size_t calls = 0;
  for (const auto& args : forme) {
    SCOPED_TRACE(::testing::PrintToString(args));
    WriteInput();
    auto p = Run(args);
    EXPECT_EQ(p->Code(), 1) << p->Out() << p->Err();
    EXPECT_EQ(sim.CallLines().size(), ++calls);
    EXPECT_FALSE(fs::exists(other));
  }
}

TEST_F(ProgramTest, ConflictingModesAreRefused) {
  testing::PortalSim sim;
  const std::string ini = WriteConfiguration(UrlOf(sim));
  const struct {
    std::vector<std::string> args;
    const char* primo;
    const char* secondo;
  } casi[] = {
      {{"/test", "/batch"}, "/test", "/batch"},
      {{"/status", "-TEST"}, "/status", "-TEST"},
      {{"--dry-run", "--status"}, "--dry-run", "--status"},
      {{"/batch", "--set-password"}, "/batch", "--set-password"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.primo);
    WriteInput();
    auto args = c.args;
    args.push_back("/ini=" + ini);
    auto p = Run(args);
    EXPECT_EQ(p->Code(), 4) << p->Out() << p->Err();
    EXPECT_TRUE(Contains(p->Err(), std::string("\"") + c.primo + "\"")) << p->Err();
    EXPECT_TRUE(Contains(p->Err(), std::string("\"") + c.secondo + "\"")) << p->Err();
    EXPECT_TRUE(p->Out().empty()) << p->Out();
    EXPECT_TRUE(sim.CallLines().empty());
    EXPECT_TRUE(fs::is_empty(Save()));
  }
}

// --help and --version answer on standard output without a display (the
// environment has no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) and touch
// nothing.
TEST_F(ProgramTest, HelpAndVersionAnswerWithoutADisplay) {
  auto help = Run({"--help"});
  EXPECT_EQ(help->Code(), 0) << help->Err();
  for (const char* part : {"--batch", "/batch", "--dry-run", "--ini=", "--set-password", "--version", "/?"})
    EXPECT_TRUE(Contains(help->Out(), part)) << part << "\n" << help->Out();
  EXPECT_TRUE(help->Err().empty()) << help->Err();

  auto ver = Run({"--version"});
  EXPECT_EQ(ver->Code(), 0) << ver->Err();
  EXPECT_EQ(ver->Out(), std::string("TESSAR ") + version::FileVersion + "\n");
  EXPECT_TRUE(ver->Err().empty()) << ver->Err();

  for (const char* d : {"data", "config", "common", "lock"}) EXPECT_TRUE(fs::is_empty(tmp.path() / d)) << d;
}

TEST_F(ProgramTest, WithoutBatchTheWindowIsNotAvailable) {
  WriteInput();
  auto p = Run({"/nowait", "/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  EXPECT_NE(p->Code(), 0);
  EXPECT_TRUE(Contains(p->Err(), "finestra")) << p->Err();
  EXPECT_TRUE(p->Out().empty());
  EXPECT_TRUE(fs::exists(Input()));
  EXPECT_TRUE(fs::is_empty(Save()));
}

TEST_F(ProgramTest, HelpRequestSaysWhereTheHelpIsAndStops) {
  // A copy without the language folder beside it: no guide to open.
  fs::create_directories(tmp.path() / "bin");
  fs::copy_file(TESSAR_EXE_PATH, tmp.path() / "bin/tessar");
  testing::RunningProgram p(
      CommandLine({"/help", "/batch", "/ini=" + tmp.str("tessar.ini")}, tmp.str("bin/tessar")), Environment(),
      tmp.str("help.out"), tmp.str("help.err"));
  ASSERT_TRUE(p.Wait(milliseconds(30000)));
  EXPECT_EQ(p.Code(), 0);
  EXPECT_TRUE(Contains(p.Err(), ".html")) << p.Err();
  EXPECT_FALSE(fs::exists(tmp.path() / "data/Vestrando")) << "no working folder for a help request";
  EXPECT_FALSE(fs::exists(tmp.path() / "tessar.ini"));
}

TEST_F(ProgramTest, SecondInstanceIsRefusedUntilTheFirstIsKilled) {
  testing::PortalSim sim;
  WriteInput();
  const std::string ini = WriteConfiguration(UrlOf(sim));

  // Without "nowait" the first one waits 5 seconds after its run.
  auto first = Start({"/batch", "/ini=" + ini});
  ASSERT_TRUE(first->WaitForOutput(kSuccess, milliseconds(20000))) << first->Out() << first->Err();

  WriteInput();
  auto second = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_TRUE(first->Running()) << "the first instance ended too early for the check";
  EXPECT_EQ(second->Code(), 0);
  EXPECT_EQ(second->Err(), "TESSAR: " + kAlreadyRunning + "\n") << "one line for the scheduler's log";
  EXPECT_TRUE(second->Out().empty()) << second->Out();
  EXPECT_EQ(sim.CallLines().size(), 1u);
  EXPECT_TRUE(fs::exists(Input()));

  first->Signal(SIGKILL);
  ASSERT_TRUE(first->Wait(milliseconds(10000)));
  EXPECT_TRUE(first->EndedBySignal());

  auto third = Run({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(third->Code(), 1) << third->Err();
  EXPECT_EQ(sim.CallLines().size(), 2u);
  EXPECT_FALSE(fs::exists(Input()));
}

// The exit timer starts when the run is over: measured from the run's last
// log timestamp to the moment the process was seen ending.
TEST_F(ProgramTest, ExitTimerDelays) {
  const struct {
    bool nowait;
    milliseconds almeno, meno;
  } casi[] = {{true, milliseconds(100), milliseconds(1000)}, {false, milliseconds(4900), milliseconds(8000)}};
  testing::PortalSim sim;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nowait ? "nowait" : "5 s");
    WriteInput();
    std::vector<std::string> args{"/batch", "/ini=" + WriteConfiguration(UrlOf(sim))};
    if (c.nowait) args.push_back("/nowait");
    auto p = Run(args);
    ASSERT_EQ(p->Code(), 1) << p->Err();
    const auto last = LatestTimestamp(p->Out());
    ASSERT_TRUE(last) << p->Out();
    const auto delay = std::chrono::duration_cast<milliseconds>(p->Ended() - *last);
    EXPECT_GE(delay, c.almeno) << delay.count() << " ms";
    EXPECT_LT(delay, c.meno) << delay.count() << " ms";
  }
}

// A field at the end of a huge line is valid: the preview stays bounded and
// the run refuses every line shorter than that, instead of running out of memory.
TEST_F(ProgramTest, HugeConversionColumnRefusesTheLinesWithoutAborting) {
  testing::PortalSim sim;
  const std::string input = WriteInput();
  const std::string conversion =
      "\n[conversion]\nenabled=1\nbadge-pos=2147483630\nbadge-len=8\ndate-year-pos=10\ndate-month-pos=12\n"
      "date-day-pos=14\ntime-hour-pos=16\ntime-min-pos=18\ndirection-pos=20\ndirection-entry=E\n"
      "direction-exit=U\ncanteen-pos=0\nreason-pos=0\nreason-len=0\nterminal-pos=0\nterminal-len=0\n";
  auto p = Run({"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim), {}, conversion)});
  EXPECT_FALSE(p->EndedBySignal());
  EXPECT_EQ(p->Code(), 0) << p->Err();
  EXPECT_TRUE(Contains(p->Out(), "lunghezza inferiore a quella richiesta (2147483637).")) << p->Out();
  EXPECT_TRUE(sim.CallLines().empty());
}

// Values the program cannot take end it with a message on standard error and
// exit code 4, never with an abort; nothing is sent and nothing is moved.
TEST_F(ProgramTest, UnusableValuesEndWithAMessageAndExitCodeFour) {
  const struct {
    const char* nome;
    std::string parameters;
    std::optional<std::string> fileChiave;  // TESSAR_PASSWORD_KEY_FILE's content
    const char* motivo;
  } casi[] = {
      {"passwd oltre il limite del cifrario", "passwd=" + std::string(2 * 8193, 'a'), std::nullopt,
       "password cifrata"},
      {"file della chiave vuoto", {}, "", "manca la chiave"},
      {"chiave troppo lunga", {}, std::string(57, 'k') + "\n", "la chiave supera 56 byte"},
      {"blocco iniziale non valido", {}, "chiave\nXYZ\n", "blocco iniziale"},
  };
  testing::PortalSim sim;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string input = WriteInput();
    std::vector<std::string> env = Environment();
    if (c.fileChiave) env.push_back("TESSAR_PASSWORD_KEY_FILE=" + tmp.write("chiave.txt", *c.fileChiave));
    const std::string n = std::to_string(c.parameters.size()) + (c.fileChiave ? "k" : "p");
    testing::RunningProgram p(
        CommandLine({"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim), c.parameters)}), env,
        tmp.str("unusable" + n + ".out"), tmp.str("unusable" + n + ".err"));
    ASSERT_TRUE(p.Wait(milliseconds(30000)));
    EXPECT_FALSE(p.EndedBySignal());
    EXPECT_EQ(p.Code(), 4) << p.Err();
    EXPECT_TRUE(Contains(p.Err(), c.motivo)) << p.Err();
    EXPECT_TRUE(sim.CallLines().empty());
    EXPECT_TRUE(fs::exists(input));
  }
}

// What another account may put at the lock's name in a shared folder: the
// start ends at once with the reason and exit code 4, a link's target is left
// as it was, nothing is sent.
TEST_F(ProgramTest, LockThatCannotBeTakenEndsWithTheReasonAndExitCodeFour) {
  testing::PortalSim sim;
  const std::string lock = tmp.str("lock/Global_Vestrando,TESSAR.lock");
  const std::string target = tmp.write("bersaglio.txt", "altro\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const struct {
    const char* nome;
    const char* motivo;
  } casi[] = {
      {"link", "c'è un collegamento: il programma non lo segue."},
      {"fifo", "c'è qualcosa che non è un file regolare: il programma non lo usa."},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    fs::remove(lock);
    if (std::string(c.nome) == "link")
      ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
    else
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    const std::string input = WriteInput();
    auto p = Run({"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim))});
    EXPECT_EQ(p->Code(), 4) << p->Err();
    EXPECT_TRUE(Contains(p->Err(), c.motivo)) << p->Err();
    EXPECT_TRUE(sim.CallLines().empty());
    EXPECT_TRUE(fs::exists(input));
  }
  EXPECT_EQ(testing::ReadFile(target), "altro\n");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProgramTest, SigtermStopsTheDeliveryBetweenFiles) {
  testing::PortalSim sim({"--delay-ms", "500"});
  WriteInput(100);  // about 5 KB: several 1 KB queue files
  auto p = Start(
      {"/batch", "/nowait", "/ini=" + WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1")});
  ASSERT_TRUE(p->WaitForOutput(kSuccess, milliseconds(20000))) << p->Out() << p->Err();
  p->Signal(SIGTERM);
  ASSERT_TRUE(p->Wait(milliseconds(20000)));

  EXPECT_FALSE(p->EndedBySignal()) << "the run must end normally";
  EXPECT_EQ(p->Code(), 1) << p->Out() << p->Err();
  std::smatch m;
  const std::string out = p->Out();
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(trovati (\d+) file nella coda)"))) << out;
  const std::size_t queued = std::stoul(m[1]);
  ASSERT_GE(queued, 4u);
  const std::size_t sent = sim.CallLines().size();
  EXPECT_GE(sent, 1u);
  EXPECT_LT(sent, queued);
  EXPECT_EQ(FilesIn(Save("backup")).size(), sent);
  EXPECT_EQ(FilesIn(Save("queue")).size(), queued - sent);
  EXPECT_TRUE(fs::exists(Save("lastlog.txt"))) << "the run ends normally and saves its log";
  // Its last line sums it up and says that a signal stopped it.
  EXPECT_EQ(Lines(out).back(), "fine della trasmissione, interrotta da un segnale: file accettati; inviati " +
                                   std::to_string(sent) + " file, rifiutati 0, in coda " +
                                   std::to_string(queued - sent) + ".")
      << out;
}

// Unattended, invalid settings are a failure for the supervisor at once:
// the summary is the only file such a run writes, and only into a save
// folder that exists.
TEST_F(ProgramTest, InvalidSettingsTurnStatusCriticalAtOnce) {
  for (const bool saveFolderExists : {true, false}) {
    SCOPED_TRACE(saveFolderExists ? "save folder exists" : "save folder missing");
    fs::remove_all(Save());
    if (saveFolderExists) fs::create_directories(Save());
    WriteInput();
    const std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", "IDPROCED=AB\n");
    auto run = Run({"/batch", "/nowait", "/ini=" + ini});
    EXPECT_TRUE(Contains(run->Out(), "ERRORE: valore non ammesso: procedura")) << run->Out();
    auto status = Run({"/status", "/ini=" + ini});
    if (!saveFolderExists) {
      EXPECT_FALSE(fs::exists(Save())) << "invalid settings create nothing";
      EXPECT_EQ(status->Code(), 3) << status->Out();
      continue;
    }
    EXPECT_EQ(FilesIn(Save()), std::vector<std::string>{"lastrun.json"});
    const auto summary = ReadLastRun(Save().string());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->outcome, LastRunSummary::Outcome::Failed);
    EXPECT_EQ(summary->exitCode, 2);
    EXPECT_EQ(summary->firstError, "valore non ammesso: procedura");
    EXPECT_EQ(status->Code(), 2) << status->Out();
    EXPECT_TRUE(Contains(status->Out(), "primo errore: valore non ammesso: procedura")) << status->Out();
  }
}

// A start that gives up once its configuration was read leaves the reason
// for the supervisor (exit code 4); one that finds another run in progress
// leaves the summary alone; one stopped before reading the configuration
// writes nothing, and /status stops on the same configuration the same way.
TEST_F(ProgramTest, StartThatStopsBeforeItsRunLeavesItsReason) {
  const struct {
    const char* nome;
    std::string parameters;
    bool lockHeld;
    bool removeConfiguration;
    const char* motivo;  // in the summary's first error; nullptr: no new summary
  } casi[] = {
      {"a value the program cannot take", "passwd=" + std::string(2 * 8193, 'a'), false, false,
       "password cifrata"},
      {"another run in progress", {}, true, false, nullptr},
      {"configuration missing", {}, false, true, nullptr},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(Save());
    fs::create_directories(Save());
    WriteInput();
    std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", c.parameters);
    if (c.removeConfiguration) fs::remove(ini);
    // An earlier run's summary, which only a stop with a reason replaces.
    LastRunSummary before;
    before.program = "TESSAR";
    before.outcome = LastRunSummary::Outcome::Accepted;
    before.exitCode = 1;
    before.start = before.end = Clock::now() - std::chrono::minutes(5);
    WriteLastRun(Save().string(), before);
    const std::string beforeText = testing::ReadFile(Save("lastrun.json"));

    int lock = -1;
    if (c.lockHeld) {
      lock = ::open((tmp.str("lock") + "/Global_Vestrando,TESSAR.lock").c_str(), O_RDWR | O_CREAT, 0666);
      ASSERT_GE(lock, 0);
      ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    auto run = Run({"/batch", "/nowait", "/ini=" + ini});
    if (lock >= 0) ::close(lock);
    EXPECT_TRUE(fs::exists(Input())) << "nothing was sent";

    if (!c.motivo) {
      EXPECT_EQ(testing::ReadFile(Save("lastrun.json")), beforeText);
    } else {
      const auto summary = ReadLastRun(Save().string());
      ASSERT_TRUE(summary);
      EXPECT_EQ(summary->outcome, LastRunSummary::Outcome::Failed);
      EXPECT_EQ(summary->exitCode, 4);
      EXPECT_TRUE(Contains(summary->firstError, c.motivo)) << summary->firstError;
      auto status = Run({"/status", "/ini=" + ini});
      EXPECT_EQ(status->Code(), 2) << status->Out();
      EXPECT_TRUE(Contains(status->Out(), c.motivo)) << status->Out();
    }
    if (c.removeConfiguration) {
      EXPECT_TRUE(Contains(run->Err(), ini)) << run->Err();
      auto status = Run({"/status", "/json", "/ini=" + ini});
      EXPECT_EQ(status->Code(), 3);
      const auto object = testing::ReadJsonObject(status->Out());
      ASSERT_TRUE(object) << status->Out();
      EXPECT_TRUE(Contains(testing::JsonString(object->at("reason")).value_or(""), ini)) << status->Out();
    }
  }
}

// On the journal every line carries its syslog priority, so that
// journalctl -p err shows the errors; elsewhere nothing changes, and the
// machine-readable forms of /status never carry one.
TEST_F(ProgramTest, JournalLinesCarryTheirPriority) {
  const std::string answer = "rifiutato:\nbadge sconosciuto " + std::string(300, 'x');
  testing::PortalSim sim({"--refuse-every", "1", "--refuse-answer", answer});
  const std::string ini = WriteConfiguration(UrlOf(sim), {}, "stale-queue-hours=1");
  const auto prepara = [&] {
    WriteInput();
    MakeOlder(tmp.write("save/queue/20240101080000000!00000!TESSAR", "0001 1 20240101 0800 x\r\n"),
              std::chrono::hours(2));
  };

  prepara();
  const JournalOutput journal = RunOnTheJournal({"/batch", "/nowait", "/ini=" + ini}, Environment(), true);
  EXPECT_EQ(journal.code, 2) << journal.text;
  const auto lines = Lines(journal.text);
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines)
    EXPECT_TRUE(l.starts_with("<3>") || l.starts_with("<4>") || l.starts_with("<6>")) << l;
  const auto with = [&](const std::string& part) {
    const auto it =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return Contains(l, part); });
    return it == lines.end() ? std::string() : *it;
  };
  EXPECT_TRUE(with("ATTENZIONE: il file").starts_with("<4>")) << journal.text;
  EXPECT_TRUE(with("nome utente = demo").starts_with("<6>")) << journal.text;
  // The refusal quotes the portal's answer, on one line and cut short.
  const std::string refusal = with("ERRORE: chiamata fallita lato portale.");
  EXPECT_TRUE(refusal.starts_with("<3>")) << journal.text;
  const std::string quoted =
      "risposta del portale: \"rifiutato: badge sconosciuto " + std::string(171, 'x') + "...\"";
  EXPECT_TRUE(refusal.ends_with(quoted)) << refusal;
  EXPECT_EQ(lines.back(),
            "<3>fine della trasmissione: rifiuto o errore; inviati 0 file, rifiutati 1, in coda 2.");

  for (const char* form : {"/json", "/prometheus"}) {
    const JournalOutput status = RunOnTheJournal({"/status", form, "/ini=" + ini}, Environment(), true);
    EXPECT_TRUE(status.text.starts_with(std::string(form) == "/json" ? "{" : "# HELP tessar_"))
        << status.text;
    EXPECT_FALSE(Contains(status.text, "<6>") || Contains(status.text, "<3>")) << status.text;
  }
  // A start that stops says why on standard error, as an error.
  const JournalOutput noConfiguration = RunOnTheJournal({"/batch", "/nowait"}, Environment(), true);
  EXPECT_TRUE(noConfiguration.text.starts_with("<3>TESSAR: nessun file di configurazione"))
      << noConfiguration.text;

  // Not the journal's stream: the lines as they always were.
  fs::remove_all(Save());
  fs::create_directories(Save());
  prepara();
  const JournalOutput elsewhere = RunOnTheJournal({"/batch", "/nowait", "/ini=" + ini}, Environment(), false);
  EXPECT_EQ(elsewhere.code, 2);
  EXPECT_FALSE(Contains(elsewhere.text, "<3>") || Contains(elsewhere.text, "<6>")) << elsewhere.text;
  EXPECT_TRUE(Contains(elsewhere.text, "\nfine della trasmissione: rifiuto o errore;")) << elsewhere.text;
}

// TESSAR_LANGUAGE chooses the language of the process over the user's
// choice, without storing it; anything but the plain name of a language
// file is ignored with a warning.
TEST_F(ProgramTest, LanguageFromTheEnvironment) {
  const std::string exe = Install(tmp.path() / "inst");
  const struct {
    const char* nome;
    std::optional<std::string> valore;
    const char* riga;  // in the log
    const char* fine;  // the summing-up line
    bool avviso;       // warning on standard error
  } casi[] = {
      {"English", "English", "ERROR: value not allowed: Procedure",
       "end of the transmission: refusal or error; 0 files sent, 0 refused, 0 left queued.", false},
      {"not set", std::nullopt, "ERRORE: valore non ammesso: procedura",
       "fine della trasmissione: rifiuto o errore; inviati 0 file, rifiutati 0, in coda 0.", false},
      {"a path", "../lng/English", "ERRORE: valore non ammesso: procedura", "fine della trasmissione:", true},
      {"no such file", "Klingon", "ERRORE: valore non ammesso: procedura", "fine della trasmissione:", true},
  };
  const std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", "IDPROCED=AB\n");
  int n = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> env = Environment();
    if (c.valore) env.push_back("TESSAR_LANGUAGE=" + *c.valore);
    const std::string id = std::to_string(++n);
    testing::RunningProgram p(CommandLine({"/batch", "/nowait", "/ini=" + ini}, exe), env,
                              tmp.str("lang" + id + ".out"), tmp.str("lang" + id + ".err"));
    ASSERT_TRUE(p.Wait(milliseconds(30000)));
    EXPECT_TRUE(Contains(p.Out(), c.riga)) << p.Out();
    EXPECT_TRUE(Lines(p.Out()).back().starts_with(c.fine)) << p.Out();
    EXPECT_EQ(Contains(p.Err(), "TESSAR_LANGUAGE=\"" + c.valore.value_or("") + "\" ignorata"), c.avviso)
        << p.Err();
  }
  // The user's own choice stays as it was: the variable is not remembered.
  for (const auto& e : fs::recursive_directory_iterator(tmp.path() / "config"))
    if (e.is_regular_file()) {
      EXPECT_FALSE(Contains(testing::ReadFile(e.path()), "English")) << e.path();
    }
}

// On a server nothing can show the guide: /? prints its path on standard
// output and leaves no forwarding page in TMPDIR.
TEST_F(ProgramTest, HelpWithoutADisplayPrintsTheGuidesPath) {
  const std::string exe = Install(tmp.path() / "inst");
  fs::create_directories(tmp.path() / "tmpdir");
  std::vector<std::string> env = Environment();
  env.push_back("TMPDIR=" + tmp.str("tmpdir"));
  testing::RunningProgram p(CommandLine({"/?"}, exe), env, tmp.str("help.out"), tmp.str("help.err"));
  ASSERT_TRUE(p.Wait(milliseconds(30000)));
  EXPECT_EQ(p.Code(), 0);
  EXPECT_EQ(p.Out(), (tmp.path() / "inst/lng/Italiano.html").string() + "\n") << p.Err();
  EXPECT_TRUE(fs::is_empty(tmp.path() / "tmpdir")) << FilesIn(tmp.path() / "tmpdir")[0];
}

}  // namespace
}  // namespace tessar
