/*
 * Turns the queue overview and the last-run summary into a monitoring answer in four forms at
 * once: a status word with a one-line summary, plugin performance data, a JSON document and
 * Prometheus text exposition. EvaluateStatus and StatusWithoutConfiguration each fill a Facts
 * record with the code, the summary line and the numbers behind them. Compose then renders every
 * form from that one record, so the forms always report the same code. Codes index kWords directly
 * and stay within 0..3.
 */
#include "core/operations/run_status.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/app/exit_code.h"
#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/util/joined_text.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {

using namespace operazioni;
using Seconds = std::chrono::seconds;

// Indexed by the code: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.
constexpr const char* kWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
constexpr int kUnknown = ToInt(StatusCode::Unknown);

std::string Msg(Messages& m, const MessageRecord& record, const std::vector<std::string>& args = {}) {
  return text::Formatta(Messaggio(m, record), args);
}

std::string JsonTextOrNull(const std::string& s) {
  // An empty text becomes JSON null rather than "".
  return s.empty() ? "null" : text::JsonQuote(s);
}

std::string OutcomeText(const LastRunSummary& s, Messages& m) {
  switch (s.outcome) {
    case LastRunSummary::Outcome::NothingSent:
      return Msg(m, kOutcomeNothingSent);
    case LastRunSummary::Outcome::Accepted:
      return Msg(m, kOutcomeAccepted);
    case LastRunSummary::Outcome::Failed:
      return Msg(m, kOutcomeRefusedOrError);
  }
  // A value outside the three outcomes yields an empty text.
  return {};
}

// One line whatever the texts quote (an error may span lines): a plugin
// shows only the first, and a "|" would begin the performance data.
std::string PluginText(const std::string& s) {
  // No length limit is set. Each '|' then becomes '/', so "a|b" gives "a/b".
  std::string out = text::OneLineExcerpt(s, std::numeric_limits<std::size_t>::max());
  for (char& c : out)
    if (c == '|') c = '/';
  return out;
}

std::int64_t EpochSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<Seconds>(t.time_since_epoch()).count();
}

// 'label'=value[UOM];[warn];[crit];[min]; "U" when the value is not known.
std::string PerfItem(const char* label, std::optional<std::int64_t> value, const char* uom,
                     std::optional<std::int64_t> warn = std::nullopt,
                     std::optional<std::int64_t> crit = std::nullopt) {
  // For example, PerfItem("oldest", 120, "s", 86400) gives "oldest=120s;86400;;0", and a missing
  // value gives "oldest=U".
  std::string out = std::string(label) + "=";
  if (!value) return out + "U";
  out += std::to_string(*value) + uom + ";";
  if (warn) out += std::to_string(*warn);
  out += ";";
  if (crit) out += std::to_string(*crit);
  return out + ";0";
}

// The held file that waits longest; null when none is held.
const QueuedFile* OldestHeld(const QueueOverview& o) {
  // max_element keeps the first of equal ages; an empty held list gives end, and so nullptr.
  const auto oldest = std::max_element(
      o.held.begin(), o.held.end(), [](const QueuedFile& a, const QueuedFile& b) { return a.age < b.age; });
  return oldest == o.held.end() ? nullptr : &*oldest;
}

// The facts every form of the answer is made of.
struct Facts {
  // Starts as unknown, so a Facts left unset reports UNKNOWN.
  int code = kUnknown;
  std::string line;
  // Why the state could not be read; empty when it could.
  std::string reason;
  std::string configurationFile;
  bool configurationRead = false;
  std::string saveFolder;
  // Zero turns off both the stale-queue warning and the no-run check.
  std::int32_t staleHours = 0;
  // Not owned: it points at the overview given to EvaluateStatus, which must outlive Compose.
  const QueueOverview* overview = nullptr;
  // Age of the oldest queued file, as OldestAge gives it.
  std::optional<Seconds> oldest;
  // Time since the last run ended; set only when a summary was read.
  std::optional<Seconds> sinceRun;
};

const char* StateName(LastRunRead::State state) {
  switch (state) {
    case LastRunRead::State::Missing:
      return "missing";
    case LastRunRead::State::Read:
      return "read";
    case LastRunRead::State::Damaged:
      return "damaged";
  }
  // A state outside the three is reported as damaged.
  return "damaged";
}

std::string Perfdata(const Facts& f) {
  const LastRunSummary* r = f.overview && f.overview->lastRun ? &*f.overview->lastRun : nullptr;
  std::optional<std::int64_t> staleSeconds, silentSeconds;
  if (f.staleHours > 0) {
    // The warn threshold applies to the oldest queued file, and the crit threshold to the last run
    // at twice that. With staleHours 24 this gives 86400 s and 172800 s.
    staleSeconds = std::int64_t{f.staleHours} * 3600;
    silentSeconds = 2 * *staleSeconds;
  }
  // Reads one counter of the summary through a pointer to member; the result is U when no summary
  // was read.
  const auto ofRun = [r](std::int64_t LastRunSummary::*field) {
    return r ? std::optional<std::int64_t>(r->*field) : std::nullopt;
  };
  std::vector<std::string> items;
  items.push_back(PerfItem(
      "queued", f.overview ? std::optional<std::int64_t>(f.overview->files.size()) : std::nullopt, ""));
  // With an overview but an empty queue, oldest is 0 rather than U.
  items.push_back(PerfItem(
      "oldest", f.overview ? std::optional<std::int64_t>(f.oldest ? f.oldest->count() : 0) : std::nullopt,
      "s", staleSeconds));
  items.push_back(PerfItem("last_run",
                           f.sinceRun ? std::optional<std::int64_t>(f.sinceRun->count()) : std::nullopt, "s",
                           std::nullopt, silentSeconds));
  items.push_back(PerfItem("sent", ofRun(&LastRunSummary::filesSent), ""));
  items.push_back(PerfItem("refused", ofRun(&LastRunSummary::filesRefused), ""));
  items.push_back(PerfItem("sent_bytes", ofRun(&LastRunSummary::bytesSent), "B"));
  return UnisciElenco(items, " ");
}

std::string Json(const Facts& f) {
  const QueueOverview* o = f.overview;
  std::string json = "{\n";
  const auto add = [&json](const char* key, const std::string& value) {
    json += "  \"";
    json += key;
    json += "\": " + value + ",\n";
  };
  add("schema", std::to_string(StatusJsonSchema));
  add("status", text::JsonQuote(kWords[f.code]));
  add("exit_code", std::to_string(f.code));
  add("summary", text::JsonQuote(f.line));
  add("reason", JsonTextOrNull(f.reason));
  add("configuration_file", JsonTextOrNull(f.configurationFile));
  // Without a read configuration, the save folder and the threshold are null rather than defaults.
  add("save_folder", f.configurationRead ? text::JsonQuote(f.saveFolder) : "null");
  add("stale_queue_hours", f.configurationRead ? std::to_string(f.staleHours) : "null");
  add("queue", o ? "{\"files\": " + std::to_string(o->files.size()) + ", \"oldest_age_seconds\": " +
                       (f.oldest ? std::to_string(f.oldest->count()) : std::string("null")) +
                       ", \"stale\": " + (o->stale ? "true" : "false") + "}"
                 : "null");
  const QueuedFile* held = o ? OldestHeld(*o) : nullptr;
  add("held", o ? "{\"files\": " + std::to_string(o->held.size()) +
                      ", \"oldest\": " + (held ? text::JsonQuote(held->name) : std::string("null")) +
                      ", \"oldest_age_seconds\": " +
                      (held ? std::to_string(held->age.count()) : std::string("null")) + "}"
                : "null");
  add("last_run_state", o ? text::JsonQuote(StateName(o->lastRunState)) : "null");
  // LastRunJson gives its own multi-line object, which is indented here to sit under last_run.
  std::string last = o && o->lastRun ? LastRunJson(*o->lastRun) : "null";
  // Nested one level deeper.
  while (!last.empty() && last.back() == '\n') last.pop_back();
  // Trailing newlines are stripped first so that no indented blank line ends the object. Searching
  // again from at+1 steps past the two spaces just inserted.
  for (std::size_t at = last.find('\n'); at != std::string::npos; at = last.find('\n', at + 1))
    last.insert(at + 1, "  ");
  // last_run is the last key and takes no trailing comma, so it is written without add.
  json += "  \"last_run\": " + last + "\n}\n";
  return json;
}

// Prometheus' text exposition format: HELP and TYPE before each family.
class Exposition {
 public:
  // A family header followed by one sample without labels.
  void Gauge(const std::string& name, const char* help, std::int64_t value) {
    Family(name, help);
    text_ += name + " " + std::to_string(value) + "\n";
  }
  // Writes HELP and TYPE; every family here is a gauge.
  void Family(const std::string& name, const char* help) {
    text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " gauge\n";
  }
  // Labels come already formatted, quotes included.
  void Sample(const std::string& name, const std::string& labels, std::int64_t value) {
    text_ += name + "{" + labels + "} " + std::to_string(value) + "\n";
  }
  std::string Text() const { return text_; }

 private:
  std::string text_;
};

std::string Prometheus(const Facts& f) {
  Exposition e;
  e.Gauge("tessar_status", "State as tessar /status tells it: 0 OK, 1 warning, 2 critical, 3 unknown.",
          f.code);
  e.Gauge("tessar_configuration_readable", "Whether the configuration file could be read (1) or not (0).",
          f.configurationRead ? 1 : 0);
  const QueueOverview* o = f.overview;
  // Without an overview, only the status and configuration gauges are written.
  if (!o) return e.Text();
  const LastRunSummary* r = o->lastRun ? &*o->lastRun : nullptr;
  e.Gauge("tessar_last_run_file_readable",
          "Whether the last run's summary (lastrun.json) was there and could be read (1) or not (0).",
          r ? 1 : 0);
  if (r) {
    e.Gauge("tessar_last_run_start_timestamp_seconds", "Start of the last run, seconds since the epoch.",
            EpochSeconds(r->start));
    e.Gauge("tessar_last_run_end_timestamp_seconds", "End of the last run, seconds since the epoch.",
            EpochSeconds(r->end));
    e.Family("tessar_last_run_outcome", "Outcome of the last run: 1 for the one it had, 0 for the others.");
    // One sample per outcome: 1 for the last run's outcome and 0 for the others, so every outcome
    // series exists even at 0.
    for (const auto outcome : {LastRunSummary::Outcome::NothingSent, LastRunSummary::Outcome::Accepted,
                               LastRunSummary::Outcome::Failed})
      e.Sample("tessar_last_run_outcome", std::string("outcome=\"") + OutcomeName(outcome) + "\"",
               r->outcome == outcome ? 1 : 0);
    e.Gauge("tessar_last_run_exit_code",
            "Exit code of the last run (4: a start that stopped before its run).", r->exitCode);
    e.Gauge("tessar_last_run_sent_files", "Files the last run sent.", r->filesSent);
    e.Gauge("tessar_last_run_refused_files", "Files the portal refused in the last run.", r->filesRefused);
    e.Gauge("tessar_last_run_sent_bytes", "Bytes of the files the last run sent.", r->bytesSent);
    e.Gauge("tessar_last_run_refused_bytes", "Bytes of the files the portal refused in the last run.",
            r->bytesRefused);
  }
  e.Gauge("tessar_queue_files", "Files waiting in the queue.", static_cast<std::int64_t>(o->files.size()));
  e.Gauge("tessar_queue_oldest_age_seconds",
          "Age of the oldest file waiting in the queue; 0 when it is empty.",
          f.oldest ? f.oldest->count() : 0);
  e.Gauge("tessar_queue_stale",
          "Whether the oldest queued file waits longer than stale-queue-hours (1) or not (0).",
          o->stale ? 1 : 0);
  e.Gauge("tessar_queue_stale_threshold_seconds", "stale-queue-hours in seconds; 0 when the warning is off.",
          std::int64_t{f.staleHours} * 3600);
  return e.Text();
}

RunStatus Compose(const Facts& f) {
  RunStatus st;
  st.code = f.code;
  st.word = kWords[f.code];
  st.line = f.line;
  st.perfdata = Perfdata(f);
  st.json = Json(f);
  st.prometheus = Prometheus(f);
  return st;
}

}  // namespace

RunStatus EvaluateStatus(const QueueOverview& o, const std::string& saveFolder,
                         const std::string& configurationFile, std::chrono::system_clock::time_point now,
                         const std::string& programName, Messages& messages) {
  Facts f;
  f.configurationFile = configurationFile;
  f.configurationRead = true;
  f.saveFolder = saveFolder;
  f.staleHours = o.staleHours;
  f.overview = &o;
  f.oldest = OldestAge(o.files);
  std::vector<std::string> details;
  const auto hoursOf = [](Seconds s) {
    return std::to_string(std::chrono::duration_cast<std::chrono::hours>(s).count());
  };

  if (o.lastRunState == LastRunRead::State::Damaged) {
    // A summary is never left half-written: one that cannot be read means
    // something else went wrong, unlike a fresh installation's missing one.
    f.code = ToInt(StatusCode::Critical);
    f.reason =
        Msg(messages, kSummaryUnreadable,
            {o.lastRunPath, o.lastRunProblem.empty() ? Msg(messages, kNotASummary) : o.lastRunProblem});
    details.push_back(f.reason);
  } else if (!o.lastRun) {
    f.code = ToInt(StatusCode::Unknown);
    details.push_back(Msg(messages, kNoRunSummary, {saveFolder}));
  } else {
    const LastRunSummary& r = *o.lastRun;
    details.push_back(Msg(
        messages, kLastRunLine,
        {FormatLocalTime(r.end, "%d/%m/%Y %H:%M:%S"), OutcomeText(r, messages), std::to_string(r.exitCode),
         std::to_string(r.filesSent), std::to_string(r.bytesSent), std::to_string(r.filesRefused)}));
    const bool failed = r.outcome == LastRunSummary::Outcome::Failed;
    // Clamped at 0, so a summary whose end lies after now gives no negative age.
    const auto sinceRun = std::max(Seconds(0), std::chrono::duration_cast<Seconds>(now - r.end));
    f.sinceRun = sinceRun;
    // Silent when the last run ended more than twice staleHours ago: with 24 hours, 49 hours since
    // the run is critical.
    const bool silent = o.staleHours > 0 && sinceRun > std::chrono::hours(2 * o.staleHours);
    if (silent) details.push_back(Msg(messages, kNoRunForHours, {hoursOf(sinceRun)}));
    if (o.stale) details.push_back(Msg(messages, kQueueStalled, {std::to_string(o.staleHours)}));
    if (!r.firstError.empty()) details.push_back(Msg(messages, kFirstError, {r.firstError}));
    // A failed or silent run is critical, otherwise a stale queue warns, otherwise OK. A damaged
    // summary was already critical and a missing one unknown.
    f.code = ToInt(failed || silent ? StatusCode::Critical : o.stale ? StatusCode::Warning : StatusCode::Ok);
  }
  // Held files wait for the operator: a warning, unless something worse applies.
  if (const QueuedFile* held = OldestHeld(o)) {
    details.push_back(Msg(messages, azioni_coda::kStatusHeld,
                          {std::to_string(o.held.size()), held->name, hoursOf(held->age)}));
    // Held files only raise OK; UNKNOWN and CRITICAL stay as they are.
    if (f.code == ToInt(StatusCode::Ok)) f.code = ToInt(StatusCode::Warning);
  }
  std::string queue = Msg(messages, kQueuedFiles, {std::to_string(o.files.size())});
  if (f.oldest) queue += ", " + Msg(messages, kOldestHours, {hoursOf(*f.oldest)});
  // Every branch above pushed one detail first, so begin()+1 is valid. The queue detail goes
  // second, right after the last-run line, the damage reason or the missing-summary note.
  details.insert(details.begin() + 1, queue);

  // For example: "NAME WARNING - first detail; queue detail; held detail".
  f.line = PluginText(programName + " " + kWords[f.code] + " - " + UnisciElenco(details, "; "));
  return Compose(f);
}

RunStatus StatusWithoutConfiguration(const std::string& configurationFile, const std::string& reason,
                                     const std::string& programName) {
  // There is no overview here, so the performance data is all U, the JSON queue fields are null,
  // and Prometheus gets only the status 3 and configuration 0 gauges.
  Facts f;
  f.code = kUnknown;
  f.reason = text::OneLineExcerpt(reason, std::numeric_limits<std::size_t>::max());
  f.configurationFile = configurationFile;
  f.line = PluginText(programName + " " + kWords[kUnknown] + " - " + reason);
  return Compose(f);
}

}  // namespace tessar
