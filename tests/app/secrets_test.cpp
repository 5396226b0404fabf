// No secret in any output of the real executable: the portal's password
// quoted back by a portal's fault, the credentials of the portal's address,
// the proxy's password. Each case looks at everything a person or another
// program can read: standard output and error, every file of the save
// folder (logs, last log, summary, copies of the exchange) and what /test,
// /dryrun and /status answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/password_cipher.h"
#include "core/settings/ini_file.h"
#include "support/portal_sim.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "support/tinyproxy.h"
#include "tessar/version_info.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

using Result = ProgramResult;

class ProgramSecrets : public TempDirTest {
 protected:
  void SetUp() override {
    for (const char* d : {"home", "config", "data", "common", "lock", "in", "save"})
      fs::create_directories(tmp.path() / d);
  }

  // tessar to its end, standard input from /dev/null, its output in files
  // outside the folders it writes.
  Result Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TESSAR_EXE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = ProgramEnvironment(tmp.path());
    const std::string n = std::to_string(++runs_);
    const std::string out = output.str("run" + n + ".out"), err = output.str("run" + n + ".err");
    Result r = RunWithEnvironment(argv, env, out, err, "tessar");
    seen_ += r.out + r.err;
    return r;
  }

  std::string WriteConfiguration(const std::string& url, const std::string& system = {}) {
    return tmp.write("tessar.ini",
                     std::string("[programma]\r\nnome=TESSAR\r\nversione=") + version::FileVersion +
                         "\r\n[parameters]\r\nurl=" + url +
                         "\r\nusername=demo\r\npasswd=" + PasswordCipher().CriptaPassword(kPortalPassword) +
                         "\r\nbackup_path=" + tmp.str("save") +
                         "\r\nfilename=" + tmp.str("in/timbrature.txt") + "\r\n[system]\r\n" + system);
  }

  // Every output of the runs so far and every file of the save folder.
  std::string Everything() const {
    std::string all = seen_;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path() / "save"))
      if (e.is_regular_file()) all += "\n" + e.path().string() + ":\n" + ReadFile(e.path());
    return all;
  }

  // The files where a run's texts end up, all of which must be there.
  void ExpectEveryKindOfOutput() const {
    for (const char* f : {"save/lastlog.txt", "save/lastrun.json", "save/logs/last-request.xml",
                          "save/logs/last-response.xml"})
      EXPECT_TRUE(fs::exists(tmp.path() / f)) << f;
    bool perRun = false;
    for (const auto& e : fs::directory_iterator(tmp.path() / "save/logs"))
      perRun = perRun || e.path().filename().string().ends_with("-log.txt");
    EXPECT_TRUE(perRun);
  }

  static constexpr const char* kPortalPassword = "Segreto-Portale-1";
  TempDir output;

 private:
  int runs_ = 0;
  std::string seen_;
};

TEST_F(ProgramSecrets, AFaultQuotingThePasswordReachesNoOutput) {
  PortalSim sim({"--fault-quoting-credentials"});
  const std::string ini = WriteConfiguration("127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN");
  tmp.write("in/timbrature.txt", "riga uno\r\n");

  const Result run = Run({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(run.code, 2) << run.out << run.err;
  // The fault is told, its secret replaced.
  EXPECT_TRUE(Contains(run.out, "ERRORE: credenziali non valide per demo/***")) << run.out;
  ExpectEveryKindOfOutput();
  const Result status = Run({"/status", "/ini=" + ini});
  EXPECT_EQ(status.code, 2) << status.out;
  EXPECT_TRUE(Contains(status.out, "primo errore: credenziali non valide per demo/***")) << status.out;
  Run({"/status", "/json", "/ini=" + ini});
  tmp.write("in/timbrature.txt", "riga due\r\n");
  EXPECT_EQ(Run({"/batch", "/dryrun", "/ini=" + ini}).code, 0);

  const std::string all = Everything();
  EXPECT_FALSE(Contains(all, kPortalPassword)) << all;
}

TEST_F(ProgramSecrets, AddressCredentialsAuthenticateAndAreShownNowhere) {
  PortalSim sim({"--basic-auth", "portale:Chiave-Url-5"});
  const std::string host = "127.0.0.1:" + std::to_string(sim.port());
  std::string ini = WriteConfiguration("http://portale:Chiave-Url-5@" + host + "/WOLDERAN");
  tmp.write("in/timbrature.txt", "riga uno\r\n");

  const Result run = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_EQ(sim.StoredNames().size(), 1u);
  EXPECT_TRUE(Contains(run.out, "URL = http://portale:***@" + host + "/WOLDERAN/servlet/")) << run.out;
  const Result test = Run({"/test", "/ini=" + ini});
  EXPECT_EQ(test.code, 0) << test.out;
  EXPECT_TRUE(Contains(test.out, "http://portale:***@" + host + "/WOLDERAN/servlet/usws_fwbterminals?wsdl"))
      << test.out;
  tmp.write("in/timbrature.txt", "riga due\r\n");
  const Result dry = Run({"/batch", "/dryrun", "/ini=" + ini});
  EXPECT_EQ(dry.code, 0) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "POST http://portale:***@" + host + "/WOLDERAN/servlet/usws_fwbterminals"))
      << dry.out;

  // An error that quotes the address: the run's lines, its summary and what
  // /status makes of it.
  ini = WriteConfiguration("ftp://portale:Chiave-Url-5@" + host + "/WOLDERAN");
  EXPECT_EQ(Run({"/batch", "/nowait", "/ini=" + ini}).code, 2);
  const Result status = Run({"/status", "/ini=" + ini});
  EXPECT_TRUE(Contains(status.out, "ftp://portale:***@" + host)) << status.out;
  Run({"/status", "/json", "/ini=" + ini});
  ExpectEveryKindOfOutput();

  const std::string all = Everything();
  EXPECT_FALSE(Contains(all, "Chiave-Url-5")) << all;
  EXPECT_FALSE(Contains(all, kPortalPassword)) << all;
}

// A configuration file that holds the proxy's password in clear, as older
// versions kept it: the first start enciphers it under a key of its own, and
// the proxy lets the next run through with the enciphered form.
TEST_F(ProgramSecrets, ClearProxyPasswordIsStoredEncipheredAndStillAuthenticates) {
  if (!Tinyproxy::Available()) GTEST_SKIP() << "tinyproxy is not installed";
  const std::string secret = "Proxy-Segreto-9";
  Tinyproxy proxy("rete", secret);
  PortalSim sim;
  const std::string ini = WriteConfiguration(
      "127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN",
      "proxy-enabled=1\r\nproxy-address=127.0.0.1\r\nproxy-port=" + std::to_string(proxy.port()) +
          "\r\nproxy-username=rete\r\nproxy-password=" + secret + "\r\n");
  tmp.write("in/timbrature.txt", "riga uno\r\n");
  Result run = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(run.code, 1) << run.out << run.err;
  {
    const IniFile stored(ini);
    EXPECT_FALSE(stored.ValueExists("system", "proxy-password"));
    EXPECT_EQ(stored.ReadString("system", "proxy-passwd", ""), PasswordCipher().CriptaPassword(secret));
    EXPECT_FALSE(Contains(ReadFile(ini), secret)) << ReadFile(ini);
  }

  tmp.write("in/timbrature.txt", "riga due\r\n");
  run = Run({"/batch", "/nowait", "/ini=" + ini});
  ASSERT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_EQ(sim.StoredNames().size(), 2u);
  EXPECT_TRUE(Contains(proxy.Log(), "127.0.0.1")) << proxy.Log();
  const Result test = Run({"/test", "/ini=" + ini});
  EXPECT_EQ(test.code, 0) << test.out;
  tmp.write("in/timbrature.txt", "riga tre\r\n");
  EXPECT_EQ(Run({"/batch", "/dryrun", "/ini=" + ini}).code, 0);

  // A portal whose fault quotes the proxy's password.
  PortalSim quoting({"--fault", "proxy rete/" + secret + " rifiutato"});
  {
    IniFile config(ini);
    config.WriteString("parameters", "url", "127.0.0.1:" + std::to_string(quoting.port()) + "/WOLDERAN");
    config.UpdateFile();
  }
  run = Run({"/batch", "/nowait", "/ini=" + ini});
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, "proxy rete/*** rifiutato")) << run.out;
  Run({"/status", "/ini=" + ini});
  ExpectEveryKindOfOutput();

  const std::string all = Everything() + ReadFile(ini);
  EXPECT_FALSE(Contains(all, secret)) << all;
}

}  // namespace
}  // namespace tessar::testing
