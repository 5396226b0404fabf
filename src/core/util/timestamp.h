#pragma once
#include <chrono>
#include <string>

// Time stamps that name files and runs.
namespace tessar {

// Local time formatted "yyyymmddhhnnsszzz" (17 digits) or with a "-" after the date.
std::string CompactTimestamp(bool dashAfterDate);
// Local time of t in strftime's format (at most 63 characters).
std::string FormatLocalTime(std::chrono::system_clock::time_point t, const char* format);
// Local time of t in ISO 8601's extended form with its offset:
// "2024-03-15T07:30:00+01:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point t);

}  // namespace tessar
