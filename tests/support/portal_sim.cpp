/*
 * Runs the external portal simulator as a child process and reads what it leaves in a temporary
 * folder of its own. The constructor starts it on a port it picks itself, then polls its output
 * file until the first line announces the port, throwing if the process exits or 15 seconds pass
 * first. With recording on, the simulator also stores delivered files, dumps each request and logs
 * headers; the accessors read those files back. The destructor stops the process and removes the
 * folder. The free functions clear proxy variables and ask the kernel for an unused loopback port.
 */
#include "support/portal_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tessar::testing {

namespace {

// A missing file gives an empty string, which the start-up loop reads as not yet listening.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string MakeFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "tessar-sim-XXXXXX").string();
  // mkdtemp fills in the X's in place and creates the folder.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

}  // namespace

void ClearProxyVariables() {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    ::unsetenv(name);
}

// Port 0 lets the kernel choose; the socket is closed before returning, so the port is free only
// at the moment of the call.
int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (s >= 0) close(s);
    throw std::runtime_error("no free loopback port");
  }
  close(s);
  return ntohs(addr.sin_port);
}

PortalSim::PortalSim(const std::vector<std::string>& options, bool record) : folder_(MakeFolder()) {
  // Port 0 lets the simulator pick its own port, which is then read from its first output line.
  std::vector<std::string> argv{TESSAR_PORTAL_SIM_PATH, "--port", "0"};
  if (record) {
    std::filesystem::create_directories(folder_ + "/store");
    std::filesystem::create_directories(folder_ + "/requests");
    argv.insert(argv.end(), {"--store", folder_ + "/store", "--dump-requests", folder_ + "/requests",
                             "--headers-log", folder_ + "/headers.log"});
  }
  argv.insert(argv.end(), options.begin(), options.end());
  // The scheme of Url follows whether a certificate was passed.
  https_ = std::find(options.begin(), options.end(), "--cert") != options.end();
  process_ = std::make_unique<ChildProcess>(
      argv, ProcessOptions{.output = folder_ + "/out.txt", .error = folder_ + "/err.txt"});

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    const std::string out = Slurp(folder_ + "/out.txt");
    const auto eol = out.find('\n');
    if (out.rfind("listening ", 0) == 0 && eol != std::string::npos) {
      port_ = std::stoi(out.substr(out.rfind(':', eol) + 1, eol));
      return;
    }
    // The process ended before announcing a port: its error output goes into the exception.
    if (!process_->Running()) {
      const std::string err = Slurp(folder_ + "/err.txt");
      std::filesystem::remove_all(folder_);
      throw std::runtime_error("portal simulator did not start: " + err);
    }
    if (std::chrono::steady_clock::now() >= end) {
      // Unlike the case above, the process may still be running here, so it is stopped before the
      // folder goes.
      Stop();
      std::filesystem::remove_all(folder_);
      throw std::runtime_error("portal simulator did not start in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

PortalSim::~PortalSim() {
  Stop();
  std::error_code ec;
  // The error_code form keeps the destructor from throwing if the folder is already gone.
  std::filesystem::remove_all(folder_, ec);
}

std::string PortalSim::Url() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         "/WOLDERAN/servlet/";
}

// Calls are read from the simulator's standard output, so only the lines written so far are seen.
std::vector<std::string> PortalSim::CallLines() const {
  std::vector<std::string> lines;
  std::istringstream in(Slurp(folder_ + "/out.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("call ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> PortalSim::StoredNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  // Without recording there is no store folder; the error_code then yields an empty list.
  for (const auto& e : std::filesystem::directory_iterator(folder_ + "/store", ec)) {
    names.push_back(e.path().filename().string());
  }
  // Sorted so that tests see the same order whatever the directory order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string PortalSim::Stored(const std::string& name) const {
  return Slurp(folder_ + "/store/" + name);
}

std::string PortalSim::Request(int seq) const {
  char name[32];
  // Request 7 is read from "000007.xml".
  std::snprintf(name, sizeof name, "%06d.xml", seq);
  return Slurp(folder_ + "/requests/" + name);
}

std::string PortalSim::HeadersLog() const {
  return Slurp(folder_ + "/headers.log");
}

bool PortalSim::WaitExit(int timeoutMs) {
  return process_->WaitExit(std::chrono::milliseconds(timeoutMs));
}

bool PortalSim::Stop() {
  // A simulator stalled in an answer on purpose does not finish it for a
  // SIGTERM; what it recorded is already on disk, so a short grace will do.
  process_->Stop(std::chrono::milliseconds(1000));
  // True only when the simulator ended with exit code 0.
  return process_->ExitedWithZero();
}

}  // namespace tessar::testing
