#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace tessar::testing {

// How a program started by a test ended: its exit code (-1 when it did not
// exit by itself) and what it wrote.
struct ProgramResult {
  int code = -1;
  std::string out, err;
};

// Runs argv[0] with exactly the environment given (nothing inherited),
// standard input from /dev/null, standard output and error into the two
// files, which are read back. A program that outlives the limit is killed
// and the test fails, naming `what`.
ProgramResult RunWithEnvironment(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& outFile, const std::string& errFile,
                                 const std::string& what,
                                 std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace tessar::testing
