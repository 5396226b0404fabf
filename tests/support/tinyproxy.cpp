#include "support/tinyproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/portal_sim.h"
#include "support/process.h"

namespace tessar::testing {

namespace {

constexpr const char* TinyproxyPath = "/usr/bin/tinyproxy";

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // connect succeeds only once something listens on the port. The socket is closed either way, so
  // a probe leaves no descriptor behind.
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(s);
  return ok;
}

}  // namespace

bool Tinyproxy::Available() {
  // X_OK requires the binary to exist and be executable by this process.
  return access(TinyproxyPath, X_OK) == 0;
}

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password) {
  std::string templ = (std::filesystem::temp_directory_path() / "tessar-proxy-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = templ;

  // A port taken between the probe and the start makes tinyproxy exit; try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A new port is picked on each attempt, so a port taken by someone else is not tried twice.
    port_ = FreeLoopbackPort();
    const std::string conf = folder_ + "/tinyproxy.conf";
    {
      std::ofstream out(conf);
      out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nAllow 127.0.0.1\n"
          << "LogLevel Info\n";
      // The BasicAuth line is written only when a user name is given; the password is written as
      // given, even when empty.
      if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
    }
    try {
      process_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{TinyproxyPath, "-d", "-c", conf},
          ProcessOptions{.output = folder_ + "/tinyproxy.log", .appendOutput = true});
    } catch (const std::exception&) {
      // A failure to launch is not retried; control falls through to the log read and the throw
      // below.
      break;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s per attempt, probing every 10 ms, and stops early if tinyproxy exits, for
    // example because its port was taken.
    while (std::chrono::steady_clock::now() < end && process_->Running()) {
      if (Accepts(port_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Discards this attempt's process before the next port is tried.
    process_.reset();
  }
  // The log is read before the folder is removed, so the exception carries tinyproxy's own
  // messages.
  const std::string log = Log();
  std::filesystem::remove_all(folder_);
  throw std::runtime_error("tinyproxy did not start: " + log);
}

Tinyproxy::~Tinyproxy() {
  // The process is stopped before its folder is removed, because its log file lives there.
  if (process_) process_->Stop(std::chrono::seconds(10));
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string Tinyproxy::Log() const {
  // When the log cannot be opened, nothing is inserted and the result is empty text.
  std::ifstream in(folder_ + "/tinyproxy.log", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

SelfSignedCert MakeSelfSignedCert(const std::string& folder) {
  SelfSignedCert cert{folder + "/cert.pem", folder + "/key.pem"};
  const int rc = RunProcess(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-nodes", "-keyout", cert.keyPath, "-out", cert.certPath, "-days", "2", "-subj", "/CN=127.0.0.1",
       "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
      30000, folder + "/openssl.log");
  if (rc != 0) throw std::runtime_error("openssl could not make a certificate");
  return cert;
}

}  // namespace tessar::testing
