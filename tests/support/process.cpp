/*
 * Starts child processes with posix_spawn and follows them until they are reaped. The constructor
 * wires standard input, output and error through file actions before the spawn. After that,
 * Running, WaitExit, Wait and Stop all reap through waitpid into status_, and Reaped clears pid_,
 * so later calls see no process. Code and EndedBySignal read status_ and mean something only once
 * the child was reaped. RunProcess wraps one start and a bounded wait, turning every failure into
 * -1.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace tessar::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  // Copies are made so that data() gives the writable char* the argument and environment arrays
  // need. The pointers stay valid while args and vars live.
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> vars = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> cenv;
  for (auto& e : vars) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is either the terminal's slave side or options.input opened read-only.
  if (options.terminalInput)
    posix_spawn_file_actions_adddup2(&actions, options.terminal, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, options.input.c_str(), O_RDONLY, 0);
  if (options.outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.outputFd, 1);
  } else {
    const char* out = options.output.empty() ? "/dev/null" : options.output.c_str();
    const int flags = O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_addopen(&actions, 1, out, flags, 0644);
  }
  // Error follows output through a dup of descriptor 1. This works only because file actions run
  // in order, after output's open or dup.
  if (options.terminalError)
    posix_spawn_file_actions_adddup2(&actions, options.terminal, 2);
  else if (options.error.empty())
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, options.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Closing the master in the child keeps the child from holding both sides of the
  // pseudo-terminal.
  if (options.masterFd >= 0) posix_spawn_file_actions_addclose(&actions, options.masterFd);

  started_ = std::chrono::system_clock::now();
  // posix_spawn reports failure in its return value, not in errno.
  const int rc = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(),
                             options.environment ? cenv.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv.front());
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

void ChildProcess::Reaped() {
  ended_ = std::chrono::system_clock::now();
  pid_ = -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  // With WNOHANG, 0 means still running. A pid or -1 both count as ended and clear pid_.
  const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
  if (r == 0) return true;
  Reaped();
  return false;
}

bool ChildProcess::WaitExit(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Polls every 2 ms until the child is reaped or the deadline passes.
  while (Running()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
  // After the limit the child is killed and reaped with a blocking waitpid, so it is never left
  // behind.
  if (WaitExit(limit)) return true;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status_, 0);
  Reaped();
  return false;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  Wait(grace);
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

int ChildProcess::Code() const {
  // Example: a child ended by Stop's SIGTERM gives -1 here, and EndedBySignal gives true.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool ChildProcess::EndedBySignal() const {
  return WIFSIGNALED(status_);
}

int RunProcess(const std::vector<std::string>& argv, int timeoutMs, const std::string& outputFile) {
  try {
    // An empty outputFile means /dev/null. Error is empty, so it shares output's file.
    ChildProcess child(argv, {.output = outputFile});
    if (!child.Wait(std::chrono::milliseconds(timeoutMs))) return -1;
    return child.Code();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace tessar::testing
