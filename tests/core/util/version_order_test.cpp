/*
 * Checks NormalizzaVersione, which turns a dotted version into twenty digits. The text is four
 * five-digit fields, so comparing the texts as strings orders versions by number. A missing or
 * non-numeric part counts as zero.
 */
#include "core/util/version_order.h"

#include <gtest/gtest.h>

namespace tessar {
namespace {

struct VersionCase {
  const char* version;
  const char* expected;
};

TEST(NormalizzaVersione, GivesTwentyDigits) {
  const VersionCase cases[] = {
      {"1.3.0", "00001000030000000000"},      {"", "00000000000000000000"},
      {"1.3.0.1000", "00001000030000001000"}, {"2.1-pre", "00002000010000000000"},
      {"123456.7", "23456000070000000000"},   // last five digits kept
      {"x.1", "00000000010000000000"},        // no leading digits
      {"1.2.3.4.5", "00001000020000300004"},  // parts after the fourth ignored
      {"1..2", "00001000000000200000"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizzaVersione(c.version), c.expected) << c.version;
}

// Zero padding makes the text compare like the numbers: "1.3.0" has field 00003 and "1.10.0" has
// 00010, so the first is smaller at the fourth digit of that field.
TEST(NormalizzaVersione, ComparesAsText) {
  EXPECT_LT(NormalizzaVersione("1.3.0"), NormalizzaVersione("1.10.0"));
  EXPECT_LT(NormalizzaVersione("1.2.9"), NormalizzaVersione("1.3.0"));
  EXPECT_EQ(NormalizzaVersione("2.1-pre"), NormalizzaVersione("2.1"));
  EXPECT_FALSE(NormalizzaVersione("1.3.0.0") < NormalizzaVersione("1.3.0"));
}

}  // namespace
}  // namespace tessar
