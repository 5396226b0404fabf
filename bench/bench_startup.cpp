// Start to exit of the real tessar executable in an unattended run with an
// empty queue and "nowait" (goal: under 300 ms, of which 100 ms are the exit
// timer). Side by side, in the same loop, a start that stops at the
// configuration check, so the run and the timer show apart from start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessar/version_info.h"

namespace {

namespace fs = std::filesystem;

// Creates a unique temp folder with the subfolders the runs' environment points into, and removes
// the whole tree when destroyed.
class Cartella {
 public:
  Cartella() {
    std::string templ = (fs::temp_directory_path() / "tessar-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    for (const char* d : {"home", "config", "data", "common", "lock", "save"})
      fs::create_directories(path_ / d);
  }
  ~Cartella() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator()(const std::string& child) const { return (path_ / child).string(); }
  // Writes text in binary and returns the full path, so a file can be made inline where its path
  // is needed as an argument.
  std::string Write(const std::string& child, const std::string& text) const {
    std::ofstream(path_ / child, std::ios::binary) << text;
    return (*this)(child);
  }

 private:
  fs::path path_;
};

// Exit code of one run; standard input from /dev/null, output discarded.
int Esegui(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // TESSAR_EXE_PATH is a build-time path; posix_spawn, unlike posix_spawnp, does not search PATH
  // for it.
  std::vector<std::string> argv{TESSAR_EXE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // Copies give the non-const char* buffers that posix_spawn takes; env becomes the child's whole
  // environment, nothing is inherited.
  std::vector<std::string> envCopy = env;
  for (auto& e : envCopy) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // -1 stands for both a failed spawn and a child ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wall time from before the spawn to after the wait, so process creation and teardown are
// included.
double Millisecondi(const std::vector<std::string>& args, const std::vector<std::string>& env, int& code) {
  const auto start = std::chrono::steady_clock::now();
  code = Esegui(args, env);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_UnattendedEmptyQueue(benchmark::State& state) {
  const Cartella dir;
  const char* path = std::getenv("PATH");
  // The home, configuration, data, common and lock folders all point into the temp folder, so the
  // runs never see the user's own settings; PATH falls back to /usr/bin:/bin when unset.
  const std::vector<std::string> env{"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                     "HOME=" + dir("home"),
                                     "LC_ALL=C.UTF-8",
                                     "XDG_CONFIG_HOME=" + dir("config"),
                                     "XDG_DATA_HOME=" + dir("data"),
                                     "TESSAR_COMMON_APPDATA=" + dir("common"),
                                     "TESSAR_LOCK_DIR=" + dir("lock")};
  // Nothing to send, so the portal address is never called.
  const std::string ini = dir.Write(
      "tessar.ini", std::string("[programma]\nnome=TESSAR\nversione=") + tessar::version::FileVersion +
                        "\n[parameters]\nurl=127.0.0.1:9/WOLDERAN\nusername=demo\n"
                        "backup_path=" +
                        dir("save") + "\nfilename=" + dir("nessuno.txt") + "\n");
  const std::string newer = dir.Write("newer.ini", "[programma]\nnome=TESSAR\nversione=99.0.0.0\n");
  const std::vector<std::string> run{"/batch", "/nowait", "/ini=" + ini};
  const std::vector<std::string> stopped{"/batch", "/nowait", "/ini=" + newer};

  int code = 0;
  // The first start creates the per-user keys and folders.
  Millisecondi(run, env, code);
  if (code != 0) {
    state.SkipWithError("the unattended run did not end with 0");
    return;
  }

  double runMs = 0, stoppedMs = 0;
  for (auto _ : state) {
    runMs += Millisecondi(run, env, code);
    if (code != 0) {
      state.SkipWithError("the unattended run did not end with 0");
      return;
    }
    // The stopped start is left out of the benchmark's own time but summed into its own counter.
    state.PauseTiming();
    stoppedMs += Millisecondi(stopped, env, code);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["mean_ms"] = runMs / n;
  state.counters["startup_only_ms"] = stoppedMs / n;
  // For example 20 runs totalling 5,000 ms and 20 stopped starts totalling 2,400 ms give 130 ms
  // per run.
  state.counters["run_and_timer_ms"] = (runMs - stoppedMs) / n;
  state.counters["goal_ms"] = 300;
}
// Real time, since the work happens in child processes the benchmark's processor time does not
// see.
BENCHMARK(BM_UnattendedEmptyQueue)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
