// The overall limit of a call: a portal that answers a few bytes at a time,
// just fast enough never to stall, does not hold the run for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/curl_transfer.h"
#include "core/portal/http_transport.h"
#include "core/portal/portal_client.h"
#include "core/portal/soap_client.h"
#include "core/util/error.h"
#include "support/portal_sim.h"
#include "support/run_fixture.h"
#include "support/text_checks.h"

namespace tessar::testing {
namespace {

std::string TransportError(const portal::HttpResult& failure, const portal::HttpOptions& options) {
  DefaultMessages messages;
  try {
    portal::RaiseTransportError(failure, options, messages);
  } catch (const Error& e) {
    return e.what();
  }
  return {};
}

// The stall limit is shortened to 1 s: a drip of 10 bytes a second passes
// it and is ended by the call's limit, with a line that says so.
TEST(CallLimit, DripFasterThanTheStallLimitIsCutByTheCallLimit) {
  PortalSim sim({"--drip", "1:100"}, false);
  portal::HttpOptions options;
  options.url = sim.Endpoint();
  options.lowSpeedTimeSeconds = 1;
  options.callTimeoutSeconds = 3;
  const portal::HttpResult result = portal::HttpTransport().Post(options, "<x/>");
  EXPECT_FALSE(result.answered);
  EXPECT_TRUE(result.timedOut) << result.error;
  EXPECT_GT(result.receivedBytes, 0);
  EXPECT_EQ(TransportError(result, options),
            "la chiamata a 127.0.0.1:" + std::to_string(sim.port()) + " non si è conclusa entro 3 secondi.");
}

// Only the overall limit is told as such: a call that libcurl ended for
// another reason keeps libcurl's words.
TEST(CallLimit, OnlyATimeoutAtTheLimitCountsAsTheLimit) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds elapsed;
    long limit;
    bool reached;
  };
  for (const Case& c : {Case{milliseconds(3000), 3, true}, Case{milliseconds(2900), 3, true},
                        Case{milliseconds(1000), 3, false}, Case{milliseconds(120000), 600, false},
                        Case{milliseconds(5000), 0, false}}) {
    EXPECT_EQ(portal::ReachedCallLimit(c.elapsed, c.limit), c.reached) << c.elapsed.count() << " " << c.limit;
  }
}

// A run reads call-timeout-seconds from the configuration file: a dripping
// portal ends the call with the limit's line and the file waits in the queue.
TEST(CallLimit, RunHonoursTheConfiguredLimitAndKeepsTheFileQueued) {
  TempDir tmp;
  tmp.write("tessar.ini", "[system]\r\ncall-timeout-seconds=2\r\n");
  RunHarness h{tmp};
  PortalSim sim({"--drip", "1:200"});
  h.model.edURL.text = sim.Url();
  tmp.write("in/timbrature.txt", "00012345 2403150730E12001\n");
  auto run = h.MakePortalRun();
  run.Transmit();

  EXPECT_EQ(run.Settings().callTimeoutSeconds, 2);
  EXPECT_EQ(run.Outcome(), OutcomeFailed);
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 1u);
  EXPECT_TRUE(ListDir(tmp.path() / "save/backup").empty());
  const std::string last = h.log.Lines().back();
  EXPECT_TRUE(Contains(last, "ERRORE: la chiamata a 127.0.0.1:" + std::to_string(sim.port()) +
                                 " non si è conclusa entro 2 secondi."))
      << last;
}

}  // namespace
}  // namespace tessar::testing
