#include "core/run/queue_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessar {
namespace {

// A name made from the timestamp must sort after every queued name, as the
// delivery sorts them (ignoring letter case), whatever the clock says.
TEST(QueueTimestampAfterTest, SortsAfterEveryQueuedNameEvenWhenTheClockWentBack) {
  const std::string now = "20251211140509357";
  const struct {
    const char* name;
    std::vector<std::string> queued;
    std::optional<std::string> expected;
  } cases[] = {
      {"empty queue", {}, now},
      {"queued names older", {"20251211140509356!00000!TESSAR", "20240101080000000!00003!TESSAR"}, now},
      {"same millisecond", {"20251211140509357!00000!TESSAR"}, "20251211140509358"},
      {"clock set back",
       {"20251211150000000!00002!TESSAR", "20251211140000000!00000!TESSAR"},
       "20251211150000001"},
      {"carry to the next year", {"20251231235959999!00000!TESSAR"}, "20260101000000000"},
      {"carry over a leap day", {"20280228235959999!00000!TESSAR"}, "20280229000000000"},
      {"six-digit segment", {"20261211140509357!100000!TESSAR"}, "20261211140509358"},
      {"name that sorts after any timestamp", {"a!b!c"}, std::nullopt},
      {"not a calendar time", {"99999999999999999!00000!TESSAR"}, std::nullopt},
      {"the last millisecond there is", {"99991231235959999!00000!TESSAR"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = QueueTimestampAfter(c.queued, now);
    EXPECT_EQ(got, c.expected);
    if (!got) continue;
    for (const std::string& q : c.queued) EXPECT_LT(q, *got + "!00000!TESSAR");
  }
}

}  // namespace
}  // namespace tessar
