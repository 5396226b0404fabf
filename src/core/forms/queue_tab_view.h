#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/forms/main_form_model.h"
#include "core/i18n/messages.h"
#include "core/run/queue_overview.h"

namespace tessar {

// The texts of the "Coda" tab for one reading of the queue and of the last
// run's summary; a window only puts them into its widgets.
struct QueueTabView {
  struct Row {
    std::string name, size, lines, age;
  };
  std::vector<std::string> columns;  // file, size, lines, age
  std::vector<Row> rows;             // oldest first
  std::string summary;
  // The run log's warning when the oldest file waits too long; else empty.
  std::string staleWarning;
  bool hasLastRun = false;
  // Without a last run: lastRunTime tells so and the other two are empty.
  std::string lastRunTime, lastRunOutcome, lastRunError;
};

QueueTabView MakeQueueTabView(const QueueOverview& overview, Messages& messages);

// "2 g 3 h", "5 h 10 min", "12 min": as long as a file may wait, to the minute.
std::string FormatAge(std::chrono::seconds age, Messages& messages);
// "812 byte", "13 KB", "4 MB", rounded up so that a file is never shown as 0 KB.
std::string FormatSize(std::int64_t bytes, Messages& messages);

// The save folder a run of these settings uses (the typed one, else the
// default data folder), expanded and ending with "/".
std::string QueueSaveFolder(const MainFormModel& model, const std::string& defaultDataFolder);

}  // namespace tessar
