// The main window's two performance goals, each beside a peer run:
// - start to the first paint of the window with "nosplash", against the
//   unattended console run's start-up, taken as its whole run with nothing to
//   send less its 100 ms exit timer (goal: at most 2 x that, under 400 ms);
// - the lateness of a 10 ms timer on the window's thread during a run that
//   logs 100,000 lines, against the same timer while the window is idle
//   (goal: never late by more than 50 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/tessar_startup.h"
#include "core/crypto/password_cipher.h"
#include "gui/main_window.h"
#include "gui/window_context.h"
#include "tessar/version_info.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Creates a unique temp folder with the subfolders both benchmarks point their environment and
// files into, removed with the whole tree on destruction.
class Folder {
 public:
  Folder() {
    std::string templ = (fs::temp_directory_path() / "tessar-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    for (const char* d : {"home", "config", "data", "common", "lock", "save", "bin", "in"})
      fs::create_directories(path_ / d);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator()(const std::string& child) const { return (path_ / child).string(); }
  std::string Write(const std::string& child, const std::string& text) const {
    std::ofstream(path_ / child, std::ios::binary) << text;
    return (*this)(child);
  }

 private:
  fs::path path_;
};

// Writes tessar.ini and returns its path; extra is appended after the parameters section, used for
// the conversion settings.
std::string Configuration(const Folder& dir, const std::string& input, const std::string& extra = {}) {
  return dir.Write("tessar.ini",
                   std::string("[programma]\nnome=TESSAR\nversione=") + tessar::version::FileVersion +
                       "\n[parameters]\nurl=127.0.0.1:9/WOLDERAN\nusername=demo\nbackup_path=" + dir("save") +
                       "/\nfilename=" + input + "\n" + extra);
}

// Milliseconds from the spawn to the process's end; with firstPaint, to the
// moment the window reported its first paint on standard output.
double Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int& code,
             const std::string& firstPaint = {}) {
  // TESSAR_EXE_PATH is a build-time path; posix_spawn does not search PATH for it.
  std::vector<std::string> argv{TESSAR_EXE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (auto& e : envCopy) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // With firstPaint, the child's standard output goes to that file so its report can be read after
  // it exits.
  posix_spawn_file_actions_addopen(&actions, 1, firstPaint.empty() ? "/dev/null" : firstPaint.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  code = -1;
  // A failed spawn returns 0 ms with code -1, which the caller treats as a failed run.
  if (rc != 0) return 0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (firstPaint.empty()) return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  long long ns = 0;
  std::ifstream in(firstPaint);
  std::string word;
  // The file must hold the word "first-paint" then a number; anything else sets code to -1 so the
  // caller skips.
  if (!(in >> word >> ns) || word != "first-paint") code = -1;
  // The number is read as a nanosecond count on this process's steady clock, so the child must
  // write its first-paint instant on that same clock; the result is that instant less start.
  return std::chrono::duration<double, std::milli>(Clock::time_point(std::chrono::nanoseconds(ns)) - start)
      .count();
}

void BM_FirstPaintAgainstConsoleStartup(benchmark::State& state) {
  const Folder dir;
  const char* path = std::getenv("PATH");
  const std::vector<std::string> base{"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                      "HOME=" + dir("home"),
                                      "LC_ALL=C.UTF-8",
                                      "XDG_CONFIG_HOME=" + dir("config"),
                                      "XDG_DATA_HOME=" + dir("data"),
                                      "XDG_RUNTIME_DIR=" + dir("home"),
                                      "TESSAR_COMMON_APPDATA=" + dir("common"),
                                      "TESSAR_LOCK_DIR=" + dir("lock")};
  std::vector<std::string> windowEnv = base;
  // The window run gets the console's environment plus these two variables.
  windowEnv.insert(windowEnv.end(), {"QT_QPA_PLATFORM=offscreen", "TESSAR_EXIT_AT_FIRST_PAINT=1"});
  // Nothing to send: the console run is start-up, an empty run and the 100 ms exit timer.
  const std::string ini = Configuration(dir, dir("nessuno.txt"));
  const std::vector<std::string> window{"/nosplash", "/ini=" + ini};
  const std::vector<std::string> console{"/batch", "/nowait", "/ini=" + ini};

  int code = 0;
  // Both untimed warm-ups; their codes are overwritten and not checked.
  Spawn(console, base, code);  // the first start creates the per-user keys and folders
  Spawn(window, windowEnv, code);
  double windowMs = 0, consoleMs = 0;
  for (auto _ : state) {
    windowMs += Spawn(window, windowEnv, code, dir("first-paint.txt"));
    // SkipWithError returns void, so returning it ends the benchmark as required.
    if (code != 0) return state.SkipWithError("the window did not end with 0");
    // The console run is kept out of the benchmark's own time but summed into its counter.
    state.PauseTiming();
    consoleMs += Spawn(console, base, code);
    state.ResumeTiming();
    if (code != 0) return state.SkipWithError("the console run did not end with 0");
  }
  const double n = static_cast<double>(state.iterations());
  // Mean console run less its 100 ms exit timer; for 250 ms that is 150 ms, and a 240 ms first
  // paint gives a ratio of 1.6.
  const double consoleStartup = consoleMs / n - 100;
  state.counters["window_first_paint_ms"] = windowMs / n;
  state.counters["console_startup_ms"] = consoleStartup;
  state.counters["ratio"] = (windowMs / n) / consoleStartup;
  state.counters["goal_ratio"] = 2;
  state.counters["goal_ms"] = 400;
}
BENCHMARK(BM_FirstPaintAgainstConsoleStartup)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The worst lateness of a 10 ms timer while the window's thread does
// nothing but wait for `until`.
double WorstLateness(const std::function<bool()>& until) {
  double worst = 0;
  // Taken before start, so the first gap also covers the time to the first timeout.
  auto last = Clock::now();
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count() - 10);
    last = now;
  });
  timer.start(10);
  while (!until()) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  return worst;
}

// Runs the window in this process; setenv points the core's configuration, data and common folders
// into the temp folder.
void BM_TimerDuringLongRun(benchmark::State& state) {
  const Folder dir;
  ::setenv("XDG_CONFIG_HOME", dir("config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", dir("data").c_str(), 1);
  ::setenv("TESSAR_COMMON_APPDATA", dir("common").c_str(), 1);
  // Every line is too short for the conversion: one log line each.
  std::string lines;
  // 100,000 lines of "x\r\n", 300,000 bytes.
  for (int i = 0; i < 100000; ++i) lines += "x\r\n";
  const std::string conversion =
      "[conversion]\nenabled=1\nbadge-pos=1\nbadge-len=8\ndate-year-pos=10\ndate-month-pos=12\ndate-day-pos="
      "14\n"
      "time-hour-pos=16\ntime-min-pos=18\ndirection-pos=20\ndirection-entry=E\ndirection-exit=U\n"
      "canteen-pos=0\nreason-pos=0\nreason-len=0\nterminal-pos=0\nterminal-len=0\n";

  double worstRun = 0, worstIdle = 0, runMs = 0;
  int logLines = 0;
  for (auto _ : state) {
    // Written afresh each iteration, so every run starts from the same input file.
    const std::string input = dir.Write("in/timbrature.txt", lines);
    tessar::Services::Options o;
    o.arguments = {"/ini=" + Configuration(dir, input, conversion)};
    o.applicationFolder = dir("bin");
    o.setCurrentFolder = false;
    o.executableName = "tessar";
    o.registryRoot = dir("registry");
    o.captureMode = false;
    o.passwordKey = tessar::DefaultPasswordKey();
    tessar::TessarStartup dm(std::move(o), dir("lock"));
    // A start that stops skips the benchmark.
    if (!dm.Start()) return state.SkipWithError("start-up stopped");
    tessar::WindowContext context;
    context.dm = &dm;
    {
      tessar::MainWindow window(dm, context);
      window.show();
      // Waits for activation before clicking; the lateness seen during this wait is discarded.
      WorstLateness([&] { return window.Activated(); });
      const auto start = Clock::now();
      // findChild looks the button up by object name; the benchmark depends on that name matching.
      window.findChild<QPushButton*>("btnElabora")->click();
      // Worst lateness across all iterations, measured until the state is Finished and the run is
      // no longer busy.
      worstRun = std::max(worstRun, WorstLateness([&] {
                            return window.State() == tessar::RunState::Finished && !window.RunBusy();
                          }));
      runMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      // Only the last iteration's block count is reported.
      logLines = window.findChild<QPlainTextEdit*>("log")->blockCount();
      // The idle window is watched for as long as the run took: a 4 s run gives 4 s of idle
      // measurement.
      const auto idleEnd = Clock::now() + (Clock::now() - start);
      worstIdle = std::max(worstIdle, WorstLateness([&] { return Clock::now() >= idleEnd; }));
    }
    dm.Close();
  }
  state.counters["worst_late_ms_run"] = worstRun;
  state.counters["worst_late_ms_idle"] = worstIdle;
  state.counters["run_ms"] = runMs / static_cast<double>(state.iterations());
  state.counters["log_lines"] = logLines;
  state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_TimerDuringLongRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Its own main instead of BENCHMARK_MAIN, because a QApplication must exist before any window or
// timer; the 0 passed to setenv keeps a QT_QPA_PLATFORM already set by the caller.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
