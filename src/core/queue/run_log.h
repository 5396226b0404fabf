#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/i18n/messages.h"
#include "core/util/file_writer.h"
#include "core/util/journal.h"
#include "core/util/secret_mask.h"

namespace tessar {

// The run log panel: an ordered list of lines that any number of observers
// follow line by line (the console of an unattended run, the window's view,
// a test). The only way the run and its phases report.
//
// Lines may be added from any thread. Observers are called on the thread
// that adds the line (a run's worker: a window hops to its own thread), one
// call at a time, in the order of the lines' indexes. An observer may add
// lines, clear, or remove itself or others from inside its call: what it
// adds reaches every observer after the line being delivered. It must not
// wait for a thread that is adding lines or removing an observer.
class RunLog {
 public:
  struct Observer {
    Observer() = default;
    Observer(std::function<void(std::size_t, const std::string&)> added, std::function<void()> clearedLog)
        : lineAdded(std::move(added)), cleared(std::move(clearedLog)) {}

    std::function<void(std::size_t index, const std::string& line)> lineAdded;
    std::function<void()> cleared;
    // Called instead of lineAdded when set: the line with how much it matters
    // (an error line, a warning, the rest), for an output that tells them apart.
    std::function<void(std::size_t index, const std::string& line, LogSeverity severity)> lineWithSeverity;
  };

  explicit RunLog(Messages& messages) : messages_(messages) {}

  // The secrets of the run: from now on every text a writer adds has them,
  // and the password of any address in it, replaced before the line is
  // recorded, so that no observer and no file ever sees them. Replaces the
  // secrets set before; the lines already added stay as they are.
  void SetSecrets(SecretMask secrets);
  // text as a writer would add it: the secrets replaced.
  std::string Mask(std::string_view text) const;

  // The severity changes nothing in the line; it reaches the observers that ask for it.
  void LogLine(const std::string& text, bool withTimestamp, LogSeverity severity = LogSeverity::Info);
  void LogError(const std::string& text);
  void LogSetting(const std::string& label, const std::string& value);

  void Clear();
  std::vector<std::string> Lines() const;
  std::size_t Count() const;

  int AddObserver(Observer observer);
  // As AddObserver, with the lines so far: the observer gets every line after
  // them, none twice.
  int AddObserver(Observer observer, std::vector<std::string>& linesSoFar);
  // Once it returns, the observer is not called again, and a call to it in
  // progress on another thread has ended. From inside a call (to any
  // observer) it returns at once.
  void RemoveObserver(int id);

  // Writes the lines, each followed by CR LF, replacing the file atomically.
  // Raises Error when the file cannot be written. write, when set, replaces
  // write(2) for the content.
  void SaveToFile(const std::string& path, const WriteFunction& write = {}) const;

  // "dd/mm/yyyy;hh:nn:ss.zzz : " for the given local time.
  static std::string TimestampPrefix(std::chrono::system_clock::time_point t);
  // ": " + label right-aligned in 20 characters (cut to 20) + " = " + value.
  static std::string SettingLine(const std::string& label, const std::string& value);

 private:
  struct Registered {
    int id;
    Observer observer;
    std::atomic<bool> removed{false};
  };
  // A line added (or a clear) waiting to reach the observers.
  struct Event {
    bool cleared;
    std::size_t index;
    std::string line;
    LogSeverity severity = LogSeverity::Info;
  };

  void Append(std::string line, LogSeverity severity);
  void Deliver(Event event);
  bool Delivering() const { return deliverer_.load() == std::this_thread::get_id(); }

  Messages& messages_;
  // Held while observers are called, so that they are called in order and
  // a removal can wait for a call in progress; taken before mutex_.
  std::mutex deliveryMutex_;
  std::atomic<std::thread::id> deliverer_{};
  // Events that an observer caused from inside its call, delivered next.
  std::vector<Event> nested_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::shared_ptr<const SecretMask> secrets_ = std::make_shared<SecretMask>();
  std::vector<std::shared_ptr<Registered>> observers_;
  int nextObserverId_ = 1;
};

}  // namespace tessar
