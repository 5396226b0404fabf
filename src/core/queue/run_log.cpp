#include "core/queue/run_log.h"

#include <fmt/format.h>

#include <ctime>

#include "core/i18n/message_table_main.h"
#include "core/util/atomic_file.h"
#include "core/util/text.h"

namespace tessar {

std::string RunLog::TimestampPrefix(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::system_clock::to_time_t(t);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("{:02}/{:02}/{:04};{:02}:{:02}:{:02}.{:03} : ", tm.tm_mday, tm.tm_mon + 1,
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
}

std::string RunLog::SettingLine(const std::string& label, const std::string& value) {
  // The field is counted in characters a person reads, not bytes.
  std::string cut = text::Utf8Left(label, 20);
  std::size_t len = text::Utf8Length(cut);
  return ": " + std::string(20 - len, ' ') + cut + " = " + value;
}

void RunLog::SetSecrets(SecretMask secrets) {
  auto shared = std::make_shared<const SecretMask>(std::move(secrets));
  std::lock_guard lock(mutex_);
  secrets_ = std::move(shared);
}

std::string RunLog::Mask(std::string_view text) const {
  std::shared_ptr<const SecretMask> secrets;
  {
    std::lock_guard lock(mutex_);
    secrets = secrets_;
  }
  return secrets->Apply(text);
}

// Only the writers' texts are masked: the fixed prefixes cannot hold a
// secret, and a password of one digit must not blank out the time.
void RunLog::LogLine(const std::string& text, bool withTimestamp, LogSeverity severity) {
  const std::string masked = Mask(text);
  Append(withTimestamp ? TimestampPrefix(std::chrono::system_clock::now()) + masked : masked, severity);
}

void RunLog::LogError(const std::string& text) {
  // Looked up at each call so that a language file's prefix applies at once.
  const std::string prefix = Messaggio(messages_, fm_main::kErrorPrefix);
  Append(TimestampPrefix(std::chrono::system_clock::now()) + prefix + " " + Mask(text), LogSeverity::Error);
}

void RunLog::LogSetting(const std::string& label, const std::string& value) {
  Append(SettingLine(Mask(label), Mask(value)), LogSeverity::Info);
}

void RunLog::Append(std::string line, LogSeverity severity) {
  Deliver(Event{false, 0, std::move(line), severity});
}

void RunLog::Clear() {
  Deliver(Event{true, 0, {}, LogSeverity::Info});
}

void RunLog::Deliver(Event event) {
  // The index is taken while the delivery lock is held, so that lines reach
  // observers in the order of their indexes whatever thread adds them.
  const auto record = [this](Event& e) {
    std::lock_guard lock(mutex_);
    if (e.cleared) {
      lines_.clear();
    } else {
      lines_.push_back(e.line);
      e.index = lines_.size() - 1;
    }
    return observers_;
  };
  if (Delivering()) {
    // From inside an observer's call: recorded now, delivered by the loop
    // below once the current event has reached every observer.
    record(event);
    nested_.push_back(std::move(event));
    return;
  }

  std::lock_guard delivery(deliveryMutex_);
  deliverer_.store(std::this_thread::get_id());
  struct Release {
    RunLog& log;
    ~Release() {
      log.nested_.clear();
      log.deliverer_.store(std::thread::id{});
    }
  } release{*this};

  std::vector<Event> pending;
  pending.push_back(std::move(event));
  std::vector<std::shared_ptr<Registered>> observers = record(pending.front());
  for (std::size_t next = 0; next < pending.size(); ++next) {
    if (next > 0) {
      std::lock_guard lock(mutex_);
      observers = observers_;
    }
    const Event& e = pending[next];
    for (const auto& r : observers) {
      // Removed by an earlier observer of this same delivery.
      if (r->removed.load()) continue;
      if (e.cleared) {
        if (r->observer.cleared) r->observer.cleared();
      } else if (r->observer.lineWithSeverity) {
        r->observer.lineWithSeverity(e.index, e.line, e.severity);
      } else if (r->observer.lineAdded) {
        r->observer.lineAdded(e.index, e.line);
      }
    }
    for (Event& n : nested_) pending.push_back(std::move(n));
    nested_.clear();
  }
}

std::vector<std::string> RunLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t RunLog::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

int RunLog::AddObserver(Observer observer) {
  std::vector<std::string> ignored;
  return AddObserver(std::move(observer), ignored);
}

int RunLog::AddObserver(Observer observer, std::vector<std::string>& linesSoFar) {
  // Between deliveries, so that the lines so far are exactly those delivered.
  std::unique_lock<std::mutex> delivery;
  if (!Delivering()) delivery = std::unique_lock(deliveryMutex_);
  std::lock_guard lock(mutex_);
  auto r = std::make_shared<Registered>();
  r->id = nextObserverId_++;
  r->observer = std::move(observer);
  observers_.push_back(r);
  linesSoFar = lines_;
  return r->id;
}

void RunLog::RemoveObserver(int id) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& r : observers_)
      if (r->id == id) r->removed.store(true);
    std::erase_if(observers_, [id](const auto& r) { return r->id == id; });
  }
  // Waits for a delivery in progress on another thread; on this thread the
  // flag above already keeps the observer from being called again.
  if (!Delivering()) {
    std::lock_guard wait(deliveryMutex_);
  }
}

void RunLog::SaveToFile(const std::string& path, const WriteFunction& write) const {
  std::string content;
  {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
      content += l;
      content += "\r\n";
    }
  }
  // A supervising process of another user may read the logs; they hold no
  // secret. Never written through a link another account put at the name.
  ReplaceFileAtomic(path, content, 0644, write);
}

}  // namespace tessar
