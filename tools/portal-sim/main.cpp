// tessar-portal-sim: a stand-in for the portal's usws_fwbterminals SOAP
// service, for the demo, the tests and the benchmarks.
//
//   simulator_options   the command line and its usage text
//   soap_messages       reading a call, writing answers, faults, the WSDL
//   simulated_portal    what the portal does with each call, and its record
//   simulator_server    the HTTP(S) server, its routes, start and stop
//   closing_responder   the bare listener of --close-after-request
#include "simulator_options.h"
#include "simulator_server.h"

int main(int argc, char** argv) {
  return tessar::portal_sim::ServeUntilStopped(tessar::portal_sim::ParseOptions(argc, argv));
}
