#pragma once
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>

#include "simulator_options.h"

namespace tessar::portal_sim {

// What the portal does with each call as the options say: its checks,
// refusals, faults and delays, the shape of its answers, and the record it
// keeps (a call line on stdout, stored files, request bodies, headers).
class SimulatedPortal {
 public:
  // stopping: set once the simulator is asked to stop; answers still
  // trickling out end then. It outlives the portal's answers.
  SimulatedPortal(SimulatorOptions options, const std::atomic<bool>& stopping);
  SimulatedPortal(const SimulatedPortal&) = delete;
  SimulatedPortal& operator=(const SimulatedPortal&) = delete;

  // A call to the service.
  void Post(const httplib::Request& req, httplib::Response& res);
  // The service description (?wsdl).
  void Get(const httplib::Request& req, httplib::Response& res);
  // A call read whole and closed without an answer (--close-after-request).
  void RecordUnansweredCall(const std::string& body);

 private:
  bool BasicAuthMatches(const httplib::Request& req) const;
  std::string Type(const char* def) const { return o_.contentType.empty() ? def : o_.contentType; }
  std::string Padded(std::string body) const;
  void Shape(httplib::Response& res) const;
  void Fault(httplib::Response& res, const std::string& text) const;
  void LogHeaders(long seq, const httplib::Request& req) const;
  // Stops the simulator once the last call --max-calls allows is done.
  void StopAfterLastCall(long seq) const;

  const SimulatorOptions o_;
  const std::atomic<bool>& stopping_;
  std::mutex mutex_;
  long calls_ = 0;
};

}  // namespace tessar::portal_sim
