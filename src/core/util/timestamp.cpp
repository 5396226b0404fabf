#include "core/util/timestamp.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace tessar {

std::string CompactTimestamp(bool dashAfterDate) {
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return fmt::format("{:04}{:02}{:02}{}{:02}{:02}{:02}{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     dashAfterDate ? "-" : "", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::string FormatLocalTime(std::chrono::system_clock::time_point t, const char* format) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

std::string IsoLocalTime(std::chrono::system_clock::time_point t) {
  const std::string s = FormatLocalTime(t, "%Y-%m-%dT%H:%M:%S%z");
  // "+0100" as "+01:00", as ISO 8601's extended form writes it.
  if (s.size() < 5) return s;
  return s.substr(0, s.size() - 2) + ':' + s.substr(s.size() - 2);
}

}  // namespace tessar
