#pragma once
#include "simulator_options.h"

namespace tessar::portal_sim {

// Listens as the options say, prints "listening ADDR:PORT" as its first line,
// and plays the portal until SIGTERM or SIGINT (--max-calls sends itself the
// SIGTERM). Returns the exit status; exits with the usage when it cannot
// listen or use the certificate.
int ServeUntilStopped(const SimulatorOptions& options);

}  // namespace tessar::portal_sim
