// The transport watching a run's stop while the portal keeps it waiting.
#include <gtest/gtest.h>

#include <chrono>

#include "core/portal/http_transport.h"
#include "support/portal_sim.h"

namespace tessar::testing {
namespace {

using namespace std::chrono_literals;
using portal::HttpOptions;
using portal::HttpTransport;

constexpr std::string_view kBody = "<x/>";

TEST(TransportStopTest, AStopAbandonsTheCallOnceItsGraceHasPassed) {
  PortalSim sim({"--delay-ms", "5000"}, false);
  StopToken stop;
  stop.RequestStop();
  HttpOptions options;
  options.url = sim.Endpoint();
  options.stop = &stop;
  options.stopGrace = 0ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(HttpTransport().Post(options, kBody), RunStopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "abandoned before the answer came";
}

// An answer that comes within the grace is taken: a file the portal accepted
// is not left in the queue to be sent twice.
TEST(TransportStopTest, AnAnswerWithinTheGraceIsTaken) {
  PortalSim sim({"--delay-ms", "200"}, false);
  StopToken stop;
  stop.RequestStop();
  HttpOptions options;
  options.url = sim.Endpoint();
  options.stop = &stop;
  options.stopGrace = 30s;
  const portal::HttpResult result = HttpTransport().Post(options, kBody);
  EXPECT_TRUE(result.answered) << result.error;
}

}  // namespace
}  // namespace tessar::testing
