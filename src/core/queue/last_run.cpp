/*
 * Writes and reads the last-run summary, a flat JSON object kept in the save folder. LastRunJson
 * serialises a LastRunSummary under fixed keys, and ParseLastRunJson reads it back through
 * FlatReader, which accepts only one object of strings, integers and null. ReadLastRunFile tells a
 * missing file from a damaged one and one that was read. WriteStoppedSummary records a run that
 * stopped before sending, with the queue counted as a run counts it. CountingSender wraps another
 * QueueSender and adds each file's outcome and size to its counts.
 */
#include "core/queue/last_run.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <variant>

#include "core/queue/queue_overview.h"
#include "core/queue/run_settings.h"
#include "core/settings/ini_file.h"
#include "core/util/atomic_file.h"
#include "core/util/file_reader.h"
#include "core/util/folders.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {

using Clock = std::chrono::system_clock;

// Whole seconds since the clock's epoch; duration_cast drops the fraction toward zero.
std::int64_t EpochSeconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The flat object LastRunJson writes: strings, integers and null.
using Value = std::variant<std::monostate, std::string, std::int64_t>;

// Parses only the shape LastRunJson writes: nested objects, arrays, booleans or fractions make
// Read return nullopt.
class FlatReader {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit FlatReader(const std::string& s) : s_(s) {}

  // The whole input must be one object with only whitespace around it, so "{} x" fails. A key
  // given twice keeps its last value.
  std::optional<std::map<std::string, Value>> Read() {
    std::map<std::string, Value> out;
    Blank();
    if (!Take('{')) return std::nullopt;
    Blank();
    if (Take('}')) return out;
    for (;;) {
      Blank();
      auto key = String();
      Blank();
      if (!key || !Take(':')) return std::nullopt;
      Blank();
      auto value = Item();
      if (!value) return std::nullopt;
      out[*key] = *value;
      Blank();
      if (Take(',')) continue;
      if (Take('}')) break;
      return std::nullopt;
    }
    Blank();
    if (i_ != s_.size()) return std::nullopt;
    return out;
  }

 private:
  void Blank() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool Take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::optional<Value> Item() {
    // compare tolerates i_ near the end: a shorter remainder simply does not match.
    if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
      return Value{};
    }
    if (i_ < s_.size() && s_[i_] == '"') {
      auto s = String();
      if (!s) return std::nullopt;
      return Value{*s};
    }
    const std::size_t from = i_;
    if (Take('-')) {
    }
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    // At least one digit is needed, so an empty item or a lone "-" fails; leading zeros are
    // accepted.
    if (i_ == from || (i_ == from + 1 && s_[from] == '-')) return std::nullopt;
    try {
      // stoll throws for a value beyond int64, which becomes a failed read rather than a wrapped
      // number.
      return Value{static_cast<std::int64_t>(std::stoll(s_.substr(from, i_ - from)))};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      // An unescaped quote ends the string; running out of input first gives nullopt.
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (i_ + 4 > s_.size()) return std::nullopt;
          const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
          i_ += 4;
          // Only control characters are written this way.
          if (code >= 0x80) return std::nullopt;
          out += static_cast<char>(code);
          break;
        }
        default:
          out += e;
      }
    }
    return std::nullopt;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

// A value outside the three enumerators falls through to "failed".
const char* OutcomeName(LastRunSummary::Outcome outcome) {
  switch (outcome) {
    case LastRunSummary::Outcome::NothingSent:
      return "nothing-sent";
    case LastRunSummary::Outcome::Accepted:
      return "accepted";
    case LastRunSummary::Outcome::Failed:
      return "failed";
  }
  return "failed";
}

// Keys go out in a fixed order with a comma after all but the last; each time appears twice, as
// local ISO text for people and as epoch seconds for reading back.
std::string LastRunJson(const LastRunSummary& s) {
  std::string out = "{\n";
  const auto add = [&out](const char* key, const std::string& value, bool last = false) {
    out += "  \"";
    out += key;
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
  };
  add("program", text::JsonQuote(s.program));
  add("version", text::JsonQuote(s.version));
  add("start", text::JsonQuote(IsoLocalTime(s.start)));
  add("start_epoch", std::to_string(EpochSeconds(s.start)));
  add("end", text::JsonQuote(IsoLocalTime(s.end)));
  add("end_epoch", std::to_string(EpochSeconds(s.end)));
  add("outcome", text::JsonQuote(OutcomeName(s.outcome)));
  add("exit_code", std::to_string(s.exitCode));
  add("files_sent", std::to_string(s.filesSent));
  add("files_refused", std::to_string(s.filesRefused));
  add("bytes_sent", std::to_string(s.bytesSent));
  add("bytes_refused", std::to_string(s.bytesRefused));
  add("files_queued", std::to_string(s.filesQueued));
  // An absent age is written as JSON null, which keeps it apart from an age of zero.
  add("oldest_queued_age_seconds", s.oldestQueuedSeconds ? std::to_string(*s.oldestQueuedSeconds) : "null");
  add("first_error", text::JsonQuote(s.firstError));
  add("refused_file", text::JsonQuote(s.refusedFile), true);
  return out + "}\n";
}

// Four fields are required: outcome, start_epoch, end_epoch and exit_code; a missing or mistyped
// one gives nullopt. Others default to empty or zero, and the "start" and "end" texts are not
// read.
std::optional<LastRunSummary> ParseLastRunJson(const std::string& json) {
  const auto fields = FlatReader(json).Read();
  if (!fields) return std::nullopt;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = fields->find(key);
    if (it == fields->end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
  };
  const auto number = [&](const char* key) -> std::optional<std::int64_t> {
    auto it = fields->find(key);
    if (it == fields->end() || !std::holds_alternative<std::int64_t>(it->second)) return std::nullopt;
    return std::get<std::int64_t>(it->second);
  };
  LastRunSummary s;
  const auto outcome = text("outcome");
  const auto start = number("start_epoch");
  const auto end = number("end_epoch");
  const auto exitCode = number("exit_code");
  if (!outcome || !start || !end || !exitCode) return std::nullopt;
  bool known = false;
  // The outcome must equal one of the names OutcomeName gives; any other text refuses the whole
  // file.
  for (auto o : {LastRunSummary::Outcome::NothingSent, LastRunSummary::Outcome::Accepted,
                 LastRunSummary::Outcome::Failed}) {
    if (*outcome == OutcomeName(o)) {
      s.outcome = o;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  s.program = text("program").value_or("");
  s.version = text("version").value_or("");
  s.start = Clock::time_point(std::chrono::seconds(*start));
  s.end = Clock::time_point(std::chrono::seconds(*end));
  s.exitCode = static_cast<int>(*exitCode);
  s.filesSent = number("files_sent").value_or(0);
  s.filesRefused = number("files_refused").value_or(0);
  s.bytesSent = number("bytes_sent").value_or(0);
  s.bytesRefused = number("bytes_refused").value_or(0);
  s.filesQueued = number("files_queued").value_or(0);
  // Stays nullopt when the key is absent, null or not an integer.
  s.oldestQueuedSeconds = number("oldest_queued_age_seconds");
  s.firstError = text("first_error").value_or("");
  s.refusedFile = text("refused_file").value_or("");
  return s;
}

void WriteLastRun(const std::string& saveFolder, const LastRunSummary& summary) {
  // Readable by a monitoring agent running as another user: it holds no secret.
  ReplaceFileAtomic(WithSeparator(saveFolder) + LastRunFile, LastRunJson(summary), 0644);
}

std::optional<LastRunSummary> ReadLastRun(const std::string& saveFolder) {
  // Missing and damaged both become nullopt here; ReadLastRunFile keeps them apart.
  return ReadLastRunFile(saveFolder).summary;
}

LastRunRead ReadLastRunFile(const std::string& saveFolder) {
  LastRunRead f;
  f.path = WithSeparator(saveFolder) + LastRunFile;
  std::optional<std::string> bytes;
  // A read that throws counts as damaged, with the exception's text kept as the problem.
  try {
    bytes = ReadRegularFile(f.path);
  } catch (const std::exception& e) {
    f.state = LastRunRead::State::Damaged;
    f.problem = e.what();
    return f;
  }
  // No bytes means no file: the result carries no summary and its state is left as constructed.
  if (!bytes) return f;
  f.summary = ParseLastRunJson(*bytes);
  // Bytes that do not parse count as damaged, with the problem left empty.
  f.state = f.summary ? LastRunRead::State::Read : LastRunRead::State::Damaged;
  return f;
}

std::string SaveFolderOf(const IniFile& config, const std::string& defaultDataFolder) {
  // backup_path is trimmed, so a value of blanks counts as none and the default folder is used.
  std::string folder = text::Trim(config.ReadString("parameters", "backup_path", ""));
  if (folder.empty()) folder = defaultDataFolder;
  // The folder is expanded by ExpandPath and returned ending in a separator.
  return WithSeparator(ExpandPath(folder));
}

bool WriteStoppedSummary(const std::string& saveFolder, const std::string& program,
                         const std::string& version, const std::string& reason, int exitCode) {
  try {
    std::error_code ec;
    // No folder, or one that is not an existing directory, gives false without writing anything.
    if (saveFolder.empty() || !std::filesystem::is_directory(saveFolder, ec)) return false;
    LastRunSummary s;
    s.program = program;
    s.version = version;
    // A stopped run has no span: start and end are the same moment.
    s.start = s.end = Clock::now();
    s.outcome = LastRunSummary::Outcome::Failed;
    s.exitCode = exitCode;
    // The reason is shaped by text::OneLineExcerpt with a limit of 1000.
    s.firstError = text::OneLineExcerpt(reason, 1000);
    // Counted as a run counts it, so that the queue's figures mean the same.
    const auto files = ListQueueOverview(SaveSubfolder(saveFolder, QueueFolderName), s.end, false);
    s.filesQueued = static_cast<std::int64_t>(files.size());
    if (const auto oldest = OldestAge(files)) s.oldestQueuedSeconds = oldest->count();
    WriteLastRun(saveFolder, s);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CountingSender::SendQueueFile(const std::string& fullPath, const std::string& sendName) {
  // The size is taken before the inner call; a size of zero or less adds the file to the counts
  // but no bytes.
  const std::int64_t size = DimensioneFile(fullPath);
  const auto sent = [&] {
    ++counts_.sent;
    if (size > 0) counts_.bytesSent += size;
  };
  bool accepted = false;
  try {
    accepted = inner_->SendQueueFile(fullPath, sendName);
  } catch (const AcceptedWithError&) {
    sent();
    throw;
  }
  if (accepted) {
    sent();
  } else {
    ++counts_.refused;
    if (size > 0) counts_.bytesRefused += size;
    // Only the file name is kept: "/queue/a.xml" gives "a.xml", and a path without '/' is kept
    // whole because npos + 1 is 0.
    counts_.refusedFile = fullPath.substr(fullPath.rfind('/') + 1);
  }
  return accepted;
}

}  // namespace tessar
