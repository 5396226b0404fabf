/*
 * Cuts the transactions file into queue files, then, unless a stop was requested meanwhile, makes
 * a sender for the settings and delivers the queue through it, raising outcome and listing the
 * queue files.
 */
#include "core/queue/run_queue.h"

#include "core/queue/segmentation.h"

namespace tessar {

bool RunQueue(const RunSettings& settings, const ConversionSettings* conversion,
              const std::string& programName, const SenderFactory& makeSender, RunLog& log,
              Messages& messages, const StopToken& stop, const ProgressFunction& progress, int& outcome,
              std::vector<std::string>& queueList, const DeliveryHooks& deliveryHooks) {
  SegmentationHooks hooks;
  hooks.stop = &stop;
  hooks.progress = progress;
  SegmentInputFile(settings, conversion, programName, log, messages, hooks);
  if (stop.StopRequested()) return true;
  auto sender = makeSender(settings);
  // The sender watches the same stop token as segmentation and delivery.
  sender->SetStopToken(&stop);
  return DeliverQueue(settings, *sender, log, messages, outcome, queueList, stop, progress, deliveryHooks);
}

}  // namespace tessar
