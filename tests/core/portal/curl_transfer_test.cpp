// The libcurl layer that the delivery and the connection test share, against
// the simulator over loopback.
#include "core/portal/curl_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/portal/connection_test.h"
#include "support/portal_sim.h"
#include "support/temporary_environment.h"

namespace tessar::testing {
namespace {

portal::TransferResult GetDescription(const PortalSim& sim, const portal::TransferOptions& base) {
  portal::TransferOptions options = base;
  options.url = sim.Endpoint() + "?wsdl";
  options.limits.connectSeconds = 10;
  options.limits.callSeconds = 30;
  return portal::CurlTransfer(options).Perform({});
}

// The delivery leaves an empty proxy to the environment; the connection
// test, whose settings name the proxy or none, must not be sent through one
// it was never told of. Nothing listens where the environment points.
TEST(CurlTransfer, ProxyOfTheEnvironmentOnlyWhereAsked) {
  PortalSim sim({}, false);
  TemporaryEnvironment proxy;
  proxy.Set("http_proxy", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
  for (const bool followEnvironment : {false, true}) {
    SCOPED_TRACE(followEnvironment ? "environment followed" : "environment ignored");
    portal::TransferOptions options;
    options.proxy.followEnvironment = followEnvironment;
    const portal::TransferResult result = GetDescription(sim, options);
    EXPECT_EQ(result.completed, !followEnvironment) << result.error;
    EXPECT_EQ(result.status, followEnvironment ? 0 : 200);
  }
}

TEST(CurlTransfer, AnswerOverTheLimitEndsTheTransfer) {
  PortalSim sim({}, false);
  const struct {
    std::size_t limit;
    bool completed;
  } cases[] = {{100, false}, {std::size_t{1} << 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    portal::TransferOptions options;
    options.maxAnswerBytes = c.limit;
    const portal::TransferResult result = GetDescription(sim, options);
    EXPECT_EQ(result.completed, c.completed) << result.error;
    EXPECT_EQ(result.tooLarge, !c.completed);
    EXPECT_EQ(portal::DeclaresRunOperation(result.body), c.completed) << result.body;
  }
}

}  // namespace
}  // namespace tessar::testing
