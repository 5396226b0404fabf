#pragma once
#include <string>

#include "core/i18n/messages.h"
#include "core/run/run_progress.h"

namespace tessar {

// The run's progress in one line, the same for every front: a terminal's
// line that rewrites itself, the window's progress bar. Bytes of the
// transactions file segmented; the queue file about to be sent, n of N,
// named; at the end of the delivery, the files sent.
std::string ProgressText(const RunProgress& progress, Messages& messages);

}  // namespace tessar
