#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessar {

// The run timestamp (17 digits: year, month, day, hour, minute, second,
// millisecond) for a new queue name that the delivery takes after every name
// in queued (which sorts them ignoring letter case): now, unless the last
// queued name does not sort before it (a clock set back, a name made ahead
// of this machine's time); then that name's timestamp plus one millisecond.
// nullopt when no timestamp can follow the last name: it does not begin
// with a valid timestamp, or with the last millisecond of year 9999.
std::optional<std::string> QueueTimestampAfter(const std::vector<std::string>& queued, std::string_view now);

// The timestamp one millisecond after a valid 17-digit run timestamp, with
// the carry through seconds, minutes, hours, days, months and years;
// nullopt for anything else or past year 9999.
std::optional<std::string> NextMillisecond(std::string_view timestamp);

}  // namespace tessar
