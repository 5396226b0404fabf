#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/i18n/messaggi.h"

namespace tessar {

// The run log panel: an ordered list of lines that any number of observers
// follow line by line (the console of an unattended run, the window's view,
// a test). The only way the run and its phases report.
class RunLog {
 public:
  struct Observer {
    std::function<void(std::size_t index, const std::string& line)> lineAdded;
    std::function<void()> cleared;
  };

  explicit RunLog(Messaggi& messaggi) : messaggi_(messaggi) {}

  void LogLine(const std::string& text, bool withTimestamp);
  void LogError(const std::string& text);
  void LogSetting(const std::string& label, const std::string& value);

  void Clear();
  std::vector<std::string> Lines() const;
  std::size_t Count() const;

  int AddObserver(Observer observer);
  void RemoveObserver(int id);

  // Writes the lines, each followed by CR LF, replacing the file atomically.
  // Raises Errore when the file cannot be written.
  void SaveToFile(const std::string& path) const;

  // "dd/mm/yyyy;hh:nn:ss.zzz : " for the given local time.
  static std::string TimestampPrefix(std::chrono::system_clock::time_point t);
  // ": " + label right-aligned in 20 characters (cut to 20) + " = " + value.
  static std::string SettingLine(const std::string& label, const std::string& value);

 private:
  void Append(std::string line);

  Messaggi& messaggi_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserverId_ = 1;
};

}  // namespace tessar
