#pragma once
#include <chrono>

#include "core/queue/last_run.h"

namespace tessar::testing {

// A summary with every field set, the first error full of characters that
// JSON must escape.
inline LastRunSummary SampleLastRun() {
  using std::chrono::seconds;
  using Clock = std::chrono::system_clock;
  LastRunSummary s;
  s.program = "TESSAR";
  s.version = "01.03.00";
  s.start = Clock::time_point(seconds(1765458309));
  s.end = Clock::time_point(seconds(1765458312));
  s.outcome = LastRunSummary::Outcome::Failed;
  s.exitCode = 2;
  s.filesSent = 3;
  s.filesRefused = 1;
  s.bytesSent = 123456789012;
  s.filesQueued = 2;
  s.oldestQueuedSeconds = 7200;
  s.firstError = "portale \"giù\"\\ non raggiungibile:\r\n\tdettaglio\x01";
  s.refusedFile = "20251211140509357!00001!TESSAR";
  return s;
}

}  // namespace tessar::testing
