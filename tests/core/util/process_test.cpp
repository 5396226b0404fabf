#include "core/util/process.h"

#include <gtest/gtest.h>

namespace tessar {
namespace {

TEST(Process, HostAndExecutableNames) {
  const std::string host = NomeComputer();
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(ExecutablePath().front(), '/');
  EXPECT_EQ(NomeEseguibile(), "test_util");
}

}  // namespace
}  // namespace tessar
