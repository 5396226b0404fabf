// The operator's switches of the real executable: /test, /batch /dryrun,
// /status, and the progress line of a run started from a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/password_cipher.h"
#include "core/portal/portal_client.h"
#include "core/queue/last_run.h"
#include "support/json_object.h"
#include "support/portal_sim.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tessar/version_info.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Runs the built tessar program as a child in a temporary folder tree and checks its exit codes,
// its output and the files it leaves behind.
class OperationSwitchTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The folders a run may use, including the input folder "in" and the folder "save" that
    // WriteConfiguration names as backup_path.
    for (const char* d : {"home", "config", "data", "common", "lock", "in", "save"})
      fs::create_directories(tmp.path() / d);
  }

  // Run appends its extra variables after these.
  std::vector<std::string> Environment() const { return ProgramEnvironment(tmp.path()); }

  // Runs tessar to its end with standard input from /dev/null; output and
  // errors go to files outside the folders under test. With a terminal,
  // standard error is a pseudo-terminal whose output is collected.
  ProgramResult Run(const std::vector<std::string>& args, bool terminal = false,
                    const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> argv{TESSAR_EXE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = Environment();
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    // The counter names each run's files run1.out, run2.out and so on, so a later run never
    // overwrites an earlier one's output; they live in output, outside tmp, so Listing never sees
    // them.
    const std::string n = std::to_string(++runs_);
    const std::string out = output.str("run" + n + ".out"), err = output.str("run" + n + ".err");
    if (!terminal) return RunWithEnvironment(argv, env, out, err, "tessar");

    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    // The child gets the slave side as its terminal, with standard error on it; standard output
    // still goes to the file.
    ChildProcess child(
        argv,
        {.output = out, .terminal = slave, .masterFd = master, .terminalError = true, .environment = env});
    ::close(slave);
    ProgramResult r;
    char buffer[4096];
    // Drains the master until read returns 0 or fails; everything the child wrote to its terminal
    // lands in r.err.
    for (;;) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // EIO once the child has closed its side
      r.err.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    // Waiting comes after the drain, so a child blocked on a full pseudo-terminal buffer cannot
    // stall the wait.
    if (!child.Wait(std::chrono::seconds(60))) ADD_FAILURE() << "tessar did not end in time";
    r.code = child.Code();
    r.out = ReadFile(out);
    return r;
  }

  // Writes tessar.ini with CRLF line ends and returns its path, used as "/ini=" + path.
  // extraParameters is appended inside [parameters], and system and conversion become the bodies
  // of their sections, so each must end its own lines with "\r\n".
  std::string WriteConfiguration(const std::string& url, const std::string& extraParameters = {},
                                 const std::string& system = {}, const std::string& conversion = {}) {
    // The stored password is PasswordCipher's output for "segreto", so a test can check that the
    // plain word never reaches the output.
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
    // Maps each path to "mode size seconds.nanoseconds" plus the bytes of a regular file, so
    // comparing two listings catches a new, removed, rewritten or merely touched entry. lstat
    // describes a symbolic link itself, not its target.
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

  // Sets both access and modification time to now minus age, in whole seconds, so a queue file
  // looks that old to /status.
  void Age(const fs::path& path, std::chrono::hours age) {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>((Clock::now() - age).time_since_epoch()).count();
    const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
    // An ASSERT in a void helper ends only this helper; the calling test goes on.
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  }

  // Holds run outputs and promtool files apart from tmp, so captured output never shows up in
  // Listing.
  TempDir output;

 private:
  int runs_ = 0;
};

// Splits on '\n' only and keeps any '\r'; a final newline adds no empty line, but an empty line in
// the middle stays. Example: "a\n\nb\n" gives {"a", "", "b"}.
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
  // A one-kilobyte segment limit, and fields by 1-based column: in "00001234 2512111430E01001" the
  // badge is columns 1–8, year 10–11 "25", month 12–13 "12", day 14–15 "11", hour 16–17 "14",
  // minute 18–19 "30", direction 20 "E", reason 21–22 "01", terminal 23–25 "001".
  const std::string ini = WriteConfiguration(UrlOf(sim), {}, "max-segment-size-kilobytes=1\r\n", kConversion);
  // Of the four lines, "corta" is shorter than the 25-character layout, and the third has X where
  // the direction letters are E and U.
  tmp.write(
      "in/timbrature.txt",
      "00001234 2512111430E01001\r\ncorta\r\n00001234 2512111430X01001\r\n00005678 2512111431U02002\r\n");
  // A queue file left by an earlier run, and the folders a run made.
  tmp.write("save/queue/20240101080000000!00000!TESSAR", "00000001240101080000E00001      \r\n");
  fs::create_directories(tmp.path() / "save/backup");
  // Taken after every input is written, so any change the run makes, even to a timestamp alone,
  // breaks the equality.
  const auto before = Listing();

  const ProgramResult dry = Run({"/batch", "/dryrun", "/ini=" + ini});
  EXPECT_EQ(dry.code, 0) << dry.out << dry.err;
  EXPECT_EQ(Listing(), before) << "the dry run changed a file or a folder";
  // A dry run makes no call to the portal.
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_TRUE(Contains(dry.out, "il file transazioni genererebbe 1 file di coda:")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "trovati 2 file nella coda di trasmissione.")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "20240101080000000,00000,TESSAR = 34")) << dry.out;
  // The request is printed with its password as asterisks; the next check confirms the plain word
  // appears nowhere.
  EXPECT_TRUE(Contains(dry.out, "<m_Password>*******</m_Password>")) << dry.out;
  EXPECT_FALSE(Contains(dry.out, "segreto"));
  EXPECT_TRUE(Contains(dry.out, "esito: una trasmissione reale procederebbe.")) << dry.out;

  // The real run over the same files and portal, expected to exit with 1.
  const ProgramResult real = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(real.code, 1) << real.out << real.err;
  // The same refusals, in the same two lines each.
  std::vector<std::string> dryRefusals, realRefusals;
  // Collects each line starting with ">" together with the line after it from both outputs; the
  // dry run must report the same refusals word for word as the real run, and four lines means two
  // refusals.
  for (const auto& [text, refusals] :
       {std::pair{&dry.out, &dryRefusals}, std::pair{&real.out, &realRefusals}}) {
    const auto lines = Lines(*text);
    // i + 1 < size keeps lines[i + 1] in range, so a ">" on the very last line is not collected.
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
  // The dry run prints the request after a "POST " line and ends it with an empty line; those
  // lines, joined again with CRLF, must equal the portal's first received request with its
  // password masked.
  auto at =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("POST "); });
  ASSERT_NE(at, lines.end());
  std::string shown;
  for (++at; at != lines.end() && !at->empty(); ++at) shown += *at + "\r\n";
  // sim.Request(1) exists only because of the real run, so this comparison must follow it; the dry
  // run reached no portal.
  EXPECT_EQ(shown, portal::MaskPassword(sim.Request(1), 7));
}

TEST_F(OperationSwitchTest, DryRunSaysWhenARealRunWouldStop) {
  struct Case {
    const char* name;
    std::string parameters;
    std::string queued;  // a name in the queue
    const char* expected;
  };
  // Both cases must stop the dry run with code 2: an invalid value in [parameters], and a queue
  // name with four parts where the other tests use three.
  const Case cases[] = {
      {"invalid settings", "IDPROCED=KP\r\n", "", "valore non ammesso: procedura"},
      {"foreign name in the queue", "", "a!b!c!d", "nella coda di trasmissione non valido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing save keeps one case's queue file from leaking into the next.
    fs::remove_all(tmp.path() / "save");
    fs::create_directories(tmp.path() / "save");
    if (!c.queued.empty()) tmp.write("save/queue/" + c.queued, "x\r\n");
    // Port 1 on loopback, with no simulator running, since a dry run calls no portal.
    const std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", c.parameters);
    const auto before = Listing();
    const ProgramResult r = Run({"/batch", "/dryrun", "/ini=" + ini});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_TRUE(Contains(r.out, c.expected)) << r.out;
    EXPECT_TRUE(Contains(r.out, "esito: una trasmissione reale si fermerebbe per errore.")) << r.out;
    // Even a dry run that stops on an error leaves every file as it was.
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
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_TRUE(Contains(r.err, "file di configurazione \"" + missing + "\" non trovato.")) << r.err;
    // Reading a missing configuration must not create it.
    EXPECT_FALSE(fs::exists(missing));
  }
  // Without /ini the default file is looked for, and not made either.
  const ProgramResult r = Run({"/status"});
  EXPECT_EQ(r.code, 3);
  // The message names the default path under the test's common folder, and no file appears there.
  EXPECT_TRUE(Contains(r.err, tmp.str("common") + "/Vestrando/tessar.ini")) << r.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "common/Vestrando/tessar.ini"));
}

TEST_F(OperationSwitchTest, ConnectionTestExitCodes) {
  PortalSim sim;
  // A reachable portal passes the check with 0, and the simulator records no call lines.
  ProgramResult r = Run({"/test", "/ini=" + WriteConfiguration(UrlOf(sim))});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "verifica della connessione superata.")) << r.out;
  EXPECT_TRUE(sim.CallLines().empty());

  // FreeLoopbackPort gives a loopback port where nothing listens, so the check fails with 2.
  r = Run({"/test",
           "/ini=" + WriteConfiguration("127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/WOLDERAN")});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_TRUE(Contains(r.out, "non riuscita")) << r.out;
}

// /status exits as monitoring plugins do, 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN, and each case
// checks both the code and the word.
TEST_F(OperationSwitchTest, StatusExitCodesAsMonitoringPluginsExpect) {
  // With stale-queue-hours=10, a queue file older than 10 hours warns and a last run older than 20
  // hours is critical, as the cases below show.
  const std::string ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", {}, "stale-queue-hours=10\r\n");
  const std::string save = tmp.str("save", true);
  // Writes a last-run summary that ended ago before now and lasted three seconds; code 1 records
  // two files sent, and code 2 records a first error.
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
         // 11 hours is past the 10-hour stale limit, while the last run, 1 hour ago, is fine, so
         // only the queue raises the warning.
         Age(tmp.write("save/queue/20240101080000000!00000!TESSAR", "x\r\n"), std::chrono::hours(11));
       },
       1, "WARNING"},
      {"refusal or error", [&] { summary(O::Failed, 2, std::chrono::hours(1)); }, 2, "CRITICAL"},
      {"no run for twice the stale time", [&] { summary(O::Accepted, 1, std::chrono::hours(21)); }, 2,
       "CRITICAL"},
      // Summaries are written whole: one that cannot be read is a fault, not a fresh installation.
      {"damaged summary", [&] { tmp.write("save/lastrun.json", "{\"outcome\": \"acc"); }, 2, "CRITICAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty save folder, so summaries and queue files from earlier cases
    // don't carry over.
    fs::remove_all(save);
    fs::create_directories(save);
    c.prepare();
    const ProgramResult line = Run({"/status", "/ini=" + ini});
    EXPECT_EQ(line.code, c.code) << line.out << line.err;
    // The plain form is exactly one line, starting with "TESSAR", the word and " - ".
    EXPECT_TRUE(line.out.starts_with(std::string("TESSAR ") + c.word + " - ")) << line.out;
    EXPECT_EQ(Lines(line.out).size(), 1u) << line.out;
    // The JSON form must agree on the exit code and name the same word as "status".
    const ProgramResult json = Run({"/status", "/json", "/ini=" + ini});
    EXPECT_EQ(json.code, c.code);
    EXPECT_TRUE(Contains(json.out, std::string("\"status\": \"") + c.word + "\"")) << json.out;
    EXPECT_TRUE(json.out.starts_with("{") && Contains(json.out, "\"last_run\": ")) << json.out;
  }
}

TEST_F(OperationSwitchTest, StatusAfterRealRunsAndWhileAnotherInstanceHoldsTheLock) {
  // With --refuse-call 2, the first run below ends with 1 and the second, refused, with 2.
  PortalSim sim({"--refuse-call", "2"});
  const std::string ini = WriteConfiguration(UrlOf(sim));
  tmp.write("in/timbrature.txt", "riga uno\r\n");
  ProgramResult run = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(run.code, 1) << run.out;
  ProgramResult st = Run({"/status", "/ini=" + ini});
  EXPECT_EQ(st.code, 0) << st.out;
  // "riga uno\r\n" is 8 characters plus CRLF, the 10 bytes reported.
  EXPECT_TRUE(Contains(st.out, "inviati 1 file (10 byte)")) << st.out;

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
  // /status must answer within five seconds despite the held lock, so it cannot be waiting on it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ::close(fd);
  EXPECT_EQ(st.code, 2) << st.out;
  EXPECT_TRUE(Contains(st.out, "primo errore: chiamata fallita lato portale.")) << st.out;
  // The refused file stays queued, and the summary carries the second run's first error.
  EXPECT_TRUE(Contains(st.out, "in coda 1 file")) << st.out;
}

TEST_F(OperationSwitchTest, ProgressLineOnlyWhenStandardErrorIsATerminal) {
  PortalSim sim;
  const std::string ini = WriteConfiguration(UrlOf(sim));
  tmp.write("in/timbrature.txt", "riga uno\r\n");
  const ProgramResult scheduled = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(scheduled.code, 1);
  // Without a terminal, standard error stays empty and no progress text reaches standard output.
  EXPECT_EQ(scheduled.err, "");
  EXPECT_FALSE(Contains(scheduled.out, "invio file 1 di 1")) << scheduled.out;

  tmp.write("in/timbrature.txt", "riga due\r\n");
  const ProgramResult terminal = Run({"/batch", "/nowait", "/ini=" + ini}, true);
  ASSERT_EQ(terminal.code, 1) << terminal.out;
  // "riga due\r\n" is 10 bytes, so segmentation reports 10 of 10.
  EXPECT_TRUE(Contains(terminal.err, "segmentazione: 10 di 10 byte")) << terminal.err;
  EXPECT_TRUE(Contains(terminal.err, "invio file 1 di 1: ")) << terminal.err;
  // The line rewrites itself and is cleared at the end.
  EXPECT_TRUE(Contains(terminal.err, "\r\033[K"));
  EXPECT_TRUE(terminal.err.ends_with("\r\033[K")) << terminal.err;
  // Standard output holds the same log lines as a scheduled run's.
  EXPECT_EQ(Lines(terminal.out).size(), Lines(scheduled.out).size());
}

// What a monitoring system is given in each of the states it must tell
// apart, in every form /status answers.
class StatusFormsTest : public OperationSwitchTest {
 protected:
  // A state of the installation: prepare creates it, and extraEnvironment adds variables to the
  // runs made in it.
  struct Scene {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> extraEnvironment;
  };

  std::string ini;
  std::string save;

  // Every test starts with a configuration whose portal port is 1 and whose stale time is 10
  // hours; save keeps its trailing separator, so file names are appended to it directly.
  void SetUp() override {
    OperationSwitchTest::SetUp();
    ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", {}, "stale-queue-hours=10\r\n");
    save = tmp.str("save", true);
  }

  // Unlike the summary helper of the earlier test, records two files, 10 bytes and a fixed version
  // whatever the outcome.
  void Summary(LastRunSummary::Outcome outcome, int code, std::chrono::hours ago,
               const std::string& error = {}) {
    LastRunSummary s;
    s.program = "TESSAR";
    s.version = "01.03.00";
    s.outcome = outcome;
    s.exitCode = code;
    s.end = Clock::now() - ago;
    s.start = s.end - std::chrono::seconds(3);
    s.filesSent = 2;
    s.bytesSent = 10;
    s.firstError = error;
    WriteLastRun(save, s);
  }

  // Five states a monitoring system must tell apart: nothing yet, a failure with a queued file, an
  // unreadable summary, no configuration, and a password key file named in the environment that
  // cannot be read.
  std::vector<Scene> Scenes() {
    using O = LastRunSummary::Outcome;
    return {
        {"no summary yet", [] {}, {}},
        {"a failed run and a queued file",
         [this] {
           Summary(O::Failed, 2, std::chrono::hours(1), "rifiuto");
           tmp.write("save/queue/20240101080000000!00000!TESSAR", "x\r\n");
         },
         {}},
        {"damaged summary", [this] { tmp.write("save/lastrun.json", "non JSON"); }, {}},
        {"configuration missing", [this] { fs::remove(ini); }, {}},
        {"password key file unreadable", [] {}, {"TESSAR_PASSWORD_KEY_FILE=" + tmp.str("manca.key")}},
    };
  }

  // Rewrites the configuration too, since a scene may delete or overwrite it.
  void Reset() {
    fs::remove_all(save);
    fs::create_directories(save);
    ini = WriteConfiguration("127.0.0.1:1/WOLDERAN", {}, "stale-queue-hours=10\r\n");
  }
};

// Checks one item of performance data. Example: "queued=1;;;0" has label queued, value 1, empty
// warn and crit, and min 0; "oldest=10800s;36000;;0" adds the unit s and a warning threshold.
bool IsPerfItem(const std::string& item) {
  // 'label'=value[UOM];[warn];[crit];[min];[max], value "U" when unknown.
  static const std::regex re(
      R"(('[^'=]+'|[^'= |]+)=(U|-?[0-9]+(\.[0-9]+)?(s|ms|us|%|B|KB|MB|TB|c)?)(;(-?[0-9.]*)?){0,4})");
  return std::regex_match(item, re);
}

// Splits on single spaces, checks each item and maps its label to everything after the first '=';
// a doubled space gives an empty item, which fails the check.
std::map<std::string, std::string> PerfItems(const std::string& perfdata) {
  std::map<std::string, std::string> items;
  std::size_t from = 0;
  while (from < perfdata.size()) {
    auto end = perfdata.find(' ', from);
    if (end == std::string::npos) end = perfdata.size();
    const std::string item = perfdata.substr(from, end - from);
    EXPECT_TRUE(IsPerfItem(item)) << "'" << item << "'";
    items[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
    from = end + 1;
  }
  return items;
}

TEST_F(StatusFormsTest, StatusLineEndsWithPerformanceData) {
  using O = LastRunSummary::Outcome;
  // An error quoting a "|" and a line break must not leak into the performance data.
  Summary(O::Accepted, 1, std::chrono::hours(2), "risposta: a|b\r\nseconda riga");
  // The queue file is 3 hours old and the summary ended 2 hours ago; both ages are read back
  // below.
  Age(tmp.write("save/queue/20240101080000000!00000!TESSAR", "x\r\n"), std::chrono::hours(3));
  ProgramResult r = Run({"/status", "/ini=" + ini});
  EXPECT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
  // Exactly one '|' in the whole output, the separator before the performance data.
  ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '|'), 1) << r.out;
  const std::string line = Lines(r.out)[0];
  const auto bar = line.find(" | ");
  ASSERT_NE(bar, std::string::npos) << line;
  EXPECT_TRUE(Contains(line.substr(0, bar), "risposta: a/b  seconda riga")) << line;
  auto items = PerfItems(line.substr(bar + 3));
  EXPECT_EQ(items["queued"], "1;;;0");
  // 3 hours are 10800 s, with the last digit left free for seconds that pass during the run; 36000
  // s, the 10-hour stale time, is the warning threshold.
  EXPECT_TRUE(std::regex_match(items["oldest"], std::regex(R"(1080\ds;36000;;0)"))) << items["oldest"];
  // 2 hours are 7200 s; 72000 s, twice the stale time, is the critical threshold.
  EXPECT_TRUE(std::regex_match(items["last_run"], std::regex(R"(720\ds;;72000;0)"))) << items["last_run"];
  // The Summary helper's two files and 10 bytes, the bytes with unit B.
  EXPECT_EQ(items["sent"], "2;;;0");
  EXPECT_EQ(items["refused"], "0;;;0");
  EXPECT_EQ(items["sent_bytes"], "10B;;;0");

  // Nothing known yet: the labels stay, their values are "U".
  Reset();
  r = Run({"/status", "/ini=" + ini});
  EXPECT_EQ(r.code, 3);
  // Skips the three characters of " | " and drops the last character, the line's newline.
  items = PerfItems(r.out.substr(r.out.find(" | ") + 3, r.out.size() - r.out.find(" | ") - 4));
  EXPECT_EQ(items["queued"], "0;;;0");
  // With no summary the labels stay, with value "U", while the empty queue still counts 0.
  EXPECT_EQ(items["last_run"], "U");
  EXPECT_EQ(items["sent"], "U");
}

// A monitoring system that reads JSON always gets one object, also when the
// configuration cannot be read, with the status and the reason.
TEST_F(StatusFormsTest, EveryFormAnswersWhenTheConfigurationCannotBeRead) {
  // Four ways the configuration can fail to be read; in each, the JSON, plain and Prometheus forms
  // all answer with 3 and give the reason.
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> extraEnvironment;
    std::string reason;
  } cases[] = {
      {"missing", [this] { fs::remove(ini); }, {}, "non trovato"},
      {"another program's",
       [this] { tmp.write("tessar.ini", "[programma]\r\nnome=ALTRO\r\n"); },
       {},
       "appartiene al programma \"ALTRO\""},
      {"written by a newer version",
       [this] { tmp.write("tessar.ini", "[programma]\r\nnome=TESSAR\r\nversione=99.0.0.0\r\n"); },
       {},
       "più recente"},
      {"password key file unreadable",
       [] {},
       {"TESSAR_PASSWORD_KEY_FILE=" + tmp.str("manca.key")},
       "manca.key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.prepare();
    const ProgramResult json = Run({"/status", "/json", "/ini=" + ini}, false, c.extraEnvironment);
    EXPECT_EQ(json.code, 3);
    std::string error;
    const auto object = ReadJsonObject(json.out, &error);
    ASSERT_TRUE(object) << error << "\n" << json.out;
    // ReadJsonObject maps each field to its JSON text, so strings keep their quotes and null is
    // the word null.
    EXPECT_EQ(object->at("schema"), "1");
    EXPECT_EQ(object->at("status"), "\"UNKNOWN\"");
    EXPECT_EQ(object->at("exit_code"), "3");
    EXPECT_TRUE(Contains(JsonString(object->at("reason")).value_or(""), c.reason)) << json.out;
    EXPECT_EQ(object->at("last_run"), "null");

    const ProgramResult line = Run({"/status", "/ini=" + ini}, false, c.extraEnvironment);
    EXPECT_EQ(line.code, 3);
    EXPECT_TRUE(line.out.starts_with("TESSAR UNKNOWN - ")) << line.out;
    EXPECT_TRUE(Contains(line.out, c.reason)) << line.out;
    // The plain form also writes the reason to standard error.
    EXPECT_TRUE(Contains(line.err, c.reason)) << line.err;

    // Prometheus output is asked for here with "--prometheus"; the other tests use "/prometheus".
    const ProgramResult metrics = Run({"/status", "--prometheus", "/ini=" + ini}, false, c.extraEnvironment);
    EXPECT_EQ(metrics.code, 3);
    // The newlines on both sides make each metric match a whole line, not the start of a longer
    // name or value.
    EXPECT_TRUE(Contains(metrics.out, "\ntessar_status 3\n")) << metrics.out;
    EXPECT_TRUE(Contains(metrics.out, "\ntessar_configuration_readable 0\n")) << metrics.out;
  }
}

// A damaged summary is CRITICAL (2), with a reason naming the file; a missing one is UNKNOWN (3),
// with no reason.
TEST_F(StatusFormsTest, DamagedSummaryIsToldApartFromAMissingOne) {
  tmp.write("save/lastrun.json", "{\"outcome\": \"acc");
  ProgramResult r = Run({"/status", "/ini=" + ini});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_TRUE(
      Contains(r.out, "riepilogo dell'ultima trasmissione \"" + save + "lastrun.json\" non leggibile"))
      << r.out;
  r = Run({"/status", "/json", "/ini=" + ini});
  auto object = ReadJsonObject(r.out);
  ASSERT_TRUE(object) << r.out;
  EXPECT_EQ(object->at("last_run_state"), "\"damaged\"");
  EXPECT_NE(object->at("reason"), "null");
  r = Run({"/status", "/prometheus", "/ini=" + ini});
  EXPECT_TRUE(Contains(r.out, "\ntessar_last_run_file_readable 0\n")) << r.out;

  fs::remove(save + "lastrun.json");
  r = Run({"/status", "/json", "/ini=" + ini});
  EXPECT_EQ(r.code, 3);
  object = ReadJsonObject(r.out);
  ASSERT_TRUE(object) << r.out;
  EXPECT_EQ(object->at("last_run_state"), "\"missing\"");
  EXPECT_EQ(object->at("reason"), "null");
}

// The names in the first column of the README's table of /status /json
// fields, and those the manual page lists under STATUS AS JSON.
std::set<std::string> ReadmeJsonFields() {
  // Finds the heading, takes the text up to the next line starting with '#', and from each table
  // row starting "| `" collects every backticked name in the first cell. Returns an empty set when
  // the heading is absent.
  std::set<std::string> fields;
  const std::string readme = ReadFile(std::string(TESSAR_SOURCE_DIR) + "/README.md");
  const auto start = readme.find("#### Fields of `/status /json`");
  if (start == std::string::npos) return fields;
  // When no later heading exists, end is npos and substr runs to the end of the file.
  const auto end = readme.find("\n#", start + 1);
  static const std::regex name("`([a-z_.]+)`");
  for (const std::string& row : Lines(readme.substr(start, end - start))) {
    if (!row.starts_with("| `")) continue;
    const std::string cell = row.substr(1, row.find('|', 1) - 1);
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name); it != std::sregex_iterator(); ++it)
      fields.insert((*it)[1]);
  }
  return fields;
}

// Reads the manual page source from its section heading to the next ".SH"; each ".TP" whose next
// line is a .B or .BR macro names fields. Quoted text is blanked first, so `.BR queued " (count)"`
// yields only queued.
std::set<std::string> ManPageJsonFields() {
  std::set<std::string> fields;
  const std::string page = ReadFile(std::string(TESSAR_SOURCE_DIR) + "/packaging/tessar.1.in");
  const auto start = page.find(".SH STATUS AS JSON");
  if (start == std::string::npos) return fields;
  const auto end = page.find("\n.SH", start + 1);
  const auto lines = Lines(page.substr(start, end - start));
  static const std::regex quoted("\"[^\"]*\"");
  static const std::regex name("[a-z_]+(\\.[a-z_]+)?");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const std::string tag = std::regex_replace(lines[i + 1], quoted, " ");
    if (!tag.starts_with(".B ") && !tag.starts_with(".BR ")) continue;
    // Starts at the first space, so the macro name itself is left out.
    const std::string names = tag.substr(tag.find(' '));
    for (auto it = std::sregex_iterator(names.begin(), names.end(), name); it != std::sregex_iterator(); ++it)
      fields.insert((*it)[0]);
  }
  return fields;
}

// Every field /status /json prints is documented in the README and the
// manual page, and every field they document is printed in some state.
TEST_F(StatusFormsTest, JsonFieldsAreTheDocumentedOnes) {
  // Collects every field printed in any scene, so a field printed in one state only still counts;
  // the README and the manual must each list exactly that set.
  std::set<std::string> printed;
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    Reset();
    scene.prepare();
    const ProgramResult r = Run({"/status", "/json", "/ini=" + ini}, false, scene.extraEnvironment);
    std::string error;
    const auto object = ReadJsonObject(r.out, &error);
    ASSERT_TRUE(object) << error << "\n" << r.out;
    EXPECT_EQ(object->at("schema"), "1");
    // Paths may contain a dot, which both readers' name patterns allow.
    for (const auto& [path, value] : *object) printed.insert(path);
  }
  const std::set<std::string> readme = ReadmeJsonFields();
  const std::set<std::string> manual = ManPageJsonFields();
  ASSERT_FALSE(readme.empty()) << "no table of fields in README.md";
  ASSERT_FALSE(manual.empty()) << "no STATUS AS JSON in the manual page";
  EXPECT_EQ(printed, readme) << "README.md and the output differ";
  EXPECT_EQ(printed, manual) << "the manual page and the output differ";
}

// Returns the first executable promtool found in three fixed folders, or nothing.
std::optional<std::string> Promtool() {
  for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/promtool";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// The metrics pass Prometheus' own checker in every state, names "tessar_".
TEST_F(StatusFormsTest, PrometheusMetricsPassPromtool) {
  const auto promtool = Promtool();
  // Without promtool the test is skipped rather than failed.
  if (!promtool) GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    Reset();
    scene.prepare();
    const ProgramResult r = Run({"/status", "/prometheus", "/ini=" + ini}, false, scene.extraEnvironment);
    ASSERT_FALSE(r.out.empty());
    // Every metric line must start with tessar_, and so must the name after "# HELP " or "# TYPE
    // ", both 7 characters; any other comment line fails.
    for (const std::string& line : Lines(r.out)) {
      if (line.starts_with("# HELP ") || line.starts_with("# TYPE "))
        EXPECT_TRUE(line.substr(7).starts_with("tessar_")) << line;
      else
        EXPECT_TRUE(line.starts_with("tessar_")) << line;
    }
    // The metrics go through a file in the output folder because promtool reads them on standard
    // input; its report is printed on failure.
    const std::string metrics = output.write("metrics.prom", r.out);
    const std::string report = output.str("promtool.txt");
    const int rc =
        std::system((*promtool + " check metrics < '" + metrics + "' > '" + report + "' 2>&1").c_str());
    EXPECT_EQ(rc, 0) << ReadFile(report) << "\n" << r.out;
  }
}

}  // namespace
}  // namespace tessar::testing
