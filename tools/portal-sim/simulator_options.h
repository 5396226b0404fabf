#pragma once
// The simulator's command line: what each option asks of the simulated portal.
#include <optional>
#include <set>
#include <string>

namespace tessar::portal_sim {

// One field per option; the options themselves (name, usage line, how the
// value is read) are the table in simulator_options.cpp.
struct SimulatorOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string cert;
  std::string key;
  std::string store;
  std::string dumpRequests;
  std::string headersLog;
  std::optional<std::string> user;
  std::string password;
  std::optional<std::string> basicAuth;
  std::string answer = "true";
  std::set<long> refuseCalls;
  long refuseEvery = 0;
  std::string refuseAnswer = "false";
  std::optional<std::string> fault;
  bool faultQuotingCredentials = false;
  int status = 0;
  bool html = false;
  std::optional<std::string> rawBody;
  std::string contentType;
  long answerSize = 0;
  long delayMs = 0;
  long dripBytes = 0;
  long dripMs = 0;
  std::optional<long> cutShort;
  std::string location;
  bool closeAfterRequest = false;
  long maxCalls = 0;
};

// Reads argv; prints the usage and exits on --help, or on a mistake (status 2).
SimulatorOptions ParseOptions(int argc, char** argv);

// Prints "tessar-portal-sim: MESSAGE" and the usage on stderr, exits with 2.
[[noreturn]] void ExitWithUsage(const std::string& message);

}  // namespace tessar::portal_sim
