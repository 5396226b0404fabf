/*
 * Runs the simulated portal behind one of two front ends, chosen by closeAfterRequest: a
 * ClosingResponder, or an httplib server (TLS when a certificate is given) that hands POST and GET
 * on paths ending in usws_fwbterminals to the SimulatedPortal. SIGTERM and SIGINT are blocked and
 * then taken by a stopper thread with sigwait. That thread sets the shared stopping flag and, for
 * httplib, stops the server. Each front end prints the listening line only after binding, so the
 * printed port is the real one.
 */
#include "simulator_server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "closing_responder.h"
#include "simulated_portal.h"

namespace tessar::portal_sim {
namespace {

void PrintListening(const SimulatorOptions& options, int port) {
  std::printf("listening %s:%d\n", options.host.c_str(), port);
  std::fflush(stdout);
}

int ServeClosing(const SimulatorOptions& options, SimulatedPortal& portal, std::atomic<bool>& stopping,
                 const sigset_t& stopSignals) {
  ClosingResponder responder(options, portal, stopping);
  // A negative result means the bind failed.
  const int port = responder.Bind();
  if (port < 0) ExitWithUsage("cannot listen on " + options.host + ":" + std::to_string(options.port));
  PrintListening(options, port);
  // Here the stopper only raises stopping, which the responder holds by reference; it calls
  // nothing on the responder itself.
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping = true;
  });
  responder.Run();
  stopper.join();
  return 0;
}

int ServeHttp(const SimulatorOptions& options, SimulatedPortal& portal, std::atomic<bool>& stopping,
              const sigset_t& stopSignals) {
  std::unique_ptr<httplib::Server> server;
  if (options.cert.empty()) {
    server = std::make_unique<httplib::Server>();
  } else {
    auto secure = std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
    if (!secure->is_valid())
      ExitWithUsage("cannot use certificate " + options.cert + " with key " + options.key);
    server = std::move(secure);
  }

  server->Post(R"(.*usws_fwbterminals)",
               [&](const httplib::Request& req, httplib::Response& res) { portal.Post(req, res); });
  server->Get(R"(.*usws_fwbterminals)",
              [&](const httplib::Request& req, httplib::Response& res) { portal.Get(req, res); });

  int port = options.port;
  // Port 0 asks for any free port; the number bind_to_any_port picks is the one that gets printed.
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
    if (port < 0) ExitWithUsage("cannot listen on " + options.host);
  } else if (!server->bind_to_port(options.host, port)) {
    ExitWithUsage("cannot listen on " + options.host + ":" + std::to_string(port));
  }
  PrintListening(options, port);

  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    stopping = true;
    // A signal that comes before the loop runs would find nothing to stop.
    while (!finished) {
      // stop is repeated every 20 ms until listen_after_bind returns, so a stop issued before the
      // loop runs is retried.
      server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const bool ok = server->listen_after_bind();
  // Set before the kill below, so a stopper that wakes from that signal skips the stop loop.
  finished = true;
  // listen_after_bind also returns on its own failure: wake the stopper.
  kill(getpid(), SIGTERM);
  stopper.join();
  // Exit status 1 only when listen_after_bind reports failure.
  return ok ? 0 : 1;
}

}  // namespace

int ServeUntilStopped(const SimulatorOptions& options) {
  // Signals are taken by one thread with sigwait, which stops the server
  // outside any signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocking in this thread before any other thread exists lets the stopper and server threads
  // inherit the mask, so the signals reach only sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a client that has hung up then fails as an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Set once the simulator is asked to stop: answers still trickling out end.
  std::atomic<bool> stopping{false};
  SimulatedPortal portal(options, stopping);
  if (options.closeAfterRequest) return ServeClosing(options, portal, stopping, stopSignals);
  return ServeHttp(options, portal, stopping, stopSignals);
}

}  // namespace tessar::portal_sim
