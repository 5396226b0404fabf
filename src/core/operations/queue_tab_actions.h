#pragma once
#include <chrono>
#include <string>

#include "core/forms/main_session.h"
#include "core/forms/queue_tab_view.h"
#include "core/i18n/messages.h"
#include "core/operations/queue_actions.h"
#include "core/run/main_form_model.h"

namespace tessar {

// The queue actions of the window's "Coda" tab. The window holds the
// single-instance lock for as long as it is open and starts no run meanwhile
// (its buttons are off during one), so these take no lock of their own.

// The folders of the save folder as typed in the window (else the default
// data folder), with the transactions file as typed.
QueueFolders QueueFoldersOfWindow(const MainSession& session, const MainFormModel& typed);

struct QueueTabActionOutcome {
  QueueActionResult result;
  // Why queue-actions.log did not get its line; empty when it did.
  std::string logProblem;
};

// Holds, releases or resends name, then appends the attempt to
// queue-actions.log under the current account, as the command line does.
QueueTabActionOutcome RunQueueTabAction(
    const QueueFolders& folders, QueueTabAction action, const std::string& name,
    const std::string& programName, Messages& messages,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tessar
