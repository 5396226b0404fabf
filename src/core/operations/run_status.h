#pragma once
#include <chrono>
#include <string>

#include "core/app/exit_code.h"
#include "core/i18n/messages.h"
#include "core/run/queue_overview.h"

namespace tessar {

// The state of an installation for a monitoring system, with the exit codes
// its plugins use: 0 fine, 1 warning (a stale queue, a held file), 2 critical (the last
// run ended with an error or a refusal, or no run for twice
// the stale time), 3 unknown (no summary yet).
struct RunStatus {
  int code = ToInt(StatusCode::Unknown);
  // "OK", "WARNING", "CRITICAL", "UNKNOWN": the plugins' words, not translated.
  std::string word;
  // One line for people: program, word, details.
  std::string line;
  // The same as one JSON object, the last run's summary included.
  std::string json;
};

RunStatus EvaluateStatus(const QueueOverview& overview, const std::string& saveFolder,
                         std::chrono::system_clock::time_point now, const std::string& programName,
                         Messages& messages);

}  // namespace tessar
