#pragma once
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/run/queue_sender.h"
#include "core/run/run_log.h"
#include "core/run/run_progress.h"
#include "core/run/run_settings.h"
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
// they hold (dots included), sorted ignoring letter case; folders left out.
std::vector<std::string> ListQueueFiles(const std::string& folder);

// Sends every queue file, oldest first, moving each accepted one to the
// backup folder; stops at the first refusal. `outcome` is raised (by maximum)
// as files are accepted or refused. Raises Error on a failed move, a foreign
// name in the queue, or a failed call. Stops quietly, before the next file,
// when stop is set (also when the program has been asked to terminate).
// progress hears of each file before it is sent and of the end.
void DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList);
void DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList, const StopToken& stop,
                  const ProgressFunction& progress);

}  // namespace tessar
