#pragma once
#include <string>

#include "core/i18n/messages.h"
#include "core/queue/run_log.h"
#include "core/run/transmission_run.h"

namespace tessar {

// What a run would do, told in log: the settings' checks and echo, the
// lines the conversion would refuse, the queue files the transactions file
// would make, the queue as the delivery would take it and the first request
// exactly as it would leave, its password masked. It creates, moves, sends
// and stores nothing. run is wired as for a real run (its sender is never
// made). Returns 0 when a real run would go ahead, 2 when it would stop on
// an error.
int DryRun(TransmissionRun& run, RunLog& log, Messages& messages, const std::string& programName);

}  // namespace tessar
