#pragma once
#include <chrono>
#include <string>

#include "core/app/exit_code.h"
#include "core/i18n/messages.h"
#include "core/queue/queue_overview.h"

namespace tessar {

// Version of the object "/status /json" prints; raised when a field changes
// meaning or goes away (adding one keeps it).
inline constexpr int StatusJsonSchema = 1;

// The state of an installation for a monitoring system, with the exit codes
// its plugins use: 0 fine, 1 warning (a stale queue, a held file), 2
// critical (the last run ended with an error or a refusal, its summary is
// damaged, or no run for twice the stale time), 3 unknown (no summary yet,
// or the configuration cannot be read).
struct RunStatus {
  int code = ToInt(StatusCode::Unknown);
  // "OK", "WARNING", "CRITICAL", "UNKNOWN": the plugins' words, not translated.
  std::string word;
  // One line for people: program, word, details; never a line break or a "|".
  std::string line;
  // The monitoring plugins' performance data: 'label'=value[UOM];[warn];[crit];[min];[max]
  // separated by blanks.
  std::string perfdata;
  // The same as one JSON object, the last run's summary included.
  std::string json;
  // The same in Prometheus' text exposition format, metric names "tessar_".
  std::string prometheus;

  // What a monitoring plugin prints: line " | " perfdata.
  std::string PluginLine() const { return line + " | " + perfdata; }
};

RunStatus EvaluateStatus(const QueueOverview& overview, const std::string& saveFolder,
                         const std::string& configurationFile, std::chrono::system_clock::time_point now,
                         const std::string& programName, Messages& messages);

// When the configuration cannot be read, nothing else can be: unknown, with
// the reason. configurationFile may be empty when not even its name is known.
RunStatus StatusWithoutConfiguration(const std::string& configurationFile, const std::string& reason,
                                     const std::string& programName);

}  // namespace tessar
