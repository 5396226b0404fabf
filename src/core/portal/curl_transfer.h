#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/messages.h"
#include "core/util/stop_token.h"

// The program's one way into libcurl: the delivery and the connection test
// set up their transfers here, so that both reach the portal the same way.
namespace tessar::portal {

// The proxy a transfer goes through.
struct ProxyRoute {
  // "host:port", credentials in it allowed ("user:password@host:port").
  std::string address;
  // With no address: true leaves the standard proxy environment variables
  // in force, false goes straight to the server.
  bool followEnvironment = true;
  // A tunnel (CONNECT) for plain HTTP too: a TLS handshake alone is only
  // seen through one.
  bool tunnel = false;
};

// The server's certificate.
struct TlsCheck {
  // false: the certificate and its name go unchecked (the bypass setting).
  bool verify = true;
  // PEM text of the certificate authorities trusted, as
  // ReadTrustedAuthorities gives them; empty leaves libcurl's own store.
  std::string trustedAuthorities;
  // The certificate's subject, issuer and dates go into the result.
  bool keepCertificate = false;
};

struct TimeLimits {
  long connectSeconds = 60;
  // The whole call, connection included; 0 for none.
  long callSeconds = 0;
  // A transfer slower than 1 byte/s for this long is abandoned; 0 for none.
  long stallSeconds = 0;
};

struct TransferOptions {
  std::string url;
  ProxyRoute proxy;
  TlsCheck tls;
  TimeLimits limits;
  // An answer larger than this, announced or received, ends the transfer.
  std::size_t maxAnswerBytes = std::size_t{16} << 20;
  // Watched while the transfer waits: once set, the transfer is given
  // stopGrace to end by itself and is then abandoned.
  const StopToken* stop = nullptr;
  std::chrono::milliseconds stopGrace{0};
  // A POST of postBody, else a GET. The body must stay valid while the
  // transfer lasts: libcurl sends it from memory, again after an
  // authentication round.
  bool post = false;
  std::string_view postBody;
  std::vector<std::string> headers;
  // Up to the end of the connection (and of the TLS handshake): no request.
  bool connectOnly = false;
};

// Credentials in force for one attempt; empty ones are not sent.
struct TransferCredentials {
  // Sent to the proxy only, never to the server.
  std::string proxyUserName;
  std::string proxyPassword;
  std::string serverUserName;
  std::string serverPassword;
};

// What one attempt brought.
struct TransferResult {
  // libcurl ended without error, whatever the HTTP status.
  bool completed = false;
  // libcurl's error text (from its error buffer); empty when completed.
  std::string error;
  // Abandoned for the stop, once its grace had passed.
  bool stopped = false;
  // Reached TimeLimits::callSeconds (not the connection or stall limit).
  bool timedOut = false;
  bool tooLarge = false;
  // The server closed the connection without a byte of answer.
  bool noAnswer = false;
  // The connection closed before the answer's end.
  bool cutShort = false;
  // The last response's status, and the proxy's answer to CONNECT.
  long status = 0;
  long connectStatus = 0;
  // Some response of the attempt asked for the proxy's credentials.
  bool proxyAskedCredentials = false;
  std::string contentType;
  // The last response's body and Location header (redirects are not followed).
  std::string body;
  std::string location;
  long long receivedBytes = 0;
  // -1 when the answer announced no length.
  long long announcedBytes = -1;
  // Subject, issuer, start and end of the server's certificate, when kept
  // and seen.
  std::vector<std::string> certificate;
};

// One libcurl handle set up from the options, every area by its own
// function; each attempt opens a fresh connection.
class CurlTransfer {
 public:
  explicit CurlTransfer(const TransferOptions& options);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  TransferResult Perform(const TransferCredentials& credentials);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether a call that libcurl ended with a timeout after elapsed had reached
// its overall limit rather than the connection or stall limit. libcurl
// times its limits on a monotonic clock of its own, which may drift a
// little from std::chrono::steady_clock: a quarter of a second is allowed.
bool ReachedCallLimit(std::chrono::steady_clock::duration elapsed, long limitSeconds);

// The authorities an HTTPS call trusts, as TlsCheck::trustedAuthorities
// takes them: empty for an empty caFile (the system's store alone), else
// the system's bundle followed by the certificates of the PEM file caFile,
// so that a private authority is trusted besides the public ones rather
// than instead of them. Raises Error when caFile cannot be read or holds no
// PEM certificate.
std::string ReadTrustedAuthorities(const std::string& caFile, Messages& messages);

}  // namespace tessar::portal
