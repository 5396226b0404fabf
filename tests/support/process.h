#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessar::testing {

// Where a child's standard streams go and what it sees. Free of GoogleTest
// so that the benchmarks can use it too.
struct ProcessOptions {
  // Standard input from this file.
  std::string input = "/dev/null";
  // Standard output into this file, created or emptied ("/dev/null" when
  // empty), or into this descriptor (a pipe's writing end) when one is given.
  std::string output = {};
  int outputFd = -1;
  bool appendOutput = false;
  // Standard error into this file; when empty, where standard output goes.
  std::string error = {};
  // The slave side of a pseudo-terminal, taking the place of standard input
  // and/or standard error; masterFd, when given, is closed in the child.
  int terminal = -1;
  int masterFd = -1;
  bool terminalInput = false;
  bool terminalError = false;
  // The child's whole environment (nothing inherited); the test's own when
  // not given.
  std::optional<std::vector<std::string>> environment = {};
};

// A started process, killed (SIGKILL) and waited for when the object goes
// while it still runs.
class ChildProcess {
 public:
  // Throws std::runtime_error when argv[0] cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running();
  // True when the process ended within the limit; killed otherwise.
  bool Wait(std::chrono::milliseconds limit);
  // True when the process ended within the limit; left running otherwise.
  bool WaitExit(std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL when it has not ended within the grace.
  void Stop(std::chrono::milliseconds grace);
  void Signal(int sig);

  pid_t pid() const { return pid_; }
  // Exit code, -1 when the process did not exit by itself.
  int Code() const;
  bool EndedBySignal() const;
  bool ExitedWithZero() const { return Code() == 0; }
  // When the process was started, and when its end was seen.
  std::chrono::system_clock::time_point Started() const { return started_; }
  std::chrono::system_clock::time_point Ended() const { return ended_; }

 private:
  void Reaped();

  pid_t pid_ = -1;
  int status_ = 0;
  std::chrono::system_clock::time_point started_, ended_;
};

// Runs a command with the test's environment and a time limit and returns
// its exit code (-1 when it had to be killed or could not start). Standard
// output and error go to the given file, or nowhere.
int RunProcess(const std::vector<std::string>& argv, int timeoutMs, const std::string& outputFile = {});

}  // namespace tessar::testing
