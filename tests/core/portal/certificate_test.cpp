// HTTPS against certificates that a real site meets: expired, not yet
// valid, issued for another name, from an authority nobody trusts, and a
// private authority the site does trust through "ca-file".
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/portal/curl_transfer.h"
#include "core/portal/http_transport.h"
#include "core/util/error.h"
#include "portal_fixture.h"
#include "support/private_authority.h"
#include "support/text_checks.h"
#include "support/tinyproxy.h"

namespace tessar::testing {
namespace {

class PortalCertificate : public PortalTest {
 protected:
  void SetUp() override {
    PortalTest::SetUp();
    authority = std::make_unique<PrivateAuthority>(tmp.str());
  }
  std::unique_ptr<PrivateAuthority> authority;
};

TEST_F(PortalCertificate, FaultyCertificateIsRefusedWithItsReasonUnlessBypassed) {
  struct Case {
    std::string name;
    std::string subjectAltName;
    std::string start, end;
    bool trustAuthority;  // ca-file names the private authority
    std::string reason;   // libcurl's words, in the line
  };
  const std::string here = "IP:127.0.0.1, DNS:localhost";
  const std::vector<Case> cases = {
      {"expired", here, "20200101000000Z", "20200201000000Z", true, "certificate has expired"},
      {"not yet valid", here, "20990101000000Z", "20991231000000Z", true, "certificate is not yet valid"},
      {"issued for another host", "DNS:portale.altrove.example", "", "", true,
       "no alternative certificate subject name matches target host name '127.0.0.1'"},
      {"from an unknown authority", here, "", "", false, "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    for (char& ch : name)
      if (ch == ' ') ch = '-';
    const auto issued = authority->Issue(name, c.subjectAltName, c.start, c.end);
    PortalSim sim({"--cert", issued.certPath, "--key", issued.keyPath});
    settings.caFile = c.trustAuthority ? authority->CertPath() : "";

    settings.bypassCertCheck = false;
    const std::string message = SendError(sim);
    EXPECT_TRUE(
        Contains(message, "chiamata al portale 127.0.0.1:" + std::to_string(sim.port()) + " non riuscita"))
        << message;
    EXPECT_TRUE(Contains(message, c.reason)) << message;
    EXPECT_TRUE(sim.CallLines().empty());

    settings.bypassCertCheck = true;
    EXPECT_TRUE(Send(sim, "riga\r\n"));
    EXPECT_EQ(sim.CallLines().size(), 1u);
  }
}

TEST_F(PortalCertificate, PrivateAuthorityNamedByCaFileIsTrustedWithoutTheBypass) {
  const auto issued = authority->Issue("portale", "IP:127.0.0.1, DNS:localhost");
  PortalSim sim({"--cert", issued.certPath, "--key", issued.keyPath});
  settings.bypassCertCheck = false;

  settings.caFile = "";
  EXPECT_TRUE(Contains(SendError(sim), "unable to get local issuer certificate"));

  settings.caFile = authority->CertPath();
  ASSERT_TRUE(Send(sim, "riga\r\n"));
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), "riga\r\n");
}

TEST_F(PortalCertificate, UnusableCaFileIsAnErrorNamingIt) {
  const auto issued = authority->Issue("portale", "IP:127.0.0.1");
  PortalSim sim({"--cert", issued.certPath, "--key", issued.keyPath});
  struct Case {
    std::string name;
    std::string path;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"missing", tmp.str("nessuno.pem"), "No such file or directory (errno=2)"},
      {"no certificate in it",
       tmp.write("chiave.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
       "nessun certificato in formato PEM"},
      {"a folder", tmp.str(), "Is a directory (errno=21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.caFile = c.path;
    EXPECT_EQ(SendError(sim),
              "impossibile leggere il file delle autorità di certificazione \"" + c.path + "\": " + c.detail);
    EXPECT_TRUE(sim.CallLines().empty());
  }
}

// CURLOPT_CAINFO_BLOB replaces the default bundle: the private authority
// must come on top of the system's, or every public portal would fail.
TEST(TrustedAuthorities, PrivateAuthorityIsAddedToTheSystemStoreNotPutInItsPlace) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !info->cainfo || !std::filesystem::exists(info->cainfo))
    GTEST_SKIP() << "libcurl names no readable default bundle";
  TempDir tmp;
  PrivateAuthority authority(tmp.str());
  DefaultMessages messages;
  const std::string system = ReadFile(info->cainfo);
  const std::string own = ReadFile(authority.CertPath());
  const std::string trusted = portal::ReadTrustedAuthorities(authority.CertPath(), messages);
  EXPECT_EQ(trusted.substr(0, system.size()), system);
  EXPECT_EQ(trusted.substr(trusted.size() - own.size()), own);
  EXPECT_EQ(portal::ReadTrustedAuthorities("", messages), "");
}

// A private authority trusted through ca-file reaches the portal through
// the proxy's tunnel as well, with no bypass.
TEST_F(PortalCertificate, HttpsTunnelThroughTheProxyWithAPrivateAuthority) {
  if (!Tinyproxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  Tinyproxy proxy("alice", "s3cret");
  const auto issued = authority->Issue("portale", "IP:127.0.0.1, DNS:localhost");
  PortalSim sim({"--cert", issued.certPath, "--key", issued.keyPath});
  settings.proxyEnabled = true;
  settings.proxyAddress = "127.0.0.1";
  settings.proxyPort = proxy.port();
  settings.proxyText = proxy.Address();
  settings.proxyUserName = "alice";
  settings.proxyPassword = "s3cret";
  settings.bypassCertCheck = false;
  settings.caFile = authority->CertPath();
  ASSERT_TRUE(Send(sim, "riga\r\n"));
  EXPECT_TRUE(Contains(proxy.Log(), "CONNECT")) << proxy.Log();
  EXPECT_EQ(sim.CallLines().size(), 1u);
}

}  // namespace
}  // namespace tessar::testing
