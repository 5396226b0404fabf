#pragma once
#include <optional>
#include <string>

#include "core/i18n/messages.h"
#include "core/util/run_progress.h"

namespace tessar {

// The run's progress in one line, the same for every front: a terminal's
// line that rewrites itself, the window's progress bar. Bytes of the
// transactions file segmented; the queue file about to be sent, n of N,
// named; at the end of the delivery, the files sent.
std::string ProgressText(const RunProgress& progress, Messages& messages);

// A progress bar's fill (0 to 1000) and its line.
struct ProgressBarState {
  int permille = 0;
  std::string text;
};
// The bar while the run works: how much of the phase is done.
ProgressBarState ProgressBarOf(const RunProgress& progress, Messages& messages);
// The bar once the run has ended, from the run's own account of how far it
// came (TransmissionRun::EndProgress): a run that did nothing shows an empty
// bar that says so, never the last report of a phase it left half done.
ProgressBarState EndOfRunBar(const std::optional<RunProgress>& end, Messages& messages);

}  // namespace tessar
