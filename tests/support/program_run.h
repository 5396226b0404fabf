#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace tessar::testing {

// How a program started by a test ended: its exit code (-1 when it did not
// exit by itself) and what it wrote.
struct ProgramResult {
  int code = -1;
  std::string out, err;
};

// The whole environment of a program started by a test: its home, per-user
// and shared folders ("home", "config", "data", "common", "lock") under
// root, text in C.UTF-8, the zone and search path given.
std::vector<std::string> ProgramEnvironment(const std::filesystem::path& root,
                                            const std::string& zone = "UTC",
                                            const std::string& path = "/usr/bin:/bin");

// Runs argv[0] with exactly the environment given (nothing inherited),
// standard input from /dev/null, standard output and error into the two
// files, which are read back. A program that outlives the limit is killed
// and the test fails, naming `what`.
ProgramResult RunWithEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& outFile, const std::string& errFile,
                                 const std::string& what,
                                 std::chrono::seconds limit = std::chrono::seconds(60));

// A program started now with exactly the environment given, its standard
// output and error into two files that can be read while it runs; the rest
// of options (standard input, a terminal) as given. Waiting is up to the
// test.
class RunningProgram : public ChildProcess {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& outFile, const std::string& errFile, ProcessOptions options = {});

  // What the program wrote so far; empty before it wrote anything.
  std::string Out() const;
  std::string Err() const;
  // Waits until standard output holds the text; false when the program
  // ended or the time ran out first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);

 private:
  std::string out_, err_;
};

}  // namespace tessar::testing
