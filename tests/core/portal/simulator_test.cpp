#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/http_transport.h"
#include "core/portal/soap_client.h"
#include "core/util/error.h"
#include "support/portal_sim.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"

namespace tessar::testing {
namespace {

portal::HttpResult Post(const PortalSim& sim, const std::string& body) {
  portal::HttpOptions options;
  options.url = sim.Endpoint();
  return portal::HttpTransport().Post(options, body);
}

std::string Request(const std::string& nomeFile, const std::string& file) {
  return portal::BuildRunRequest({"u", "p", "A", "A", "TES", "T", "IM", "P", nomeFile, file});
}

std::string Result(const portal::HttpResult& answer) {
  DefaultMessages messages;
  return portal::ReadRunAnswer(answer, "sim", messages).value_or("(no result)");
}

TEST(PortalSimulator, RefusesEveryNthCall) {
  PortalSim sim({"--refuse-every", "2", "--refuse-answer", "KO"});
  std::vector<std::string> results;
  for (int i = 0; i < 4; ++i) results.push_back(Result(Post(sim, Request("F", "x"))));
  EXPECT_EQ(results, (std::vector<std::string>{"true", "KO", "true", "KO"}));
  EXPECT_EQ(sim.StoredNames(), (std::vector<std::string>{"000001-F", "000003-F"}));
}

TEST(PortalSimulator, MalformedEnvelopesGetAFault) {
  const std::string good = Request("F", "x");
  struct Case {
    const char* name;
    std::string body;
    std::string reason;
  };
  std::string swapped = good;
  swapped.replace(swapped.find("<m_UserName>u</m_UserName><m_Password>p</m_Password>"), 52,
                  "<m_Password>p</m_Password><m_UserName>u</m_UserName>");
  std::string otherNamespace = good;
  otherNamespace.replace(otherNamespace.find("ws.localhost"), 12, "ws.elsewhere");
  std::string nine = good;
  nine.erase(nine.find("<postazione>P</postazione>"), 26);
  const std::vector<Case> cases = {
      {"not XML", "hello", "not XML"},
      {"parameters out of order", swapped, "parameter 1 is m_Password"},
      {"service namespace", otherNamespace, "service namespace"},
      {"nine parameters", nine, "holds 9 parameters"},
  };
  PortalSim sim;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = Post(sim, c.body);
    EXPECT_EQ(answer.status, 500);
    try {
      Result(answer);
      ADD_FAILURE() << "no fault";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("malformed request: ", 0), 0u) << e.what();
      EXPECT_TRUE(Contains(e.what(), c.reason)) << e.what();
    }
  }
  EXPECT_TRUE(sim.StoredNames().empty());
}

TEST(PortalSimulator, ServesAWsdlAndStopsAfterMaxCalls) {
  TempDir tmp;
  PortalSim sim({"--max-calls", "1", "--delay-ms", "50"});
  ASSERT_EQ(RunProcess({"/usr/bin/curl", "-s", "-f", sim.Endpoint() + "?wsdl"}, 30000, tmp.str("wsdl.xml")),
            0);
  const std::string wsdl = tmp.read("wsdl.xml");
  EXPECT_TRUE(Contains(wsdl, "<operation name=\"usws_fwbterminals_Run\">")) << wsdl;
  EXPECT_TRUE(Contains(wsdl, "location=\"" + sim.Endpoint() + "\"")) << wsdl;

  EXPECT_EQ(Result(Post(sim, Request("F", "x"))), "true");
  EXPECT_TRUE(sim.WaitExit(10000));
}

}  // namespace
}  // namespace tessar::testing
