/*
 * Serves --close-after-request. Bind opens a listening TCP socket on the configured host and port.
 * Run then takes one connection at a time: it reads the request up to the end of its announced
 * body and closes the connection without writing anything. The body goes to SimulatedPortal to be
 * recorded. Bind must succeed before Run, which polls so that it sees the stopping flag every 100
 * ms.
 */
#include "closing_responder.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace tessar::portal_sim {
namespace {

std::string Body(const std::string& request) {
  const auto end = request.find("\r\n\r\n");
  // Returns everything after the first blank line; a request without a header end gives an empty
  // body.
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::size_t ContentLength(const std::string& headers) {
  std::string lower = headers;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The headers are lowercased so the name matches in any case. The match needs a CRLF before the
  // name, so the request line itself can never match.
  const auto at = lower.find("\r\ncontent-length:");
  // 17 is the length of "\r\ncontent-length:". strtoul skips blanks after the colon and stops at
  // the first non-digit. A missing header counts as 0.
  return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

ClosingResponder::ClosingResponder(const SimulatorOptions& options, SimulatedPortal& portal,
                                   const std::atomic<bool>& stopping)
    : o_(options), portal_(portal), stopping_(stopping) {}

ClosingResponder::~ClosingResponder() {
  if (listener_ >= 0) close(listener_);
}

int ClosingResponder::Bind() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST requires a literal address with no name lookup; only the first address returned
  // is used.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(o_.host.c_str(), std::to_string(o_.port).c_str(), &hints, &found) != 0) return -1;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  listener_ = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  // SO_REUSEADDR lets the port be bound again while old connections linger. On any failure the
  // result is -1, and a socket already opened stays in listener_ for the destructor to close.
  if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(listener_, found->ai_addr, found->ai_addrlen) != 0 || listen(listener_, 16) != 0)
    return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Reads back the port actually bound, which is the only way to learn it when the configured port
  // is 0.
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return -1;
  char port[16];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, nullptr, 0, port, sizeof port,
                  NI_NUMERICSERV) != 0)
    return -1;
  return std::atoi(port);
}

void ClosingResponder::Run() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 100 ms timeout makes the loop re-check stopping_. Timeouts and poll errors simply loop
    // again.
    if (poll(&p, 1, 100) <= 0) continue;
    const int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    const std::string request = ReadRequest(s);
    // The connection is closed before the call is recorded, so the client sees the close without
    // waiting for the portal's lock and output.
    close(s);
    portal_.RecordUnansweredCall(Body(request));
  }
}

// Headers and announced body, or as much as came before the peer closed
// or stayed silent for a few seconds.
std::string ClosingResponder::ReadRequest(int s) const {
  std::string in;
  std::size_t want = std::string::npos;
  char buffer[16384];
  // want stays npos until the header end has arrived. Example: header end at offset 100 and
  // Content-Length: 20 gives want 100 + 4 + 20 = 124.
  while (in.size() < want && !stopping_) {
    pollfd p{s, POLLIN, 0};
    // Five seconds of silence ends the read, and whatever has arrived is returned.
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    in.append(buffer, static_cast<std::size_t>(n));
    const auto end = in.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos)
      want = end + 4 + ContentLength(in.substr(0, end));
  }
  return in;
}

}  // namespace tessar::portal_sim
