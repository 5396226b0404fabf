#pragma once
#include "core/queue/run_settings.h"

namespace tessar::testing {

// The settings the portal tests and benchmarks send with: one user, password
// and identity of the terminal; the URL and folders are the caller's.
inline RunSettings PortalRunSettings() {
  RunSettings s;
  s.userName = "mario";
  s.password = "segreto";
  s.environment = "AMB01";
  s.procedure = "TES";
  s.layout = "TRK01";
  s.plant = "IMP01";
  s.location = "POSTAZIONE-1";
  return s;
}

}  // namespace tessar::testing
