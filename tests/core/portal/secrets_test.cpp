// No secret of the settings in what the client keeps or tells: a portal
// that quotes the credentials in its fault, and an address that carries them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/portal/connection_test.h"
#include "core/util/error.h"
#include "portal_fixture.h"
#include "support/text_checks.h"
#include "support/tinyproxy.h"

namespace tessar::testing {
namespace {

using PortalSecrets = PortalTest;

// The password in the forms a portal may give it back in: as typed, without
// the control character the request could not carry, escaped for XML.
TEST_F(PortalSecrets, AFaultQuotingTheCredentialsLeavesThemInNoCopyAndNoLine) {
  const struct {
    const char* name;
    std::string password;
    std::vector<std::string> forms;  // none may be in a copy or a line
  } cases[] = {
      {"plain", "segreto", {"segreto"}},
      {"markup characters", "s&gr<to\"", {"s&gr<to\"", "s&amp;gr&lt;to&quot;", "s&amp;gr&lt;to\""}},
      {"a control character", "se\x1Bgreto", {"segreto", "se\x1Bgreto"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortalSim sim({"--basic-auth", "portale:Url-5", "--fault-quoting-credentials"});
    log.Clear();
    settings.password = c.password;
    settings.url = "http://portale:Url-5@127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN/servlet/";
    std::string message;
    try {
      SendTo("riga\r\n");
    } catch (const Error& e) {
      message = e.what();
    }
    // The address's credentials got the call through: the portal's fault came.
    ASSERT_TRUE(Contains(message, "credenziali non valide per mario/")) << message;

    const std::string request = LogFile("last-request.xml");
    const std::string response = LogFile("last-response.xml");
    EXPECT_TRUE(Contains(response, "credenziali non valide per mario/***")) << response;
    std::string lines;
    for (const auto& line : log.Lines()) lines += line + "\n";
    for (const std::string& form : c.forms) {
      EXPECT_FALSE(Contains(request, form)) << request;
      EXPECT_FALSE(Contains(response, form)) << response;
      EXPECT_FALSE(Contains(lines, form)) << lines;
    }
    for (const std::string& text : {request, response, lines}) EXPECT_FALSE(Contains(text, "Url-5"));
  }
}

// The address's credentials are used for the call and the service
// description, and shown nowhere; the proxy's password neither.
TEST_F(PortalSecrets, AddressCredentialsAuthenticateAndTheTestHidesThem) {
  if (!Tinyproxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  Tinyproxy proxy("rete", "Proxy-Segreto-9");
  PortalSim sim({"--basic-auth", "portale:Url-5"});
  settings.url = "http://portale:Url-5@127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN/servlet/";
  settings.proxyEnabled = true;
  settings.proxyAddress = "127.0.0.1";
  settings.proxyPort = proxy.port();
  settings.proxyText = proxy.Address();
  settings.proxyUserName = "rete";
  settings.proxyPassword = "Proxy-Segreto-9";
  ASSERT_TRUE(SendTo("riga\r\n"));
  EXPECT_EQ(sim.StoredNames(), std::vector<std::string>{"000001-TESSAR+1"});

  const auto result = portal::TestConnection(settings, messages);
  EXPECT_TRUE(result.passed);
  std::string shown;
  for (const auto& step : result.steps) shown += portal::FormatStep(step) + "\n";
  EXPECT_TRUE(Contains(shown, "http://portale:***@127.0.0.1:" + std::to_string(sim.port()))) << shown;
  for (const char* secret : {"Url-5", "Proxy-Segreto-9", "segreto"}) {
    EXPECT_FALSE(Contains(shown, secret)) << shown;
    EXPECT_FALSE(Contains(LogFile("last-request.xml"), secret));
    EXPECT_FALSE(Contains(LogFile("last-response.xml"), secret));
  }
}

}  // namespace
}  // namespace tessar::testing
