/*
 * Checks the shape of CompactTimestamp's text: seventeen digits without the flag, and eighteen
 * characters with it, a dash at index 8.
 */
#include "core/util/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessar {
namespace {

TEST(CompactTimestamp, Shape) {
  const std::string t = CompactTimestamp(false);
  ASSERT_EQ(t.size(), 17u);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }));
  const std::string d = CompactTimestamp(true);
  ASSERT_EQ(d.size(), 18u);
  EXPECT_EQ(d[8], '-');
}

}  // namespace
}  // namespace tessar
