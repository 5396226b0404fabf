/*
 * Turns a queue overview and a list of delivered files into the texts of the "Coda" tab. It also
 * decides which of the tab's buttons are enabled, the confirmation questions and the action names.
 * MakeQueueTabView formats every size and age through FormatSize and FormatAge and looks up each
 * label in the message tables. ListRecentBackups reads the backup folder from disk, and
 * QueueSaveFolder gives the folder that the queue and backups are read from. Nothing here changes
 * the queue.
 */
#include "core/forms/queue_tab_view.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_gui_tools.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {

using namespace gui_tools_messages;

// Looks up a message and substitutes the arguments into its placeholders.
std::string Msg(Messages& m, const MessageRecord& record, const std::vector<std::string>& args = {}) {
  return text::Formatta(Messaggio(m, record), args);
}

// Failed, and any value not listed, gets the refused-or-error text.
std::string OutcomeText(LastRunSummary::Outcome outcome, Messages& m) {
  switch (outcome) {
    case LastRunSummary::Outcome::NothingSent:
      return Messaggio(m, operazioni::kOutcomeNothingSent);
    case LastRunSummary::Outcome::Accepted:
      return Messaggio(m, operazioni::kOutcomeAccepted);
    case LastRunSummary::Outcome::Failed:
      break;
  }
  return Messaggio(m, operazioni::kOutcomeRefusedOrError);
}

}  // namespace

std::string FormatAge(std::chrono::seconds age, Messages& m) {
  // Negative ages count as 0, and seconds are cut to whole minutes. For example, 93784 s is 1563
  // min, which is 26 h and so 1 day and 2 h.
  const auto minutes = std::max<std::int64_t>(0, age.count() / 60);
  const auto hours = minutes / 60;
  if (hours >= 24) return Msg(m, kAgeDays, {std::to_string(hours / 24), std::to_string(hours % 24)});
  if (hours > 0) return Msg(m, kAgeHours, {std::to_string(hours), std::to_string(minutes % 60)});
  return Msg(m, kAgeMinutes, {std::to_string(minutes)});
}

std::string FormatSize(std::int64_t bytes, Messages& m) {
  constexpr std::int64_t kKilo = 1024;
  // Below 1024 the size is given in bytes, with negatives shown as 0. Below 10 MiB it is given in
  // KB rounded up, so 1025 gives 2. Beyond that it is in MB rounded up, so 10485761 gives 11.
  if (bytes < kKilo) return Msg(m, kSizeBytes, {std::to_string(std::max<std::int64_t>(0, bytes))});
  if (bytes < 10 * kKilo * kKilo)
    return Msg(m, kSizeKilobytes, {std::to_string((bytes + kKilo - 1) / kKilo)});
  return Msg(m, kSizeMegabytes, {std::to_string((bytes + kKilo * kKilo - 1) / (kKilo * kKilo))});
}

std::vector<BackupFile> ListRecentBackups(const std::string& backupFolder, std::size_t limit) {
  // Ensures a trailing separator, so folder + name forms each file's path.
  const std::string folder = WithSeparator(backupFolder);
  std::vector<std::string> names;
  // The unique_ptr calls closedir on every exit. A folder that cannot be opened leaves the list
  // empty. Skipping names that begin with '.' also skips "." and "..".
  if (const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir); dir) {
    while (const dirent* e = ::readdir(dir.get()))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  // "YYYYMMDD-HHMMSSmmm-…": the greatest name is the latest delivery.
  std::sort(names.begin(), names.end(), std::greater<>());
  std::vector<BackupFile> files;
  for (const std::string& name : names) {
    // limit counts files kept, not names examined, so skipped entries do not use up places in the
    // list.
    if (files.size() >= limit) break;
    struct stat st {};
    // lstat reports a symbolic link as a link, so links fail S_ISREG and are skipped, as are
    // entries gone since readdir.
    if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({name, static_cast<std::int64_t>(st.st_size)});
  }
  return files;
}

QueueTabView MakeQueueTabView(const QueueOverview& o, Messages& m, const std::vector<BackupFile>& backups) {
  QueueTabView v;
  v.columns = {Messaggio(m, kColumnFile), Messaggio(m, kColumnSize), Messaggio(m, kColumnLines),
               Messaggio(m, kColumnAge), Messaggio(m, azioni_coda::kListState)};
  // Only queued files add to the total, so held files do not count in the summary's size.
  std::int64_t total = 0;
  const std::string queued = Messaggio(m, azioni_coda::kStateQueued);
  const std::string held = Messaggio(m, azioni_coda::kStateHeld);
  for (const QueuedFile& f : o.files) {
    v.rows.push_back(
        {f.name, FormatSize(f.size, m), std::to_string(f.lines), FormatAge(f.age, m), queued, false});
    total += f.size;
  }
  for (const QueuedFile& f : o.held)
    v.rows.push_back(
        {f.name, FormatSize(f.size, m), std::to_string(f.lines), FormatAge(f.age, m), held, true});
  v.backupColumns = {Messaggio(m, kColumnFile), Messaggio(m, kColumnSize)};
  // Each backup row shows the name and the formatted size.
  for (const BackupFile& b : backups) v.backupRows.push_back({b.name, FormatSize(b.size, m)});
  // The summary quotes the MaxBackupRows limit, not the number of rows listed.
  v.backupSummary = backups.empty() ? Messaggio(m, azioni_coda::kTabNoBackups)
                                    : Msg(m, azioni_coda::kTabBackups, {std::to_string(MaxBackupRows)});
  // Once held (or sent, or gone) the file no longer stops anything.
  if (o.lastRun && !o.lastRun->refusedFile.empty() &&
      std::any_of(o.files.begin(), o.files.end(),
                  [&](const QueuedFile& f) { return f.name == o.lastRun->refusedFile; }))
    v.refusalHint = Msg(m, azioni_coda::kTabRefusal, {o.lastRun->refusedFile});
  // The summary gives the number of queued files and their total size; held files are left out.
  v.summary = o.files.empty() ? Messaggio(m, kQueueEmpty)
                              : Msg(m, kQueueSummary, {std::to_string(o.files.size()), FormatSize(total, m)});
  // The warning is empty when StaleQueueWarning returns nothing.
  if (o.stale) v.staleWarning = StaleQueueWarning(o.files, o.staleHours, m).value_or("");
  v.hasLastRun = o.lastRun.has_value();
  if (!o.lastRun) {
    v.lastRunTime = Messaggio(m, kNoLastRun);
    return v;
  }
  const LastRunSummary& r = *o.lastRun;
  // The end time of the last run is shown in local time.
  v.lastRunTime = FormatLocalTime(r.end, "%Y-%m-%d %H:%M:%S");
  v.lastRunOutcome = Msg(m, kLastRunOutcome,
                         {OutcomeText(r.outcome, m), std::to_string(r.exitCode), std::to_string(r.filesSent),
                          FormatSize(r.bytesSent, m), std::to_string(r.filesRefused)});
  // With no first error, a "no error" text fills the field.
  v.lastRunError = r.firstError.empty() ? Messaggio(m, kNoError) : r.firstError;
  return v;
}

QueueTabButtons QueueTabButtonsFor(const QueueTabView& view, std::optional<std::size_t> queueRow,
                                   std::optional<std::size_t> backupRow, bool actionsAllowed) {
  QueueTabButtons b;
  // When actions are not allowed, every button stays off, whatever is selected.
  if (!actionsAllowed) return b;
  // A row index past the end counts as no selection.
  if (queueRow && *queueRow < view.rows.size()) {
    const bool held = view.rows[*queueRow].held;
    b.hold = !held;
    b.release = held;
    b.show = true;
  }
  b.resend = backupRow && *backupRow < view.backupRows.size();
  return b;
}

// Resend, and any value not listed, gives "resend".
const char* QueueTabActionName(QueueTabAction action) {
  switch (action) {
    case QueueTabAction::Hold:
      return "hold";
    case QueueTabAction::Release:
      return "release";
    case QueueTabAction::Resend:
      break;
  }
  return "resend";
}

std::string QueueTabConfirmation(QueueTabAction action, const std::string& name, Messages& m) {
  switch (action) {
    case QueueTabAction::Hold:
      return Msg(m, azioni_coda::kConfirmHold, {name});
    case QueueTabAction::Release:
      return Msg(m, azioni_coda::kConfirmRelease, {name});
    case QueueTabAction::Resend:
      break;
  }
  return Msg(m, azioni_coda::kConfirmResend, {name});
}

std::string QueueSaveFolder(const MainFormModel& model, const std::string& defaultDataFolder) {
  // A blank or all-space field falls back to the default folder. The path is expanded first, then
  // given its trailing separator.
  std::string folder = text::Trim(model.edPathSalva.text);
  if (folder.empty()) folder = defaultDataFolder;
  return WithSeparator(ExpandPath(folder));
}

}  // namespace tessar
