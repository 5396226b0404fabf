#include "core/util/joined_text.h"

#include <gtest/gtest.h>

namespace tessar {
namespace {

TEST(UnisciElenco, JoinsAndQuotes) {
  EXPECT_EQ(UnisciElenco({}, ","), "");
  EXPECT_EQ(UnisciElenco({"a", "b c", "d"}, ","), "a,b c,d");
  EXPECT_EQ(UnisciElenco({"it's", "x"}, ";", "'\""), "'it''s';'x'");
  EXPECT_EQ(UnisciTesti({"only"}, ", "), "only");
}

TEST(CodiceCarattere, GivesTheFirstByteCode) {
  EXPECT_EQ(CodiceCarattere(""), 0);
  EXPECT_EQ(CodiceCarattere("A"), 65);
  EXPECT_EQ(CodiceCarattere("\xe8"), 232);
}

}  // namespace
}  // namespace tessar
