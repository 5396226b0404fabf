#include "core/forms/queue_tab_view.h"

#include <ctime>

#include "core/i18n/message_table_gui_tools.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {

using namespace gui_tools_messages;

std::string Msg(Messages& m, const MessageRecord& record, const std::vector<std::string>& args = {}) {
  return text::Formatta(Messaggio(m, record), args);
}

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
  const auto minutes = std::max<std::int64_t>(0, age.count() / 60);
  const auto hours = minutes / 60;
  if (hours >= 24) return Msg(m, kAgeDays, {std::to_string(hours / 24), std::to_string(hours % 24)});
  if (hours > 0) return Msg(m, kAgeHours, {std::to_string(hours), std::to_string(minutes % 60)});
  return Msg(m, kAgeMinutes, {std::to_string(minutes)});
}

std::string FormatSize(std::int64_t bytes, Messages& m) {
  constexpr std::int64_t kKilo = 1024;
  if (bytes < kKilo) return Msg(m, kSizeBytes, {std::to_string(std::max<std::int64_t>(0, bytes))});
  if (bytes < 10 * kKilo * kKilo)
    return Msg(m, kSizeKilobytes, {std::to_string((bytes + kKilo - 1) / kKilo)});
  return Msg(m, kSizeMegabytes, {std::to_string((bytes + kKilo * kKilo - 1) / (kKilo * kKilo))});
}

QueueTabView MakeQueueTabView(const QueueOverview& o, Messages& m) {
  QueueTabView v;
  v.columns = {Messaggio(m, kColumnFile), Messaggio(m, kColumnSize), Messaggio(m, kColumnLines),
               Messaggio(m, kColumnAge)};
  std::int64_t total = 0;
  for (const QueuedFile& f : o.files) {
    v.rows.push_back({f.name, FormatSize(f.size, m), std::to_string(f.lines), FormatAge(f.age, m)});
    total += f.size;
  }
  v.summary = o.files.empty() ? Messaggio(m, kQueueEmpty)
                              : Msg(m, kQueueSummary, {std::to_string(o.files.size()), FormatSize(total, m)});
  if (o.stale) v.staleWarning = StaleQueueWarning(o.files, o.staleHours, m).value_or("");
  v.hasLastRun = o.lastRun.has_value();
  if (!o.lastRun) {
    v.lastRunTime = Messaggio(m, kNoLastRun);
    return v;
  }
  const LastRunSummary& r = *o.lastRun;
  v.lastRunTime = FormatLocalTime(r.end, "%Y-%m-%d %H:%M:%S");
  v.lastRunOutcome = Msg(m, kLastRunOutcome,
                         {OutcomeText(r.outcome, m), std::to_string(r.exitCode), std::to_string(r.filesSent),
                          FormatSize(r.bytesSent, m), std::to_string(r.filesRefused)});
  v.lastRunError = r.firstError.empty() ? Messaggio(m, kNoError) : r.firstError;
  return v;
}

std::string QueueSaveFolder(const MainFormModel& model, const std::string& defaultDataFolder) {
  std::string folder = text::Trim(model.edPathSalva.text);
  if (folder.empty()) folder = defaultDataFolder;
  return WithSeparator(ExpandPath(folder));
}

}  // namespace tessar
