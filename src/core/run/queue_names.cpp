/*
 * Chooses the 17-digit run timestamp that begins a new queue file name, so that the delivery's
 * case-insensitive sort puts it after every queued name. QueueTimestampAfter compares the last
 * queued name's first 17 characters with the current timestamp. When they do not sort before it,
 * NextMillisecond supplies the following instant: it parses the digits, adds one millisecond on a
 * plain calendar and formats them back.
 */
#include "core/run/queue_names.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/util/text.h"

namespace tessar {

namespace {

constexpr std::size_t kTimestampLength = 17;

// Reads count ASCII digits starting at from; the caller checks the length first. Any other
// character gives nullopt.
std::optional<int> Digits(std::string_view s, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> NextMillisecond(std::string_view t) {
  using namespace std::chrono;
  if (t.size() != kTimestampLength) return std::nullopt;
  const auto y = Digits(t, 0, 4), mo = Digits(t, 4, 2), d = Digits(t, 6, 2), h = Digits(t, 8, 2),
             mi = Digits(t, 10, 2), s = Digits(t, 12, 2), ms = Digits(t, 14, 3);
  if (!y || !mo || !d || !h || !mi || !s || !ms) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // The day is checked against its month and year, so a 29 February outside a leap year is
  // refused. Milliseconds need no check because three digits reach at most 999.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  // Local wall-clock digits: counted as a plain calendar, without a zone.
  const auto next = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} + milliseconds{*ms + 1};
  const auto day = floor<days>(next);
  const year_month_day nextDate{day};
  // The instant after year 9999's last millisecond would need a five-digit year, which the
  // 17-digit format cannot hold.
  if (static_cast<int>(nextDate.year()) > 9999) return std::nullopt;
  const hh_mm_ss<milliseconds> time{next - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d%02u%02u%02d%02d%02d%03d", static_cast<int>(nextDate.year()),
                static_cast<unsigned>(nextDate.month()), static_cast<unsigned>(nextDate.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return std::string(out);
}

std::optional<std::string> QueueTimestampAfter(const std::vector<std::string>& queued, std::string_view now) {
  // With nothing queued, now is returned as given, without validation.
  if (queued.empty()) return std::string(now);
  const std::string& last = *std::max_element(
      queued.begin(), queued.end(),
      [](const std::string& a, const std::string& b) { return text::LessIgnoreCase(a, b); });
  // A name that begins with timestamp T sorts after last when T sorts after
  // last's first 17 characters (a shorter last is a prefix of T or differs
  // earlier).
  const std::string_view head = std::string_view(last).substr(0, kTimestampLength);
  // An equal head also takes the next millisecond, since a name starting with the same timestamp
  // is not sure to sort after last.
  if (text::LessIgnoreCase(head, now)) return std::string(now);
  return NextMillisecond(head);
}

}  // namespace tessar
