#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/queue/queue_delivery.h"
#include "core/queue/queue_sender.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"
#include "core/util/run_progress.h"
#include "core/util/stop_token.h"

namespace tessar {

// Creates the portal client for the run's settings (its transport).
using SenderFactory = std::function<std::unique_ptr<QueueSender>(const RunSettings&)>;

// The queue part of a run, on any thread: the transactions file cut into
// queue files, then every queue file delivered. conversion is null when the
// lines go unconverted. outcome is raised (by maximum) as files are accepted
// or refused, also when an error follows; queueList gets the names listed.
// Raises what segmentation and delivery raise, and RunStopped when a stop cut
// a step short; a stop between steps ends it quietly and returns true.
// hooks reach the delivery.
bool RunQueue(const RunSettings& settings, const ConversionSettings* conversion,
              const std::string& programName, const SenderFactory& makeSender, RunLog& log,
              Messages& messages, const StopToken& stop, const ProgressFunction& progress, int& outcome,
              std::vector<std::string>& queueList, const DeliveryHooks& hooks = {});

}  // namespace tessar
