#include "core/operations/run_status.h"

#include <ctime>

#include "core/i18n/message_table_operazioni.h"
#include "core/util/helpers.h"
#include "core/util/text.h"

namespace tessar {

namespace {

using namespace operazioni;

std::string Msg(Messages& m, const MessageRecord& record, const std::vector<std::string>& args = {}) {
  return text::Formatta(Messaggio(m, record), args);
}

std::string LocalTime(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
  return text;
}

std::string OutcomeText(const LastRunSummary& s, Messages& m) {
  switch (s.outcome) {
    case LastRunSummary::Outcome::NothingSent:
      return Msg(m, kEsito0);
    case LastRunSummary::Outcome::Accepted:
      return Msg(m, kEsito1);
    case LastRunSummary::Outcome::Failed:
      return Msg(m, kEsito2);
  }
  return {};
}

}  // namespace

RunStatus EvaluateStatus(const QueueOverview& o, const std::string& saveFolder,
                         std::chrono::system_clock::time_point now, const std::string& programName,
                         Messages& messages) {
  RunStatus st;
  std::vector<std::string> details;
  const auto oldest = OldestAge(o.files);
  const auto hoursOf = [](std::chrono::seconds s) {
    return std::to_string(std::chrono::duration_cast<std::chrono::hours>(s).count());
  };

  if (!o.lastRun) {
    st.code = 3;
    details.push_back(Msg(messages, kStato01, {saveFolder}));
  } else {
    const LastRunSummary& r = *o.lastRun;
    details.push_back(
        Msg(messages, kStato02,
            {LocalTime(r.end), OutcomeText(r, messages), std::to_string(r.exitCode),
             std::to_string(r.filesSent), std::to_string(r.bytesSent), std::to_string(r.filesRefused)}));
    const bool failed = r.outcome == LastRunSummary::Outcome::Failed;
    const auto sinceRun = std::chrono::duration_cast<std::chrono::seconds>(now - r.end);
    const bool silent = o.staleHours > 0 && sinceRun > std::chrono::hours(2 * o.staleHours);
    if (silent) details.push_back(Msg(messages, kStato06, {hoursOf(sinceRun)}));
    if (o.stale) details.push_back(Msg(messages, kStato07, {std::to_string(o.staleHours)}));
    if (!r.firstError.empty()) details.push_back(Msg(messages, kStato05, {r.firstError}));
    st.code = failed || silent ? 2 : o.stale ? 1 : 0;
  }
  std::string queue = Msg(messages, kStato03, {std::to_string(o.files.size())});
  if (oldest) queue += ", " + Msg(messages, kStato04, {hoursOf(*oldest)});
  details.insert(details.begin() + 1, queue);

  static constexpr const char* Words[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  st.word = Words[st.code];
  st.line = programName + " " + st.word + " - " + UnisciElenco(details, "; ");

  std::string json = "{\n";
  json += "  \"status\": " + text::JsonQuote(st.word) + ",\n";
  json += "  \"exit_code\": " + std::to_string(st.code) + ",\n";
  json += "  \"summary\": " + text::JsonQuote(st.line) + ",\n";
  json += "  \"save_folder\": " + text::JsonQuote(saveFolder) + ",\n";
  json += "  \"stale_queue_hours\": " + std::to_string(o.staleHours) + ",\n";
  json += "  \"queue\": {\"files\": " + std::to_string(o.files.size()) +
          ", \"oldest_age_seconds\": " + (oldest ? std::to_string(oldest->count()) : std::string("null")) +
          ", \"stale\": " + (o.stale ? "true" : "false") + "},\n";
  std::string last = o.lastRun ? LastRunJson(*o.lastRun) : "null";
  // Nested one level deeper.
  while (!last.empty() && last.back() == '\n') last.pop_back();
  for (std::size_t at = last.find('\n'); at != std::string::npos; at = last.find('\n', at + 1))
    last.insert(at + 1, "  ");
  json += "  \"last_run\": " + last + "\n}\n";
  st.json = json;
  return st;
}

}  // namespace tessar
