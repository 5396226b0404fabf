#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/queue/last_run.h"

namespace tessar {

class IniFile;

// Hours after which a waiting queue file is worth a warning; 0 switches the
// warning off.
inline constexpr std::int32_t DefaultStaleQueueHours = 24;
// "stale-queue-hours" of section "system"; a negative value counts as 0.
std::int32_t StaleQueueHours(const IniFile& config);

struct QueuedFile {
  std::string name;
  std::int64_t size = 0;
  std::int64_t lines = 0;
  // Since the file was last written.
  std::chrono::seconds age{0};
};

// The queue files in the order delivery takes them (oldest first), with
// their size, number of lines (read only when countLines) and age. A
// missing folder is an empty queue.
std::vector<QueuedFile> ListQueueOverview(const std::string& queueFolder,
                                          std::chrono::system_clock::time_point now, bool countLines = true);

// The largest age, none for an empty queue.
std::optional<std::chrono::seconds> OldestAge(const std::vector<QueuedFile>& files);
bool IsStale(const std::vector<QueuedFile>& files, std::int32_t staleHours);

// The run log's warning about the oldest file when the queue is stale.
std::optional<std::string> StaleQueueWarning(const std::vector<QueuedFile>& files, std::int32_t staleHours,
                                             Messages& messages);

// The run log's warning lines, one per file the operator holds in
// holdFolder, oldest name first; none when the folder is missing or empty.
std::vector<std::string> HeldFileWarnings(const std::string& holdFolder, Messages& messages);

// Everything a queue view shows: the files, the held files, the last run's
// summary, whether the queue is stale.
struct QueueOverview {
  std::vector<QueuedFile> files;
  // In the save folder's "hold", set aside by the operator: never sent
  // until released, and no part of the stale-queue warning.
  std::vector<QueuedFile> held;
  std::optional<LastRunSummary> lastRun;
  // Whether the summary was missing, read or damaged, and why it was damaged.
  LastRunRead::State lastRunState = LastRunRead::State::Missing;
  std::string lastRunPath;
  std::string lastRunProblem;
  std::int32_t staleHours = DefaultStaleQueueHours;
  bool stale = false;
};
QueueOverview ReadQueueOverview(const std::string& saveFolder, std::int32_t staleHours,
                                std::chrono::system_clock::time_point now);

}  // namespace tessar
