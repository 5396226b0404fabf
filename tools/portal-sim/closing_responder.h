#pragma once
#include <atomic>
#include <string>

#include "simulated_portal.h"
#include "simulator_options.h"

namespace tessar::portal_sim {

// --close-after-request: a bare TCP listener, since an HTTP server always
// answers. Each request is read whole (headers, then the body its
// Content-Length announces) and the connection closed without a byte back.
class ClosingResponder {
 public:
  ClosingResponder(const SimulatorOptions& options, SimulatedPortal& portal,
                   const std::atomic<bool>& stopping);
  ~ClosingResponder();
  ClosingResponder(const ClosingResponder&) = delete;
  ClosingResponder& operator=(const ClosingResponder&) = delete;

  // The port listened on, or -1.
  int Bind();
  // Takes requests until stopping is set.
  void Run();

 private:
  std::string ReadRequest(int s) const;

  const SimulatorOptions& o_;
  SimulatedPortal& portal_;
  const std::atomic<bool>& stopping_;
  int listener_ = -1;
};

}  // namespace tessar::portal_sim
