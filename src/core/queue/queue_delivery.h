#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/queue/queue_sender.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"
#include "core/util/file_writer.h"
#include "core/util/run_progress.h"
#include "core/util/stop_token.h"

namespace tessar {

// Name of a delivered file as the portal sees it: the program name, plus "+"
// and the segment number when it reads as an integer above 0.
std::string SendName(const std::vector<std::string>& parts);
// The name split at "!", empty parts dropped.
std::vector<std::string> QueueNameParts(const std::string& name);
// The user's list separator: ";" where the decimal separator is ",", else ",".
std::string ListSeparator();

// The names in folder that hold at least two QueueSeparator, whatever else
// they hold (dots included), sorted ignoring letter case; folders, pipes and
// other entries that are not files left out (a name that cannot be looked
// at, a broken link say, is kept: its turn tells why).
std::vector<std::string> ListQueueFiles(const std::string& folder);

// Named points of a delivery, for tests that stop the process there or
// change the files under it. Empty by default, costing nothing.
struct DeliveryHooks {
  enum class Step {
    Turn,      // a queue file's turn begins, nothing of it done yet
    Answered,  // the portal accepted it; the move to backup not begun
    Moved,     // it is in the backup folder, the move durable
  };
  std::function<void(Step, const std::string& name)> step;
  // Replaces write(2) for the copy a move between file systems makes, and
  // for the run's log files.
  WriteFunction write;
};

// Sends every queue file, oldest first, moving each accepted one to the
// backup folder; stops at the first refusal. `outcome` is raised (by maximum)
// as files are accepted or refused. Raises Error on a failed move, a foreign
// name in the queue, or a failed call. Stops quietly, before the next file,
// when stop is set (also when the program has been asked to terminate),
// and then returns true.
// progress hears of each file before it is sent and of the end.
//
// An entry with a queue name that is not a file (a folder, say) is skipped
// with a warning line, so it never holds the queue back. A queue file that
// cannot be read stops the delivery with an error naming it and the system's
// reason, keeping the order. A file accepted but not moved stays queued and
// is sent again by the next run: the portal may get it twice, never lose it.
void DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList);
bool DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList, const StopToken& stop,
                  const ProgressFunction& progress, const DeliveryHooks& hooks = {});

}  // namespace tessar
