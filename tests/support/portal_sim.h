#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

namespace tessar::testing {

// A tessar-portal-sim process on a free loopback port, stopped (SIGTERM) when
// the object goes. Its output, the files it stores, the request bodies and
// the request headers it received go to a folder of its own. Free of GoogleTest
// so that the benchmarks can use it too.
class PortalSim {
 public:
  // options: the simulator's own ("--answer", "TRUE", ...). With record off
  // nothing is stored, dumped or logged besides the call lines.
  explicit PortalSim(const std::vector<std::string>& options = {}, bool record = true);
  ~PortalSim();
  PortalSim(const PortalSim&) = delete;
  PortalSim& operator=(const PortalSim&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/WOLDERAN/servlet/" (https with --cert).
  std::string Url() const;
  std::string Endpoint() const { return Url() + "usws_fwbterminals"; }

  // Lines "call SEQ NOMEFILE BYTES OUTCOME" printed so far.
  std::vector<std::string> CallLines() const;
  // Names stored so far ("000001-TESSAR+1"), sorted.
  std::vector<std::string> StoredNames() const;
  std::string Stored(const std::string& name) const;
  // Request body of call seq (from 1) as received.
  std::string Request(int seq) const;
  std::string HeadersLog() const;

  // Stops the process and waits for it; true when it ended by itself with 0
  // or by the SIGTERM.
  bool Stop();
  // Waits up to timeoutMs for the process to end by itself (--max-calls).
  bool WaitExit(int timeoutMs);

 private:
  std::string folder_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
  bool https_ = false;
};

// Takes the proxy variables out of the test's environment: a proxy
// configured around the test run must not come between the client and the
// loopback peers.
void ClearProxyVariables();

// A free TCP port on 127.0.0.1 at the time of the call.
int FreeLoopbackPort();

}  // namespace tessar::testing
