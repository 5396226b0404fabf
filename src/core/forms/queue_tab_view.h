#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/queue/queue_overview.h"
#include "core/run/main_form_model.h"

namespace tessar {

// The texts of the "Coda" tab for one reading of the queue and of the last
// run's summary; a window only puts them into its widgets.
struct QueueTabView {
  struct Row {
    std::string name, size, lines, age, state;
    bool held = false;
  };
  struct BackupRow {
    std::string name, size;
  };
  std::vector<std::string> columns;  // file, size, lines, age, state
  // The queued files in delivery order, then the held ones by name.
  std::vector<Row> rows;
  std::string summary;
  // The delivered files, most recent first, at most MaxBackupRows.
  std::vector<std::string> backupColumns;  // file, size
  std::vector<BackupRow> backupRows;
  std::string backupSummary;
  // When the last run stopped on a refused file that is still queued: which
  // one, and that setting it aside lets the rest through; else empty.
  std::string refusalHint;
  // The run log's warning when the oldest file waits too long; else empty.
  std::string staleWarning;
  bool hasLastRun = false;
  // Without a last run: lastRunTime tells so and the other two are empty.
  std::string lastRunTime, lastRunOutcome, lastRunError;
};

// As many delivered files as the tab lists: the backup folder keeps every
// file ever sent.
inline constexpr std::size_t MaxBackupRows = 50;

// A file in the backup folder, as the tab lists it.
struct BackupFile {
  std::string name;
  std::int64_t size = 0;
};
// The regular files of backupFolder (no link, no hidden working copy), most
// recent first (their names begin with the moment of delivery), at most
// limit. A missing folder has none.
std::vector<BackupFile> ListRecentBackups(const std::string& backupFolder, std::size_t limit = MaxBackupRows);

QueueTabView MakeQueueTabView(const QueueOverview& overview, Messages& messages,
                              const std::vector<BackupFile>& backups = {});

// What the tab's buttons may do for the selected rows (none: nullopt).
// Nothing while actionsAllowed is false (a run under way, unattended).
struct QueueTabButtons {
  bool hold = false;     // a queued file
  bool release = false;  // a held file
  bool show = false;     // any file of the queue list
  bool resend = false;   // a delivered file
};
QueueTabButtons QueueTabButtonsFor(const QueueTabView& view, std::optional<std::size_t> queueRow,
                                   std::optional<std::size_t> backupRow, bool actionsAllowed);

enum class QueueTabAction { Hold, Release, Resend };
// The action's name in queue-actions.log: "hold", "release", "resend".
const char* QueueTabActionName(QueueTabAction action);
// The question asked before the action, naming the file.
std::string QueueTabConfirmation(QueueTabAction action, const std::string& name, Messages& messages);

// "2 g 3 h", "5 h 10 min", "12 min": as long as a file may wait, to the minute.
std::string FormatAge(std::chrono::seconds age, Messages& messages);
// "812 byte", "13 KB", "4 MB", rounded up so that a file is never shown as 0 KB.
std::string FormatSize(std::int64_t bytes, Messages& messages);

// The save folder a run of these settings uses (the typed one, else the
// default data folder), expanded and ending with "/".
std::string QueueSaveFolder(const MainFormModel& model, const std::string& defaultDataFolder);

}  // namespace tessar
