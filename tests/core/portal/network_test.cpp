/*
 * Exercises the portal client's network paths against a local portal simulator: TLS with a
 * self-signed certificate, a tinyproxy instance that wants Basic credentials, the credentials
 * dialog, and proxy choice from settings or the environment. Each fixture derives from PortalTest
 * and edits the shared `settings` before the Send or SendError call that should see them.
 * ScriptedDialog stands in for the window's credential prompt, recording every question and
 * handing out scripted answers in order. Besides the outcome, tests inspect what the simulator and
 * the proxy logged, for instance that no Authorization header ever reaches the portal.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/portal/portal_client.h"
#include "core/util/error.h"
#include "portal_fixture.h"
#include "support/text_checks.h"
#include "support/tinyproxy.h"

namespace tessar::testing {
namespace {

// Both arguments are taken by value, so lowering them in place leaves the caller's strings alone;
// the cast to unsigned char keeps std::tolower defined for bytes above 127. Example: ("SSL
// certificate problem", "CERTIFICATE") becomes a search of "certificate" and returns true.
bool ContainsIgnoreCase(std::string s, std::string part) {
  for (auto* t : {&s, &part}) {
    for (char& c : *t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s.find(part) != std::string::npos;
}

// Answers a request for credentials from a script, as the window would
// after asking the user.
class ScriptedDialog : public portal::InternetErrorDialog {
 public:
  // The question is recorded before answering, with userName as the client passed it in (empty
  // when no user was set), which is what the tests compare. An empty script returns false, which
  // the client takes as a cancelled dialog; each true answer consumes the front pair, so answers
  // are used in order.
  bool AskCredentials(long status, const std::string& host, std::string& userName,
                      std::string& password) override {
    asked.push_back(std::to_string(status) + " " + host + " " + userName);
    if (answers.empty()) return false;
    userName = answers.front().first;
    password = answers.front().second;
    answers.erase(answers.begin());
    return true;
  }
  std::vector<std::pair<std::string, std::string>> answers;
  std::vector<std::string> asked;
};

class PortalTls : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    // A fresh certificate and key are written into the fixture's temporary folder for every test.
    cert = MakeSelfSignedCert(tmp.str());
  }
  SelfSignedCert cert;
};

TEST_F(PortalTls, SelfSignedCertificateNeedsTheBypass) {
  PortalSim sim({"--cert", cert.certPath, "--key", cert.keyPath});
  ASSERT_EQ(sim.Url().substr(0, 8), "https://");

  settings.bypassCertCheck = false;
  // With the check on, the send fails during the handshake: the message names host:port and
  // mentions the certificate, and no call reaches the simulator.
  const std::string message = SendError(sim);
  EXPECT_TRUE(Contains(message, "127.0.0.1:" + std::to_string(sim.port()))) << message;
  EXPECT_TRUE(ContainsIgnoreCase(message, "certificate")) << message;
  EXPECT_TRUE(sim.CallLines().empty());

  settings.bypassCertCheck = true;
  EXPECT_TRUE(Send(sim, "riga\r\n"));
  // The refused attempt left no call, so the first delivery is still numbered 000001.
  EXPECT_EQ(sim.StoredNames(), std::vector<std::string>{"000001-TESSAR+1"});
}

class PortalProxy : public PortalTest {
 protected:
  void SetUp() override {
    // Skipping before the base SetUp means no fixture state is prepared when tinyproxy is absent.
    if (!Tinyproxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    PortalTest::SetUp();
  }
  // proxyText is what messages and dialog questions name: test 151 changes it alone and expects
  // it, masked, in the error.
  void UseProxy(const Tinyproxy& proxy, const std::string& user, const std::string& password) {
    settings.proxyEnabled = true;
    settings.proxyAddress = "127.0.0.1";
    settings.proxyPort = proxy.port();
    settings.proxyText = proxy.Address();
    settings.proxyUserName = user;
    settings.proxyPassword = password;
  }
};

TEST_F(PortalProxy, BasicAuthCredentialsGoToTheProxyOnly) {
  Tinyproxy proxy("alice", "s3cret");
  PortalSim sim;
  UseProxy(proxy, "alice", "s3cret");
  ASSERT_TRUE(Send(sim, "riga\r\n"));
  const std::string headers = sim.HeadersLog();
  // The "(tinyproxy/" mark in the portal's header log shows the request went through the proxy.
  EXPECT_TRUE(ContainsIgnoreCase(headers, "(tinyproxy/")) << headers;  // it did pass the proxy
  // The proxy credentials must be spent on the proxy only, never forwarded to the portal as an
  // Authorization header.
  EXPECT_FALSE(ContainsIgnoreCase(headers, "authorization")) << headers;
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), "riga\r\n");
}

// tinyproxy 1.11 asks for missing credentials with 407 but refuses wrong ones
// with 401; either way the message names the status and the proxy.
struct ProxyRefusal {
  std::string user;
  std::string password;
  std::string status;
};
// Empty credentials draw 407; a wrong password draws 401 from the same proxy.
const std::vector<ProxyRefusal> ProxyRefusals = {{"", "", "407"}, {"alice", "wrong", "401"}};

TEST_F(PortalProxy, WrongOrMissingCredentialsEndWithTheProxysStatus) {
  Tinyproxy proxy("alice", "s3cret");
  for (const auto& c : ProxyRefusals) {
    SCOPED_TRACE("user \"" + c.user + "\"");
    // A new simulator per case keeps CallLines limited to that case.
    PortalSim sim;
    UseProxy(proxy, c.user, c.password);
    const std::string message = SendError(sim);
    EXPECT_TRUE(Contains(message, "(stato HTTP " + c.status + ")")) << message;
    EXPECT_TRUE(Contains(message, proxy.Address())) << message;
    EXPECT_TRUE(sim.CallLines().empty());
  }
}

TEST_F(PortalProxy, HttpsTunnelThroughTheProxy) {
  Tinyproxy proxy("alice", "s3cret");
  const SelfSignedCert cert = MakeSelfSignedCert(tmp.str());
  PortalSim sim({"--cert", cert.certPath, "--key", cert.keyPath});
  settings.bypassCertCheck = true;

  for (const auto& c : ProxyRefusals) {
    SCOPED_TRACE("user \"" + c.user + "\"");
    UseProxy(proxy, c.user, c.password);
    const std::string message = SendError(sim);
    // Through the CONNECT tunnel both refusals give this exact message, naming the proxy and its
    // status.
    EXPECT_EQ(message, "il proxy " + proxy.Address() + " richiede nome utente e password (stato HTTP " +
                           c.status + ").");
  }

  UseProxy(proxy, "alice", "s3cret");
  ASSERT_TRUE(Send(sim, "riga\r\n"));
  EXPECT_FALSE(ContainsIgnoreCase(sim.HeadersLog(), "authorization")) << sim.HeadersLog();
  // CONNECT in the proxy log proves the tunnel; one call line proves the two refused attempts
  // never reached the portal.
  EXPECT_TRUE(Contains(proxy.Log(), "CONNECT")) << proxy.Log();
  EXPECT_EQ(sim.CallLines().size(), 1u);
}

TEST_F(PortalProxy, CredentialsDialogRetriesWithWhatTheUserGives) {
  Tinyproxy proxy("alice", "s3cret");
  PortalSim sim;
  UseProxy(proxy, "", "");
  ScriptedDialog dialog;
  dialog.answers = {{"alice", "s3cret"}};
  ASSERT_TRUE(Send(sim, "riga\r\n", "TESSAR+1", &dialog));
  // One question only: the first answer was accepted, and the question named status 407, the proxy
  // and an empty user.
  EXPECT_EQ(dialog.asked, std::vector<std::string>{"407 " + proxy.Address() + " "});
  EXPECT_EQ(sim.CallLines().size(), 1u);
  EXPECT_FALSE(ContainsIgnoreCase(sim.HeadersLog(), "authorization")) << sim.HeadersLog();
}

TEST_F(PortalProxy, CredentialsDialogNamesAProxyAddressWithoutItsPassword) {
  Tinyproxy proxy("alice", "s3cret");
  PortalSim sim;
  UseProxy(proxy, "", "");
  // The proxy text carries a user and password; both must come out with the password shown as ***.
  settings.proxyText = "alice:wrong-pw@" + proxy.Address();
  ScriptedDialog dialog;
  // Two answers, so a second question after a 401 can still be answered.
  dialog.answers = {{"alice", "s3cret"}, {"alice", "s3cret"}};
  // tinyproxy refuses wrong credentials with a 401 that may pass for the
  // portal's: whichever is asked and however the call ends, the password
  // of the address is in no question and no message.
  std::string message;
  // Only an Error's text is kept; the checks below expect that text to name the address with the
  // password masked.
  try {
    Send(sim, "riga\r\n", "TESSAR+1", &dialog);
  } catch (const Error& e) {
    message = e.what();
  }
  EXPECT_FALSE(Contains(message, "wrong-pw")) << message;
  EXPECT_TRUE(Contains(message, "alice:***@" + proxy.Address())) << message;
  for (const std::string& asked : dialog.asked) EXPECT_FALSE(Contains(asked, "wrong-pw")) << asked;
}

using PortalDialog = PortalTest;

// The simulator answers 401 to every call and the dialog has no answers, so the first question is
// cancelled and the call ends with an Error naming the status; the question names the portal's
// host:port, not a proxy.
TEST_F(PortalDialog, CancelledDialogEndsTheCallWithTheStatus) {
  PortalSim sim({"--status", "401"});
  ScriptedDialog dialog;
  settings.url = sim.Url();
  try {
    SendTo("riga\r\n", "TESSAR+1", &dialog);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(Contains(e.what(), "401")) << e.what();
  }
  EXPECT_EQ(dialog.asked, std::vector<std::string>{"401 127.0.0.1:" + std::to_string(sim.port()) + " "});
}

TEST_F(PortalProxy, EmptyProxyFollowsTheEnvironment) {
  Tinyproxy proxy;
  PortalSim sim;
  // The variable is removed before the ASSERT below, so a failing assertion cannot return early
  // and leave it set for later tests.
  setenv("http_proxy", ("http://" + proxy.Address()).c_str(), 1);
  const bool accepted = Send(sim, "riga\r\n");
  unsetenv("http_proxy");
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(ContainsIgnoreCase(sim.HeadersLog(), "(tinyproxy/")) << sim.HeadersLog();
}

TEST_F(PortalProxy, DisabledProxyIsNotUsed) {
  Tinyproxy proxy;
  PortalSim sim;
  UseProxy(proxy, "", "");
  // With proxyEnabled false and proxyText empty, no proxy Via header may appear in what the portal
  // received.
  settings.proxyEnabled = false;
  settings.proxyText.clear();
  ASSERT_TRUE(Send(sim, "riga\r\n"));
  EXPECT_FALSE(ContainsIgnoreCase(sim.HeadersLog(), "via:")) << sim.HeadersLog();
}

}  // namespace
}  // namespace tessar::testing
