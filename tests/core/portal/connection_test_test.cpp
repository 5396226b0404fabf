// The connection test against the simulator, tinyproxy and real sockets.
#include "core/portal/connection_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/i18n/messages.h"
#include "support/portal_sim.h"
#include "support/private_authority.h"
#include "support/silent_listener.h"
#include "support/temp_dir.h"
#include "support/tinyproxy.h"

namespace tessar::testing {
namespace {

using portal::ConnectionStep;
using R = ConnectionStep::Result;

class ConnectionTest : public TempDirTest {
 protected:
  portal::ConnectionTestResult Run() {
    heard.clear();
    auto result =
        portal::TestConnection(settings, messages, [this](const ConnectionStep& s) { heard.push_back(s); });
    return result;
  }

  static std::string Texts(const portal::ConnectionTestResult& r) {
    std::string all;
    for (const auto& s : r.steps) all += portal::FormatStep(s) + "\n";
    return all;
  }

  // The text of the only failed step; the test stops there.
  static std::string Failed(const portal::ConnectionTestResult& r) {
    std::string text;
    int failed = 0;
    for (const auto& s : r.steps) {
      if (s.result == R::Failed) {
        ++failed;
        text = s.text;
      }
    }
    EXPECT_EQ(failed, 1) << Texts(r);
    return text;
  }

  static bool Has(const portal::ConnectionTestResult& r, const std::string& part) {
    for (const auto& s : r.steps)
      if (s.text.find(part) != std::string::npos) return true;
    return false;
  }

  DefaultMessages messages;
  RunSettings settings;
  std::vector<ConnectionStep> heard;
};

TEST_F(ConnectionTest, ReachablePortalPassesEveryStepAndCallsNothing) {
  PortalSim sim;
  settings.url = sim.Url();
  const auto r = Run();
  ASSERT_TRUE(r.passed) << Texts(r);
  EXPECT_TRUE(Has(r, sim.Endpoint() + "?wsdl"));
  EXPECT_TRUE(Has(r, "connessione TCP a 127.0.0.1:" + std::to_string(sim.port()) + " riuscita"));
  EXPECT_TRUE(Has(r, "usws_fwbterminals_Run"));
  EXPECT_TRUE(Has(r, "le credenziali del portale non sono verificate"));
  // The callback hears the same lines, in order, as they are made.
  ASSERT_EQ(heard.size(), r.steps.size());
  for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].text, r.steps[i].text);
  // Nothing was delivered: the simulator saw no call.
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_TRUE(sim.StoredNames().empty());
}

TEST_F(ConnectionTest, EachFailureStopsAtItsStep) {
  struct Case {
    const char* name;
    std::string url;
    std::string expected;
  };
  const int closedPort = FreeLoopbackPort();
  const std::vector<Case> cases = {
      {"unreachable port", "http://127.0.0.1:" + std::to_string(closedPort) + "/WOLDERAN/servlet/",
       "connessione TCP a 127.0.0.1:" + std::to_string(closedPort) + " non riuscita"},
      {"name that does not resolve", "http://portale.tessar.invalid/WOLDERAN/servlet/",
       "risoluzione del nome \"portale.tessar.invalid\" non riuscita"},
      {"scheme other than http", "ftp://127.0.0.1/WOLDERAN/servlet/", "solo http e https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.url = c.url;
    const auto r = Run();
    EXPECT_FALSE(r.passed);
    EXPECT_NE(Failed(r).find(c.expected), std::string::npos) << Texts(r);
    // The last lines say what the test cannot check and that it failed.
    ASSERT_GE(r.steps.size(), 2u);
    EXPECT_EQ(r.steps.back().text, "verifica della connessione non superata.");
  }
}

TEST_F(ConnectionTest, HtmlAnswerIsNoServiceDescription) {
  PortalSim sim({"--html"});
  settings.url = sim.Url();
  const auto r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("pagina HTML"), std::string::npos) << Texts(r);
}

TEST_F(ConnectionTest, StopEndsAWaitForASilentServerQuietly) {
  // Accepted by the kernel, never answered: the GET would wait for its timeout.
  SilentListener listener;
  settings.url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/WOLDERAN/servlet/";

  StopToken stop;
  portal::ConnectionTestOptions options;
  options.stop = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.RequestStop();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto r = portal::TestConnection(settings, messages, {}, options);
  const auto took = std::chrono::steady_clock::now() - started;
  stopper.join();
  listener.Close();
  EXPECT_FALSE(r.passed);
  EXPECT_LT(took, std::chrono::seconds(5)) << "the stop was not seen during the transfer";
  EXPECT_TRUE(Has(r, "riuscita")) << Texts(r);
  for (const auto& step : r.steps) EXPECT_NE(step.result, R::Failed) << Texts(r);
}

TEST(ServiceDescription, DeclaresTheRunOperation) {
  EXPECT_TRUE(portal::DeclaresRunOperation(
      "<w:definitions xmlns:w=\"http://schemas.xmlsoap.org/wsdl/\"><w:portType>"
      "<w:operation name=\"usws_fwbterminals_Run\"/></w:portType></w:definitions>"));
  EXPECT_FALSE(portal::DeclaresRunOperation(
      "<definitions><portType><operation name=\"altro_Run\"/></portType></definitions>"));
  EXPECT_FALSE(portal::DeclaresRunOperation("<html><body>usws_fwbterminals_Run</body></html>"));
  EXPECT_FALSE(portal::DeclaresRunOperation("non xml"));
}

class ConnectionTls : public ConnectionTest {
 protected:
  void SetUp() override { cert = MakeSelfSignedCert(tmp.str()); }
  SelfSignedCert cert;
};

TEST_F(ConnectionTls, SelfSignedCertificateWithAndWithoutTheBypass) {
  PortalSim sim({"--cert", cert.certPath, "--key", cert.keyPath});
  settings.url = sim.Url();

  settings.bypassCertCheck = false;
  auto r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("TLS: certificato del server non accettato"), std::string::npos) << Texts(r);
  // The certificate's details and the hint that the bypass would take it.
  EXPECT_TRUE(Has(r, "certificato: soggetto")) << Texts(r);
  EXPECT_TRUE(Has(r, "127.0.0.1")) << Texts(r);
  EXPECT_TRUE(Has(r, "lo accetterebbe")) << Texts(r);

  settings.bypassCertCheck = true;
  r = Run();
  EXPECT_TRUE(r.passed) << Texts(r);
  EXPECT_TRUE(Has(r, "spunta \"bypass\" attiva"));
  EXPECT_TRUE(Has(r, "risposta HTTP 200"));
  EXPECT_TRUE(sim.CallLines().empty());
}

// The site's private authority, named by "ca-file", is trusted by the test
// as by a delivery.
TEST_F(ConnectionTls, PrivateAuthorityNamedByCaFileIsTrusted) {
  PrivateAuthority authority(tmp.str());
  const auto issued = authority.Issue("portale", "IP:127.0.0.1, DNS:localhost");
  PortalSim sim({"--cert", issued.certPath, "--key", issued.keyPath});
  settings.url = sim.Url();
  settings.bypassCertCheck = false;

  auto r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("unable to get local issuer certificate"), std::string::npos) << Texts(r);

  settings.caFile = authority.CertPath();
  r = Run();
  EXPECT_TRUE(r.passed) << Texts(r);
  EXPECT_TRUE(Has(r, "emittente")) << Texts(r);

  settings.caFile = tmp.str("nessuno.pem");
  r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("impossibile leggere il file delle autorità di certificazione"), std::string::npos)
      << Texts(r);
}

// A service description that trickles in, never stalling, ends at the
// configured limit of a call, with the delivery's words.
TEST_F(ConnectionTest, CallLimitEndsADrippingServiceDescription) {
  PortalSim sim({"--drip", "1:100"});
  settings.url = sim.Url();
  settings.callTimeoutSeconds = 2;
  const auto r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("la chiamata a 127.0.0.1:" + std::to_string(sim.port()) +
                           " non si è conclusa entro 2 secondi."),
            std::string::npos)
      << Texts(r);
}

class ConnectionProxy : public ConnectionTest {
 protected:
  void SetUp() override {
    if (!Tinyproxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  }
  void UseProxy(const Tinyproxy& proxy, const std::string& user, const std::string& password) {
    settings.proxyEnabled = true;
    settings.proxyAddress = "127.0.0.1";
    settings.proxyPort = proxy.port();
    settings.proxyUserName = user;
    settings.proxyPassword = password;
  }
};

TEST_F(ConnectionProxy, RightAndWrongCredentials) {
  PortalSim sim;
  Tinyproxy proxy("operatore", "giusta");
  settings.url = sim.Url();

  UseProxy(proxy, "operatore", "giusta");
  auto r = Run();
  EXPECT_TRUE(r.passed) << Texts(r);
  EXPECT_TRUE(Has(r, "connessione TCP a 127.0.0.1:" + std::to_string(proxy.port()) + " riuscita"));
  EXPECT_TRUE(Has(r, "il proxy 127.0.0.1:" + std::to_string(proxy.port()) + " inoltra"));
  EXPECT_TRUE(Has(r, "risolto dal proxy"));

  UseProxy(proxy, "operatore", "sbagliata");
  r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("rifiuta le credenziali"), std::string::npos) << Texts(r);
  EXPECT_FALSE(Has(r, "usws_fwbterminals_Run."));
}

TEST_F(ConnectionProxy, TlsThroughTheProxyTunnel) {
  const SelfSignedCert cert = MakeSelfSignedCert(tmp.str());
  PortalSim sim({"--cert", cert.certPath, "--key", cert.keyPath});
  Tinyproxy proxy("operatore", "giusta");
  settings.url = sim.Url();
  settings.bypassCertCheck = true;

  UseProxy(proxy, "operatore", "giusta");
  auto r = Run();
  EXPECT_TRUE(r.passed) << Texts(r);

  UseProxy(proxy, "operatore", "sbagliata");
  r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("rifiuta le credenziali"), std::string::npos) << Texts(r);
}

TEST_F(ConnectionProxy, UnreachableProxy) {
  settings.url = "http://127.0.0.1:1/WOLDERAN/servlet/";
  settings.proxyEnabled = true;
  settings.proxyAddress = "127.0.0.1";
  settings.proxyPort = FreeLoopbackPort();
  const auto r = Run();
  EXPECT_FALSE(r.passed);
  EXPECT_NE(Failed(r).find("connessione TCP a 127.0.0.1:" + std::to_string(settings.proxyPort)),
            std::string::npos)
      << Texts(r);
}

}  // namespace
}  // namespace tessar::testing
