// The operator's switches of the real executable: /test, /batch /dryrun,
// /status, and the progress line of a run started from a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/password_cipher.h"
#include "core/portal/portal_client.h"
#include "core/run/last_run.h"
#include "support/portal_sim.h"
#include "support/temp_dir.h"
#include "tessar/version_info.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

struct Result {
  int code = -1;
  std::string out, err;
};

class OperationSwitchTest : public TempDirTest {
 protected:
  void SetUp() override {
    for (const char* d : {"home", "config", "data", "common", "lock", "in", "save"})
      fs::create_directories(tmp.path() / d);
  }

  std::vector<std::string> Environment() const {
    return {"PATH=/usr/bin:/bin",
            "HOME=" + tmp.str("home"),
            "LC_ALL=C.UTF-8",
            "TZ=UTC",
            "XDG_CONFIG_HOME=" + tmp.str("config"),
            "XDG_DATA_HOME=" + tmp.str("data"),
            "TESSAR_COMMON_APPDATA=" + tmp.str("common"),
            "TESSAR_LOCK_DIR=" + tmp.str("lock")};
  }

  // Runs tessar to its end with standard input from /dev/null; output and
  // errors go to files outside the folders under test. With a terminal,
  // standard error is a pseudo-terminal whose output is collected.
  Result Run(const std::vector<std::string>& args, bool terminal = false) {
    std::vector<std::string> argv{TESSAR_EXE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    auto env = Environment();
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string n = std::to_string(++runs_);
    const std::string out = output.str("run" + n + ".out"), err = output.str("run" + n + ".err");

    int master = -1, slave = -1;
    if (terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (terminal) {
      posix_spawn_file_actions_adddup2(&actions, slave, 2);
      posix_spawn_file_actions_addclose(&actions, master);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start tessar");
    Result r;
    if (terminal) {
      ::close(slave);
      char buffer[4096];
      for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the child has closed its side
        r.err.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(master);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "tessar did not end in time";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    if (!terminal) r.err = ReadFile(err);
    return r;
  }

  std::string WriteConfiguration(const std::string& url, const std::string& extraParameters = {},
                                 const std::string& system = {}, const std::string& conversion = {}) {
    const std::string passwd = PasswordCipher().CriptaPassword("segreto");
    return tmp.write("tessar.ini",
                     std::string("[programma]\r\nnome=TESSAR\r\nversione=") + version::FileVersion +
                         "\r\n[parameters]\r\nurl=" + url + "\r\nusername=demo\r\npasswd=" + passwd +
                         "\r\nbackup_path=" + tmp.str("save") +
                         "\r\nfilename=" + tmp.str("in/timbrature.txt") + "\r\n" + extraParameters +
                         "[system]\r\n" + system + "[conversion]\r\n" + conversion);
  }

  static std::string UrlOf(const PortalSim& sim) {
    return "127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN";
  }

  // Every file and folder under the test's folder with its size and
  // modification time, and every file's bytes.
  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      if (e.is_regular_file()) what += " " + ReadFile(e.path());
      out[e.path().string()] = what;
    }
    return out;
  }

  void Age(const fs::path& path, std::chrono::hours age) {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>((Clock::now() - age).time_since_epoch()).count();
    const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  }

  TempDir output;

 private:
  int runs_ = 0;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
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

// Conversion of the worked example: 25 characters, direction at 20.
const std::string kConversion =
    "enabled=1\r\nbadge-pos=1\r\nbadge-len=8\r\ndate-year-pos=10\r\ndate-month-pos=12\r\ndate-day-pos=14\r\n"
    "time-hour-pos=16\r\ntime-min-pos=18\r\ndirection-pos=20\r\ndirection-entry=E\r\ndirection-exit=U\r\n"
    "canteen-pos=20\r\ncanteen-sequence=M\r\nreason-pos=21\r\nreason-len=2\r\nterminal-pos=23\r\nterminal-"
    "len=3\r\n";

TEST_F(OperationSwitchTest, DryRunChangesNothingAndShowsWhatTheRunThenDoes) {
  PortalSim sim;
  const std::string ini = WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1\r\n", kConversion);
  tmp.write(
      "in/timbrature.txt",
      "00001234 2512111430E01001\r\ncorta\r\n00001234 2512111430X01001\r\n00005678 2512111431U02002\r\n");
  // A queue file left by an earlier run, and the folders a run made.
  tmp.write("save/queue/20240101080000000!00000!TESSAR", "00000001240101080000E00001      \r\n");
  fs::create_directories(tmp.path() / "save/backup");
  const auto before = Listing();

  const Result dry = Run({"/batch", "/dryrun", "/ini=" + ini});
  EXPECT_EQ(dry.code, 0) << dry.out << dry.err;
  EXPECT_EQ(Listing(), before) << "the dry run changed a file or a folder";
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_TRUE(Has(dry.out, "il file transazioni genererebbe 1 file di coda:")) << dry.out;
  EXPECT_TRUE(Has(dry.out, "trovati 2 file nella coda di trasmissione.")) << dry.out;
  EXPECT_TRUE(Has(dry.out, "20240101080000000,00000,TESSAR = 34")) << dry.out;
  EXPECT_TRUE(Has(dry.out, "<m_Password>*******</m_Password>")) << dry.out;
  EXPECT_FALSE(Has(dry.out, "segreto"));
  EXPECT_TRUE(Has(dry.out, "esito: una trasmissione reale procederebbe.")) << dry.out;

  const Result real = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(real.code, 1) << real.out << real.err;
  // The same refusals, in the same two lines each.
  std::vector<std::string> dryRefusals, realRefusals;
  for (const auto& [text, refusals] :
       {std::pair{&dry.out, &dryRefusals}, std::pair{&real.out, &realRefusals}}) {
    const auto lines = Lines(*text);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].starts_with(">")) {
        refusals->push_back(lines[i]);
        refusals->push_back(lines[i + 1]);
      }
    }
  }
  EXPECT_EQ(dryRefusals.size(), 4u) << dry.out;
  EXPECT_EQ(dryRefusals, realRefusals);
  // The first request as the portal received it, its password masked.
  const auto lines = Lines(dry.out);
  auto at =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("POST "); });
  ASSERT_NE(at, lines.end());
  std::string shown;
  for (++at; at != lines.end() && !at->empty(); ++at) shown += *at + "\r\n";
  EXPECT_EQ(shown, portal::MaskPassword(sim.Request(1), 7));
}

TEST_F(OperationSwitchTest, DryRunSaysWhenARealRunWouldStop) {
  struct Case {
    const char* name;
    std::string parameters;
    std::string queued;  // a name in the queue
    const char* expected;
  };
  const Case cases[] = {
      {"invalid settings", "IDPROCED=KP\r\n", "", "valore non ammesso: procedura"},
      {"foreign name in the queue", "", "a!b!c!d", "nella coda di trasmissione non valido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp.path() / "save");
    fs::create_directories(tmp.path() / "save");
    if (!c.queued.empty()) tmp.write("save/queue/" + c.queued, "x\r\n");
    const std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", c.parameters);
    const auto before = Listing();
    const Result r = Run({"/batch", "/dryrun", "/ini=" + ini});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_TRUE(Has(r.out, c.expected)) << r.out;
    EXPECT_TRUE(Has(r.out, "esito: una trasmissione reale si fermerebbe per errore.")) << r.out;
    EXPECT_EQ(Listing(), before);
  }
}

TEST_F(OperationSwitchTest, MissingConfigurationIsToldAndNotCreated) {
  const std::string missing = tmp.str("manca.ini");
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{"/test"}, 2}, {{"/batch", "/dryrun"}, 2}, {{"/status"}, 3}, {{"/status", "/json"}, 3}};
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back("/ini=" + missing);
    const Result r = Run(args);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_TRUE(Has(r.err, "file di configurazione \"" + missing + "\" non trovato.")) << r.err;
    EXPECT_FALSE(fs::exists(missing));
  }
  // Without /ini the default file is looked for, and not made either.
  const Result r = Run({"/status"});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(Has(r.err, tmp.str("common") + "/Vestrando/tessar.ini")) << r.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "common/Vestrando/tessar.ini"));
}

TEST_F(OperationSwitchTest, ConnectionTestExitCodes) {
  PortalSim sim;
  Result r = Run({"/test", "/ini=" + WriteConfiguration(UrlOf(sim))});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "verifica della connessione superata.")) << r.out;
  EXPECT_TRUE(sim.CallLines().empty());

  r = Run({"/test",
           "/ini=" + WriteConfiguration("127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/WOLDERAN")});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_TRUE(Has(r.out, "non riuscita")) << r.out;
}

TEST_F(OperationSwitchTest, StatusExitCodesAsMonitoringPluginsExpect) {
  const std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", {}, "stale-queue-hours=10\r\n");
  const std::string save = tmp.str("save", true);
  const auto summary = [&](LastRunSummary::Outcome outcome, int code, std::chrono::hours ago) {
    LastRunSummary s;
    s.program = "TESSAR";
    s.outcome = outcome;
    s.exitCode = code;
    s.end = Clock::now() - ago;
    s.start = s.end - std::chrono::seconds(3);
    s.filesSent = code == 1 ? 2 : 0;
    if (code == 2) s.firstError = "chiamata fallita lato portale.";
    WriteLastRun(save, s);
  };
  using O = LastRunSummary::Outcome;
  const struct {
    const char* name;
    std::function<void()> prepare;
    int code;
    const char* word;
  } cases[] = {
      {"no summary yet", [] {}, 3, "UNKNOWN"},
      {"last run fine", [&] { summary(O::Accepted, 1, std::chrono::hours(1)); }, 0, "OK"},
      {"nothing to send is fine", [&] { summary(O::NothingSent, 0, std::chrono::hours(1)); }, 0, "OK"},
      {"stale queue",
       [&] {
         summary(O::Accepted, 1, std::chrono::hours(1));
         Age(tmp.write("save/queue/20240101080000000!00000!TESSAR", "x\r\n"), std::chrono::hours(11));
       },
       1, "WARNING"},
      {"refusal or error", [&] { summary(O::Failed, 2, std::chrono::hours(1)); }, 2, "CRITICAL"},
      {"no run for twice the stale time", [&] { summary(O::Accepted, 1, std::chrono::hours(21)); }, 2,
       "CRITICAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(save);
    fs::create_directories(save);
    c.prepare();
    const Result line = Run({"/status", "/ini=" + ini});
    EXPECT_EQ(line.code, c.code) << line.out << line.err;
    EXPECT_TRUE(line.out.starts_with(std::string("TESSAR ") + c.word + " - ")) << line.out;
    EXPECT_EQ(Lines(line.out).size(), 1u) << line.out;
    const Result json = Run({"/status", "/json", "/ini=" + ini});
    EXPECT_EQ(json.code, c.code);
    EXPECT_TRUE(Has(json.out, std::string("\"status\": \"") + c.word + "\"")) << json.out;
    EXPECT_TRUE(json.out.starts_with("{") && Has(json.out, "\"last_run\": ")) << json.out;
  }
}

TEST_F(OperationSwitchTest, StatusAfterRealRunsAndWhileAnotherInstanceHoldsTheLock) {
  PortalSim sim({"--refuse-call", "2"});
  const std::string ini = WriteConfiguration(UrlOf(sim));
  tmp.write("in/timbrature.txt", "riga uno\r\n");
  Result run = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(run.code, 1) << run.out;
  Result st = Run({"/status", "/ini=" + ini});
  EXPECT_EQ(st.code, 0) << st.out;
  EXPECT_TRUE(Has(st.out, "inviati 1 file (10 byte)")) << st.out;

  tmp.write("in/timbrature.txt", "riga due\r\n");
  run = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(run.code, 2) << run.out;
  // A scheduled run holding the single-instance lock does not hold /status up.
  const std::string lock = tmp.str("lock") + "/Global_Vestrando,TESSAR.lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const auto started = std::chrono::steady_clock::now();
  st = Run({"/status", "/ini=" + ini});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ::close(fd);
  EXPECT_EQ(st.code, 2) << st.out;
  EXPECT_TRUE(Has(st.out, "primo errore: chiamata fallita lato portale.")) << st.out;
  EXPECT_TRUE(Has(st.out, "in coda 1 file")) << st.out;
}

TEST_F(OperationSwitchTest, ProgressLineOnlyWhenStandardErrorIsATerminal) {
  PortalSim sim;
  const std::string ini = WriteConfiguration(UrlOf(sim));
  tmp.write("in/timbrature.txt", "riga uno\r\n");
  const Result scheduled = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(scheduled.code, 1);
  EXPECT_EQ(scheduled.err, "");
  EXPECT_FALSE(Has(scheduled.out, "invio file 1 di 1")) << scheduled.out;

  tmp.write("in/timbrature.txt", "riga due\r\n");
  const Result terminal = Run({"/batch", "/nowait", "/ini=" + ini}, true);
  ASSERT_EQ(terminal.code, 1) << terminal.out;
  EXPECT_TRUE(Has(terminal.err, "segmentazione: 10 di 10 byte")) << terminal.err;
  EXPECT_TRUE(Has(terminal.err, "invio file 1 di 1: ")) << terminal.err;
  // The line rewrites itself and is cleared at the end.
  EXPECT_TRUE(Has(terminal.err, "\r\033[K"));
  EXPECT_TRUE(terminal.err.ends_with("\r\033[K")) << terminal.err;
  // Standard output holds the same log lines as a scheduled run's.
  EXPECT_EQ(Lines(terminal.out).size(), Lines(scheduled.out).size());
}

}  // namespace
}  // namespace tessar::testing
