/*
 * Runs one queue action from the window's queue tab and records it. RunQueueTabAction dispatches
 * to hold, release or resend and turns any exception into a refused result with the exception's
 * text. It then always appends the attempt to the action log, returning any log failure apart from
 * the action's own result.
 */
#include "core/operations/queue_tab_actions.h"

#include <unistd.h>

#include <exception>

#include "core/app/single_instance_guard.h"
#include "core/util/process.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

QueueFolders QueueFoldersOfWindow(const MainSession& session, const MainFormModel& typed) {
  return QueueFoldersOf(QueueSaveFolder(typed, session.DefaultDataFolderPath()), typed.edNomeFile.text);
}

QueueTabActionOutcome RunQueueTabAction(const QueueFolders& folders, QueueTabAction action,
                                        const std::string& name, const std::string& programName,
                                        Messages& messages, std::chrono::system_clock::time_point now) {
  QueueTabActionOutcome out;
  try {
    switch (action) {
      case QueueTabAction::Hold:
        out.result = HoldQueueFile(folders, name, messages);
        break;
      case QueueTabAction::Release:
        out.result = ReleaseHeldFile(folders, name, messages);
        break;
      case QueueTabAction::Resend:
        // Resend gets its own fresh timestamp from CompactTimestamp(false); now only stamps the
        // log line.
        out.result = ResendBackupFile(folders, name, programName, CompactTimestamp(false), messages);
        break;
    }
  } catch (const std::exception& e) {
    out.result = {};
    out.result.message = text::NormalizeCrLf(e.what());
  }
  std::string account, domain;
  // When the account name cannot be found, the numeric effective user id is logged instead.
  if (!GetCurrentUserAndDomain(account, domain)) account = std::to_string(::geteuid());
  out.logProblem =
      AppendQueueActionLog(folders, QueueTabActionName(action), name, out.result, account, now, messages);
  return out;
}

}  // namespace tessar
