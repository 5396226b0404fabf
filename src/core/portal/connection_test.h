#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/queue/run_settings.h"
#include "core/util/stop_token.h"

namespace tessar::portal {

// One line of the connection test.
struct ConnectionStep {
  enum class Result { Info, Passed, Failed };
  Result result = Result::Info;
  std::string text;
  std::chrono::system_clock::time_point at{};
  // Time the step took; zero for a line that only tells.
  std::chrono::milliseconds duration{0};
};

struct ConnectionTestResult {
  // Every step passed.
  bool passed = false;
  std::vector<ConnectionStep> steps;
};

using StepFunction = std::function<void(const ConnectionStep&)>;

struct ConnectionTestOptions {
  long connectTimeoutSeconds = 10;
  long totalTimeoutSeconds = 30;
  // Ends the test early, quietly (no further line, not passed): a window
  // whose operator stopped waiting. Seen between steps, while connecting and
  // during a transfer; name resolution runs to its end.
  const StopToken* stop = nullptr;
};

// Checks, one step after the other, what a delivery needs to reach the
// portal: the endpoint made from the settings, the name, the TCP connection
// (direct or to the proxy, then through it with its credentials), for HTTPS
// the TLS handshake with the certificate's verification, and a GET of the
// service description ("?wsdl") that must declare usws_fwbterminals_Run.
// Stops at the first step that fails. It sends no file and calls no
// operation, so it cannot deliver anything, nor check the portal's
// credentials. Uses settings.url (normalised), the proxy fields and the
// bypass tick. onStep hears every line as it is made, on the calling thread.
ConnectionTestResult TestConnection(const RunSettings& settings, Messages& messages,
                                    const StepFunction& onStep = {},
                                    const ConnectionTestOptions& options = {});

// "hh:mm:ss.zzz  OK    text (12 ms)", the form of the console and the dialog.
std::string FormatStep(const ConnectionStep& step);

// Whether text is a service description (WSDL) that declares the operation
// usws_fwbterminals_Run.
bool DeclaresRunOperation(const std::string& text);

}  // namespace tessar::portal
