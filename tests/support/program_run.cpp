/*
 * Starts programs for tests with exactly the environment given and their output captured in files.
 * WithFiles lays the environment and the two file names over any other options, so
 * RunWithEnvironment and RunningProgram start children the same way. RunWithEnvironment blocks
 * until the child ends or the limit passes. On a timeout it records a GoogleTest failure but still
 * returns what was written. RunningProgram leaves the waiting to the test, and its readers accept
 * files that do not exist yet.
 */
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace tessar::testing {

namespace {

ProcessOptions WithFiles(ProcessOptions options, const std::vector<std::string>& env,
                         const std::string& outFile, const std::string& errFile) {
  // Setting environment, even to an empty list, means the child inherits nothing.
  options.environment = env;
  options.output = outFile;
  // An empty errFile sends standard error to the same place as output.
  options.error = errFile;
  return options;
}

std::string ReadIfThere(const std::string& file) {
  std::error_code ec;
  // The error_code overload keeps exists from throwing. A file the child has not yet made reads as
  // empty.
  return std::filesystem::exists(file, ec) ? ReadFile(file) : std::string();
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::filesystem::path& root, const std::string& zone,
                                            const std::string& path) {
  // Only these eight variables. Example: root /t gives HOME=/t/home and TESSAR_LOCK_DIR=/t/lock.
  return {"PATH=" + path,
          "HOME=" + (root / "home").string(),
          "LC_ALL=C.UTF-8",
          "TZ=" + zone,
          "XDG_CONFIG_HOME=" + (root / "config").string(),
          "XDG_DATA_HOME=" + (root / "data").string(),
          "TESSAR_COMMON_APPDATA=" + (root / "common").string(),
          "TESSAR_LOCK_DIR=" + (root / "lock").string()};
}

ProgramResult RunWithEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& outFile, const std::string& errFile,
                                 const std::string& what, std::chrono::seconds limit) {
  ChildProcess child(argv, WithFiles({}, env, outFile, errFile));
  // ADD_FAILURE is not fatal, so the result is still returned. Wait has already killed the child,
  // so code comes back as -1.
  if (!child.Wait(limit)) ADD_FAILURE() << argv.front() << " did not end in time: " << what;
  return {child.Code(), ReadFile(outFile), ReadFile(errFile)};
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               const std::string& outFile, const std::string& errFile, ProcessOptions options)
    : ChildProcess(argv, WithFiles(std::move(options), env, outFile, errFile)),
      out_(outFile),
      err_(errFile) {}

std::string RunningProgram::Out() const {
  return ReadIfThere(out_);
}

std::string RunningProgram::Err() const {
  return ReadIfThere(err_);
}

bool RunningProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (Out().find(text) == std::string::npos) {
    // Output is read once more after the child ends or time runs out, since the text may have
    // arrived after the last read.
    if (!Running() || std::chrono::steady_clock::now() >= end) return Out().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tessar::testing
