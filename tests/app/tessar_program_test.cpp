// The real tessar executable, run as a scheduler on a machine without a
// display would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

#include "support/portal_sim.h"
#include "support/temp_dir.h"
#include "tessar/version_info.h"

namespace tessar {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;

const std::string kIstanzaInEsecuzione = "Una istanza dell'applicazione è già in esecuzione sulla macchina.";
const std::string kSuccesso = "chiamata eseguita con successo.";

// One run of the executable: standard input from /dev/null, standard output
// and error into files, a clean environment of our own making.
class Processo {
 public:
  Processo(const std::vector<std::string>& args, const std::vector<std::string>& env,
           const std::string& outFile, const std::string& errFile,
           const std::string& program = TESSAR_EXE_PATH)
      : out_(outFile), err_(errFile) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    inizio_ = Clock::now();
    const int rc = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }

  ~Processo() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
  }
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  bool InEsecuzione() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    fine_ = Clock::now();
    pid_ = -1;
    return false;
  }

  // True when the process ended within the time; killed otherwise.
  bool Attendi(milliseconds limite) {
    const auto end = std::chrono::steady_clock::now() + limite;
    while (InEsecuzione()) {
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
  }

  // Waits until standard output holds the text; false when the process ended
  // or the time ran out first.
  bool AttendiUscita(const std::string& text, milliseconds limite) {
    const auto end = std::chrono::steady_clock::now() + limite;
    while (Out().find(text) == std::string::npos) {
      if (!InEsecuzione() || std::chrono::steady_clock::now() >= end)
        return Out().find(text) != std::string::npos;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }

  void Segnale(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Exit code, or -1 when the process ended by a signal.
  int Codice() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  bool TerminatoDaSegnale() const { return WIFSIGNALED(status_); }
  Clock::time_point Inizio() const { return inizio_; }
  Clock::time_point Fine() const { return fine_; }
  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const std::string& file) {
    std::error_code ec;
    return fs::exists(file, ec) ? testing::ReadFile(file) : std::string();
  }

  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
  Clock::time_point inizio_, fine_;
};

// The latest run-log timestamp ("dd/mm/yyyy;hh:nn:ss.zzz", local time of a
// process started with TZ=UTC) found in the text.
std::optional<Clock::time_point> UltimoTimestamp(const std::string& text) {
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

std::vector<std::string> FileIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Contiene(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Run logs ("<timestamp>-log.txt") in the folder.
std::size_t LogDiEsecuzione(const fs::path& folder) {
  const auto names = FileIn(folder);
  return static_cast<std::size_t>(std::count_if(
      names.begin(), names.end(), [](const std::string& n) { return n.ends_with("-log.txt"); }));
}

class ProgramTest : public testing::TempDirTest {
 protected:
  std::vector<std::string> Ambiente() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + tmp.str("home"),
            "LC_ALL=C.UTF-8",
            "TZ=UTC",
            "XDG_CONFIG_HOME=" + tmp.str("config"),
            "XDG_DATA_HOME=" + tmp.str("data"),
            "TESSAR_COMMON_APPDATA=" + tmp.str("common"),
            "TESSAR_LOCK_DIR=" + tmp.str("lock")};
  }

  void SetUp() override {
    for (const char* d : {"home", "config", "data", "common", "lock", "in", "save"})
      fs::create_directories(tmp.path() / d);
  }

  // A configuration stamped with this program's version; parameters and
  // system lines are added as given.
  std::string ScriviConfigurazione(const std::string& url, const std::string& parameters = {},
                                   const std::string& system = {}) {
    std::string ini = std::string("[programma]\nnome=TESSAR\nversione=") + version::FileVersion +
                      "\n[parameters]\nurl=" + url + "\nusername=demo\nbackup_path=" + tmp.str("save") +
                      "\nfilename=" + Input() + "\n" + parameters + "\n[system]\n" + system + "\n";
    return tmp.write("tessar.ini", ini);
  }

  static std::string UrlDi(const testing::PortalSim& sim) {
    return "127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN";
  }

  std::string Input() const { return tmp.str("in/timbrature.txt"); }

  std::string ScriviInput(int lines = 3) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "%04d 1 20240115 0800 000123456789 ingresso reparto A\r\n", i + 1);
      text += line;
    }
    return tmp.write("in/timbrature.txt", text);
  }

  std::unique_ptr<Processo> Start(const std::vector<std::string>& args) {
    const std::string n = std::to_string(++runs_);
    return std::make_unique<Processo>(args, Ambiente(), tmp.str("run" + n + ".out"),
                                      tmp.str("run" + n + ".err"));
  }

  // Runs to the end within the limit; the test fails when it had to be killed.
  std::unique_ptr<Processo> Esegui(const std::vector<std::string>& args,
                                   milliseconds limite = milliseconds(30000)) {
    auto p = Start(args);
    EXPECT_TRUE(p->Attendi(limite)) << "tessar did not end in time";
    return p;
  }

  fs::path Save(const std::string& child = {}) const { return tmp.path() / "save" / child; }

 private:
  int runs_ = 0;
};

TEST_F(ProgramTest, UnattendedRunDeliversTheFileAndExitsWithOne) {
  testing::PortalSim sim;
  const std::string input = ScriviInput();
  const std::string sent = testing::ReadFile(input);
  const std::string ini = ScriviConfigurazione(UrlDi(sim));

  auto p = Esegui({"/batch", "/nowait", "/ini=" + ini});

  EXPECT_EQ(p->Codice(), 1) << p->Err();
  const std::string out = p->Out();
  EXPECT_TRUE(Contiene(out, "trovati 1 file nella coda di trasmissione.")) << out;
  EXPECT_TRUE(Contiene(out, kSuccesso)) << out;
  EXPECT_TRUE(Contiene(out, "nome utente = demo")) << out;
  ASSERT_EQ(sim.CallLines().size(), 1u);
  ASSERT_EQ(sim.StoredNames().size(), 1u);
  EXPECT_EQ(sim.Stored(sim.StoredNames()[0]), sent);

  EXPECT_FALSE(fs::exists(input));
  EXPECT_EQ(FileIn(Save("backup")).size(), 1u);
  EXPECT_EQ(FileIn(Save("backup-orig")).size(), 1u);
  EXPECT_TRUE(FileIn(Save("queue")).empty());
  EXPECT_TRUE(fs::exists(Save("lastlog.txt")));
  EXPECT_EQ(LogDiEsecuzione(Save("logs")), 1u);
  // Every line of the saved log was also shown as it was added.
  std::string saved = testing::ReadFile(Save("lastlog.txt"));
  EXPECT_TRUE(Contiene(saved, kSuccesso));
  EXPECT_TRUE(p->Err().empty()) << p->Err();
}

TEST_F(ProgramTest, ActionParameterAlsoRunsUnattended) {
  testing::PortalSim sim;
  ScriviInput();
  auto p = Esegui({"/action=invia", "/nowait", "/ini=" + ScriviConfigurazione(UrlDi(sim))});
  EXPECT_EQ(p->Codice(), 1) << p->Err();
  EXPECT_EQ(sim.CallLines().size(), 1u);
  EXPECT_TRUE(Contiene(p->Out(), kSuccesso));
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
    if (c.input) ScriviInput();
    const std::string url = c.portaleRaggiungibile
                                ? UrlDi(sim)
                                : "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/WOLDERAN";
    auto p = Esegui({"/batch", "/nowait", "/ini=" + ScriviConfigurazione(url)});
    EXPECT_EQ(p->Codice(), c.codice) << p->Out() << p->Err();
    EXPECT_EQ(sim.CallLines().size(), c.chiamate);
    EXPECT_EQ(fs::exists(Save("lastlog.txt")), c.lastlog);
    EXPECT_EQ(LogDiEsecuzione(Save("logs")), 1u) << "the run's log is saved";
    if (c.input && c.codice == 2) {
      EXPECT_EQ(FileIn(Save("queue")).size(), 1u) << "a refused file stays queued";
    }
  }
}

TEST_F(ProgramTest, InvalidSettingsGiveZeroFaultLinesAndNoLogFile) {
  testing::PortalSim sim;
  const std::string input = ScriviInput();
  auto p = Esegui({"/batch", "/nowait", "/ini=" + ScriviConfigurazione(UrlDi(sim), "IDPROCED=AB\nIDCPAZI=")});
  EXPECT_EQ(p->Codice(), 0) << p->Err();
  const std::string out = p->Out();
  EXPECT_TRUE(Contiene(out, "ERRORE: valore non ammesso: procedura")) << out;
  EXPECT_TRUE(Contiene(out, "ERRORE: valore vuoto: ambiente")) << out;
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_TRUE(fs::exists(input));
  EXPECT_FALSE(fs::exists(Save("logs")));
  EXPECT_FALSE(fs::exists(Save("lastlog.txt")));
}

// An unattended start never answers a question with OK: every question about
// the configuration file stops it, and the file stays as it was.
TEST_F(ProgramTest, ConfigurationRefusedInUnattendedModeStopsWithZero) {
  const std::string stamped = std::string("versione=") + version::FileVersion;
  const struct {
    const char* nome;
    std::optional<std::string> contenuto;  // nullopt: the file does not exist
    const char* motivo;                    // expected on standard error
  } casi[] = {
      {"file mancante", std::nullopt, "File di configurazione non trovato."},
      {"versione più recente", "[programma]\nnome=TESSAR\nversione=99.0.0.0\n",
       "è maggiore della versione del programma"},
      {"versione precedente", "[programma]\nnome=TESSAR\nversione=1.2.5.0\n",
       "Il programma è stato aggiornato alla nuova versione"},
      {"altro programma", "[programma]\nnome=ALTRO\n" + stamped + "\n",
       "sembra essere il file di configurazione di un'altra applicazione"},
  };
  ScriviInput();
  for (const auto& c : casi) {
    SCOPED_TRACE(c.nome);
    const std::string file = tmp.str("conf/sub/tessar.ini");
    fs::remove_all(tmp.path() / "conf");
    if (c.contenuto) tmp.write("conf/sub/tessar.ini", *c.contenuto);

    auto p = Esegui({"/batch", "/nowait", "/ini=" + file});

    EXPECT_EQ(p->Codice(), 0);
    EXPECT_TRUE(Contiene(p->Err(), c.motivo)) << p->Err();
    EXPECT_TRUE(p->Out().empty()) << p->Out();
    if (c.contenuto) {
      EXPECT_EQ(testing::ReadFile(file), *c.contenuto);
    } else {
      EXPECT_TRUE(Contiene(p->Err(), file)) << p->Err();
      EXPECT_FALSE(fs::exists(tmp.path() / "conf"));
    }
    EXPECT_TRUE(fs::is_empty(Save()));
    EXPECT_TRUE(fs::exists(Input()));
  }
}

TEST_F(ProgramTest, WithoutAConfigurationNameUnattendedStartStops) {
  auto p = Esegui({"/batch", "/nowait"});
  EXPECT_EQ(p->Codice(), 0);
  EXPECT_TRUE(Contiene(p->Err(), tmp.str("common/Vestrando/tessar.ini"))) << p->Err();
  EXPECT_FALSE(fs::exists(tmp.path() / "common/Vestrando/tessar.ini"));
  EXPECT_TRUE(p->Out().empty());
}

TEST_F(ProgramTest, WithoutBatchTheWindowIsNotAvailable) {
  ScriviInput();
  auto p = Esegui({"/nowait", "/ini=" + ScriviConfigurazione("127.0.0.1:9/WOLDERAN")});
  EXPECT_NE(p->Codice(), 0);
  EXPECT_TRUE(Contiene(p->Err(), "finestra")) << p->Err();
  EXPECT_TRUE(p->Out().empty());
  EXPECT_TRUE(fs::exists(Input()));
  EXPECT_TRUE(fs::is_empty(Save()));
}

TEST_F(ProgramTest, HelpRequestSaysWhereTheHelpIsAndStops) {
  // A copy without the language folder beside it: no guide to open.
  fs::create_directories(tmp.path() / "bin");
  fs::copy_file(TESSAR_EXE_PATH, tmp.path() / "bin/tessar");
  Processo p({"/help", "/batch", "/ini=" + tmp.str("tessar.ini")}, Ambiente(), tmp.str("help.out"),
             tmp.str("help.err"), tmp.str("bin/tessar"));
  ASSERT_TRUE(p.Attendi(milliseconds(30000)));
  EXPECT_EQ(p.Codice(), 0);
  EXPECT_TRUE(Contiene(p.Err(), ".html")) << p.Err();
  EXPECT_FALSE(fs::exists(tmp.path() / "data/Vestrando")) << "no working folder for a help request";
  EXPECT_FALSE(fs::exists(tmp.path() / "tessar.ini"));
}

TEST_F(ProgramTest, SecondInstanceIsRefusedUntilTheFirstIsKilled) {
  testing::PortalSim sim;
  ScriviInput();
  const std::string ini = ScriviConfigurazione(UrlDi(sim));

  // Without "nowait" the first one waits 5 seconds after its run.
  auto first = Start({"/batch", "/ini=" + ini});
  ASSERT_TRUE(first->AttendiUscita(kSuccesso, milliseconds(20000))) << first->Out() << first->Err();

  ScriviInput();
  auto second = Esegui({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_TRUE(first->InEsecuzione()) << "the first instance ended too early for the check";
  EXPECT_EQ(second->Codice(), 0);
  EXPECT_TRUE(Contiene(second->Err(), kIstanzaInEsecuzione)) << second->Err();
  EXPECT_TRUE(second->Out().empty()) << second->Out();
  EXPECT_EQ(sim.CallLines().size(), 1u);
  EXPECT_TRUE(fs::exists(Input()));

  first->Segnale(SIGKILL);
  ASSERT_TRUE(first->Attendi(milliseconds(10000)));
  EXPECT_TRUE(first->TerminatoDaSegnale());

  auto third = Esegui({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(third->Codice(), 1) << third->Err();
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
    ScriviInput();
    std::vector<std::string> args{"/batch", "/ini=" + ScriviConfigurazione(UrlDi(sim))};
    if (c.nowait) args.push_back("/nowait");
    auto p = Esegui(args);
    ASSERT_EQ(p->Codice(), 1) << p->Err();
    const auto last = UltimoTimestamp(p->Out());
    ASSERT_TRUE(last) << p->Out();
    const auto delay = std::chrono::duration_cast<milliseconds>(p->Fine() - *last);
    EXPECT_GE(delay, c.almeno) << delay.count() << " ms";
    EXPECT_LT(delay, c.meno) << delay.count() << " ms";
  }
}

// A field at the end of a huge line is valid: the preview stays bounded and
// the run refuses every line shorter than that, instead of running out of memory.
TEST_F(ProgramTest, HugeConversionColumnRefusesTheLinesWithoutAborting) {
  testing::PortalSim sim;
  const std::string input = ScriviInput();
  const std::string conversion =
      "\n[conversion]\nenabled=1\nbadge-pos=2147483630\nbadge-len=8\ndate-year-pos=10\ndate-month-pos=12\n"
      "date-day-pos=14\ntime-hour-pos=16\ntime-min-pos=18\ndirection-pos=20\ndirection-entry=E\n"
      "direction-exit=U\ncanteen-pos=0\nreason-pos=0\nreason-len=0\nterminal-pos=0\nterminal-len=0\n";
  auto p = Esegui({"/batch", "/nowait", "/ini=" + ScriviConfigurazione(UrlDi(sim), {}, conversion)});
  EXPECT_FALSE(p->TerminatoDaSegnale());
  EXPECT_EQ(p->Codice(), 0) << p->Err();
  EXPECT_TRUE(Contiene(p->Out(), "lunghezza inferiore a quella richiesta (2147483637).")) << p->Out();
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
    const std::string input = ScriviInput();
    std::vector<std::string> env = Ambiente();
    if (c.fileChiave) env.push_back("TESSAR_PASSWORD_KEY_FILE=" + tmp.write("chiave.txt", *c.fileChiave));
    const std::string n = std::to_string(c.parameters.size()) + (c.fileChiave ? "k" : "p");
    Processo p({"/batch", "/nowait", "/ini=" + ScriviConfigurazione(UrlDi(sim), c.parameters)}, env,
               tmp.str("unusable" + n + ".out"), tmp.str("unusable" + n + ".err"));
    ASSERT_TRUE(p.Attendi(milliseconds(30000)));
    EXPECT_FALSE(p.TerminatoDaSegnale());
    EXPECT_EQ(p.Codice(), 4) << p.Err();
    EXPECT_TRUE(Contiene(p.Err(), c.motivo)) << p.Err();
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
    const std::string input = ScriviInput();
    auto p = Esegui({"/batch", "/nowait", "/ini=" + ScriviConfigurazione(UrlDi(sim))});
    EXPECT_EQ(p->Codice(), 4) << p->Err();
    EXPECT_TRUE(Contiene(p->Err(), c.motivo)) << p->Err();
    EXPECT_TRUE(sim.CallLines().empty());
    EXPECT_TRUE(fs::exists(input));
  }
  EXPECT_EQ(testing::ReadFile(target), "altro\n");
  EXPECT_EQ(fs::status(target).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProgramTest, SigtermStopsTheDeliveryBetweenFiles) {
  testing::PortalSim sim({"--delay-ms", "500"});
  ScriviInput(100);  // about 5 KB: several 1 KB queue files
  auto p = Start(
      {"/batch", "/nowait", "/ini=" + ScriviConfigurazione(UrlDi(sim), {}, "max-segment-size-kilobytes=1")});
  ASSERT_TRUE(p->AttendiUscita(kSuccesso, milliseconds(20000))) << p->Out() << p->Err();
  p->Segnale(SIGTERM);
  ASSERT_TRUE(p->Attendi(milliseconds(20000)));

  EXPECT_FALSE(p->TerminatoDaSegnale()) << "the run must end normally";
  EXPECT_EQ(p->Codice(), 1) << p->Out() << p->Err();
  std::smatch m;
  const std::string out = p->Out();
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(trovati (\d+) file nella coda)"))) << out;
  const std::size_t queued = std::stoul(m[1]);
  ASSERT_GE(queued, 4u);
  const std::size_t sent = sim.CallLines().size();
  EXPECT_GE(sent, 1u);
  EXPECT_LT(sent, queued);
  EXPECT_EQ(FileIn(Save("backup")).size(), sent);
  EXPECT_EQ(FileIn(Save("queue")).size(), queued - sent);
  EXPECT_TRUE(fs::exists(Save("lastlog.txt"))) << "the run ends normally and saves its log";
}

}  // namespace
}  // namespace tessar
