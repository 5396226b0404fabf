/*
 * Keeps the run's log lines in memory under a mutex and tells registered observers of each added
 * line and each clear. Every logging call builds a line and hands it to Append, which stores it
 * and then notifies a copy of the observer list outside the lock. An observer may therefore log,
 * add or remove observers without deadlock. SaveToFile writes all held lines in one atomic
 * replace.
 */
#include "core/run/run_log.h"

#include <fmt/format.h>

#include <ctime>

#include "core/i18n/messaggi_main.h"
#include "core/util/atomic_file.h"
#include "core/util/text.h"

namespace tessar {

std::string RunLog::TimestampPrefix(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::system_clock::to_time_t(t);
  // Milliseconds come from the epoch count, because to_time_t drops the sub-second part.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // localtime_r fills a caller-owned tm, so threads logging at once do not share localtime's
  // static buffer.
  localtime_r(&secs, &tm);
  // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
  return fmt::format("{:02}/{:02}/{:04};{:02}:{:02}:{:02}.{:03} : ", tm.tm_mday, tm.tm_mon + 1,
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
}

std::string RunLog::SettingLine(const std::string& label, const std::string& value) {
  // The field is counted in characters a person reads, not bytes.
  std::string cut = text::Utf8Left(label, 20);
  // Measured after the cut, len is at most 20, so the padding never underflows; e.g. "URL" gets 17
  // spaces.
  std::size_t len = text::Utf8Length(cut);
  return ": " + std::string(20 - len, ' ') + cut + " = " + value;
}

void RunLog::LogLine(const std::string& text, bool withTimestamp) {
  Append(withTimestamp ? TimestampPrefix(std::chrono::system_clock::now()) + text : text);
}

void RunLog::LogError(const std::string& text) {
  // Looked up at each call so that a language file's prefix applies at once.
  const std::string prefix = Messaggio(messaggi_, fm_main::kMsg01);
  Append(TimestampPrefix(std::chrono::system_clock::now()) + prefix + " " + text);
}

void RunLog::LogSetting(const std::string& label, const std::string& value) {
  Append(SettingLine(label, value));
}

void RunLog::Append(std::string line) {
  std::vector<std::pair<int, Observer>> observers;
  std::size_t index;
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    index = lines_.size() - 1;
    // The index is taken under the same lock as the push, so each observer gets the line's true
    // position even when threads append at once.
    observers = observers_;
  }
  // Observers run on the copy; one removed meanwhile may still receive this line.
  for (auto& [id, o] : observers)
    if (o.lineAdded) o.lineAdded(index, line);
}

void RunLog::Clear() {
  std::vector<std::pair<int, Observer>> observers;
  {
    std::lock_guard lock(mutex_);
    lines_.clear();
    observers = observers_;
  }
  for (auto& [id, o] : observers)
    if (o.cleared) o.cleared();
}

std::vector<std::string> RunLog::Lines() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so a reader is unaffected by lines appended afterwards.
  return lines_;
}

std::size_t RunLog::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

int RunLog::AddObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  int id = nextObserverId_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void RunLog::RemoveObserver(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [id](const auto& p) { return p.first == id; });
}

void RunLog::SaveToFile(const std::string& path) const {
  std::string content;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
      content += l;
      // Every line ends with CR LF, the last one included.
      content += "\r\n";
    }
  }
  // A supervising process of another user may read the logs; they hold no secret.
  EscriviFileAtomico(path, content, 0644);
}

}  // namespace tessar
