#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/queue/queue_sender.h"

namespace tessar {

inline constexpr const char* LastRunFile = "lastrun.json";

class IniFile;

// What a run leaves for a supervisor in the save folder: enough to tell
// whether last night's run worked without reading its log. Never a secret.
// An unattended run writes it whatever happened, so that a supervisor sees
// at once a run with invalid settings, or a start that gave up before its
// run (outcome failed, exit code 4, the reason as the first error).
struct LastRunSummary {
  enum class Outcome { NothingSent, Accepted, Failed };

  std::string program;
  std::string version;
  std::chrono::system_clock::time_point start{};
  std::chrono::system_clock::time_point end{};
  Outcome outcome = Outcome::NothingSent;
  int exitCode = 0;
  std::int64_t filesSent = 0;
  std::int64_t filesRefused = 0;
  std::int64_t bytesSent = 0;
  std::int64_t bytesRefused = 0;
  std::int64_t filesQueued = 0;
  // Age of the oldest file still queued at the end; none when the queue is empty.
  std::optional<std::int64_t> oldestQueuedSeconds;
  std::string firstError;
  // The queue file the portal refused, by name, where the delivery stopped;
  // empty when none was.
  std::string refusedFile;
};

// "nothing-sent", "accepted", "failed".
const char* OutcomeName(LastRunSummary::Outcome outcome);

// One JSON object, keys in a fixed order, times as local ISO 8601 with their
// offset and as seconds since the epoch.
std::string LastRunJson(const LastRunSummary& summary);
// Reads what LastRunJson wrote; nullopt for anything else.
std::optional<LastRunSummary> ParseLastRunJson(const std::string& json);

// Written atomically: a supervisor reading it meanwhile sees the old summary
// or the new one. Raises Error when it cannot be written.
void WriteLastRun(const std::string& saveFolder, const LastRunSummary& summary);
// nullopt when there is none or it cannot be read.
std::optional<LastRunSummary> ReadLastRun(const std::string& saveFolder);

// The summary file as a supervisor finds it: missing (no run yet), read, or
// there but damaged (cannot be read or parsed), which is not the same thing.
struct LastRunRead {
  enum class State { Missing, Read, Damaged };
  State state = State::Missing;
  std::optional<LastRunSummary> summary;
  std::string path;
  // Why a damaged file could not be read; empty when it was read but is no summary.
  std::string problem;
};
LastRunRead ReadLastRunFile(const std::string& saveFolder);

// The save folder a configuration names ("backup_path" of [parameters],
// trimmed; empty or missing: the default data folder), expanded, with "/".
std::string SaveFolderOf(const IniFile& config, const std::string& defaultDataFolder);

// The summary of an unattended start that stopped before its run: outcome
// failed, the exit code, the reason as the first error, the queue as it is.
// Written only into an existing save folder; false when nothing was written.
// Never raises: the start-up is already giving up.
bool WriteStoppedSummary(const std::string& saveFolder, const std::string& program,
                         const std::string& version, const std::string& reason, int exitCode);

// Files and bytes a delivery got through, counted around the portal client.
struct DeliveryCounts {
  std::int64_t sent = 0;
  std::int64_t refused = 0;
  std::int64_t bytesSent = 0;
  std::int64_t bytesRefused = 0;
  // The name of the last file refused.
  std::string refusedFile;
};

class CountingSender : public QueueSender {
 public:
  CountingSender(std::unique_ptr<QueueSender> inner, DeliveryCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}
  bool SendQueueFile(const std::string& fullPath, const std::string& sendName) override;
  void SetStopToken(const StopToken* stop) override { inner_->SetStopToken(stop); }

 private:
  std::unique_ptr<QueueSender> inner_;
  DeliveryCounts& counts_;
};

}  // namespace tessar
