#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/stop_token.h"

namespace tessar::portal {

// What the front does when a server (401) or a proxy (407) asks for
// credentials. The window asks the user; an unattended run has none, and the
// call then ends with an error naming the status. Called on the thread of
// the call (a run's worker): a window answers on its own thread.
class InternetErrorDialog {
 public:
  virtual ~InternetErrorDialog() = default;
  // userName and password hold the credentials last sent (the proxy's for a
  // 407, empty for a first 401); true sends the request again with the ones
  // left in them, false ends the call.
  virtual bool AskCredentials(long status, const std::string& host, std::string& userName,
                              std::string& password) = 0;
};

// One POST of a SOAP request.
struct HttpOptions {
  std::string url;
  // "host:port"; empty uses the standard proxy environment variables.
  std::string proxy;
  // Sent to the proxy only, never to the server.
  std::string proxyUserName;
  std::string proxyPassword;
  // The server's certificate and name go unchecked (the bypass setting).
  bool insecure = false;
  // PEM text of the certificate authorities trusted for HTTPS; empty leaves
  // libcurl's own store (the system's).
  std::string trustedAuthorities;
  InternetErrorDialog* errorDialog = nullptr;
  // Watched while the call waits: once set, the call is given stopGrace to
  // bring its answer (a file the portal took is then not sent twice) and is
  // then abandoned with RunStopped.
  const StopToken* stop = nullptr;
  std::chrono::milliseconds stopGrace{2000};

  long connectTimeoutSeconds = 60;
  // A transfer slower than 1 byte/s for this long is abandoned.
  long lowSpeedTimeSeconds = 120;
  // The whole call, connection included, ends after this long: an answer
  // that trickles in just fast enough to pass the stall limit would
  // otherwise hold the run, and every run after it, for good.
  long callTimeoutSeconds = 600;
  std::size_t maxAnswerBytes = std::size_t{16} << 20;
};

struct HttpResult {
  // An HTTP answer arrived (of any status); false when the transfer failed.
  bool answered = false;
  long status = 0;
  std::string contentType;
  std::string body;
  // status is the proxy's answer to the tunnel request (CONNECT), not the
  // server's.
  bool fromProxy = false;
  // Transport failure: libcurl's error text, empty when answered. status may
  // still hold the status line that came before the failure.
  std::string error;
  bool tooLarge = false;
  // The call reached callTimeoutSeconds.
  bool timedOut = false;
  // The server closed the connection without a byte of answer.
  bool noAnswer = false;
  // The connection closed before the answer's end: receivedBytes of it
  // came, of announcedBytes (-1 when the answer announced no length).
  bool cutShort = false;
  long long receivedBytes = 0;
  long long announcedBytes = -1;
  // The Location header of the answer, as sent (redirects are not followed).
  std::string location;
};

// The SOAP-over-HTTP transport: every call opens a fresh connection with
// the proxy and credentials in force at that moment.
class HttpTransport {
 public:
  // body must stay valid during the call: libcurl sends it from memory, so
  // that it can be sent again after a proxy authentication round. Raises
  // RunStopped when options.stop ended the call.
  HttpResult Post(const HttpOptions& options, std::string_view body) const;

  // "host:port" of an "http" or "https" URL (default port added); empty for
  // any other scheme.
  static std::string HostOf(std::string_view url);
  static bool IsHttpUrl(std::string_view url);
};

}  // namespace tessar::portal
