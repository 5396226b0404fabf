#include "core/portal/connection_test.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <pugixml.hpp>

#include "core/i18n/message_table_operazioni.h"
#include "core/i18n/message_table_portal.h"
#include "core/portal/curl_transfer.h"
#include "core/portal/http_transport.h"
#include "core/portal/soap_client.h"
#include "core/util/error.h"
#include "core/util/secret_mask.h"
#include "core/util/text.h"

namespace tessar::portal {

namespace {

using namespace operazioni;
using Clock = std::chrono::system_clock;
using Steady = std::chrono::steady_clock;
using R = ConnectionStep::Result;

// A service description is small; more says enough already.
constexpr std::size_t kMaxDescriptionBytes = std::size_t{4} << 20;

struct HostPort {
  std::string host;
  std::string port;
};

HostPort SplitHostPort(const std::string& hostPort) {
  const auto colon = hostPort.rfind(':');
  HostPort out{hostPort.substr(0, colon), colon == std::string::npos ? "" : hostPort.substr(colon + 1)};
  if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
    out.host = out.host.substr(1, out.host.size() - 2);
  return out;
}

struct AddrInfoDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

std::string AddressText(const addrinfo* a) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* where =
      a->ai_family == AF_INET6
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
  inet_ntop(a->ai_family, where, text, sizeof text);
  return text;
}

bool Stopped(const StopToken* stop) {
  return stop && stop->StopRequested();
}

// A TCP connection to one address, within the timeout; 0 or the errno.
int ConnectTo(const addrinfo* a, long timeoutSeconds, const StopToken* stop) {
  const int s = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return errno;
  int error = 0;
  if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      // In short slices, so that a stop is seen while the peer stays silent.
      constexpr int kSliceMs = 100;
      int ready = 0;
      for (long waited = 0; waited < timeoutSeconds * 1000 && !Stopped(stop); waited += kSliceMs) {
        ready = ::poll(&p, 1, kSliceMs);
        if (ready != 0) break;
      }
      if (ready == 0) {
        error = ETIMEDOUT;
      } else if (ready < 0) {
        error = errno;
      } else {
        socklen_t length = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
  }
  ::close(s);
  return error;
}

// The lines of the test, each told as it is made; none shows a secret of
// the settings (the address is shown with its password replaced).
class Steps {
 public:
  Steps(ConnectionTestResult& result, const StepFunction& onStep, SecretMask secrets)
      : result_(result), onStep_(onStep), secrets_(std::move(secrets)) {}

  void Start() { started_ = Steady::now(); }
  void Add(ConnectionStep::Result r, const std::string& text, bool timed = true) {
    ConnectionStep step;
    step.result = r;
    step.text = secrets_.Apply(text);
    step.at = Clock::now();
    if (timed)
      step.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started_);
    result_.steps.push_back(step);
    if (onStep_) onStep_(step);
    started_ = Steady::now();
  }

 private:
  ConnectionTestResult& result_;
  const StepFunction& onStep_;
  const SecretMask secrets_;
  Steady::time_point started_ = Steady::now();
};

// The test, one function a step: each adds its lines and says whether the
// test goes on. A stop ends it quietly, with no further line.
class ConnectionCheck {
 public:
  ConnectionCheck(const RunSettings& s, Messages& messages, const StepFunction& onStep,
                  const ConnectionTestOptions& options)
      : s_(s),
        messages_(messages),
        options_(options),
        steps_(result_, onStep, RunSecrets(s)),
        endpoint_(ServiceEndpoint(s.url)),
        wsdl_(endpoint_ + "?wsdl"),
        secure_(text::StartsWithIgnoreCase(endpoint_, "https://")) {}

  ConnectionTestResult Run() {
    (void)(CheckAddress() && ReadAuthorities() && ResolveName() && ConnectTcp() && CheckTls() &&
           FetchServiceDescription());
    return std::move(result_);
  }

 private:
  bool CheckAddress() {
    steps_.Start();
    if (!HttpTransport::IsHttpUrl(endpoint_)) {
      steps_.Add(R::Info, Msg(kServiceAddress, {wsdl_}), false);
      return Fail(Msg(kTestAddressNotAllowed));
    }
    steps_.Add(R::Passed, Msg(kServiceAddress, {wsdl_}), false);
    return true;
  }

  // The certificate authorities of "ca-file", read as a delivery reads them.
  bool ReadAuthorities() {
    if (!secure_) return true;
    try {
      authorities_ = ReadTrustedAuthorities(s_.caFile, messages_);
    } catch (const Error& e) {
      return Fail(e.what());
    }
    return true;
  }

  // The name of the first hop: the proxy when one is set, else the server.
  bool ResolveName() {
    hop_ = s_.proxyEnabled ? HostPort{s_.proxyAddress, std::to_string(s_.proxyPort)}
                           : SplitHostPort(HttpTransport::HostOf(endpoint_));
    steps_.Start();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(hop_.host.c_str(), hop_.port.c_str(), &hints, &found);
    const int error = errno;
    addresses_.reset(found);
    if (Stopped()) return false;
    if (gai != 0) {
      const std::string reason = gai == EAI_SYSTEM ? std::strerror(error) : gai_strerror(gai);
      return Fail(Msg(kNameNotResolved, {hop_.host, reason}));
    }
    std::vector<std::string> texts;
    for (const addrinfo* a = found; a; a = a->ai_next) {
      const std::string t = AddressText(a);
      if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(t);
    }
    std::string joined;
    for (const auto& t : texts) joined += (joined.empty() ? "" : ", ") + t;
    steps_.Add(R::Passed, Msg(kNameResolved, {hop_.host, joined}));
    if (s_.proxyEnabled) steps_.Add(R::Info, Msg(kNameResolvedByProxy), false);
    return true;
  }

  // A TCP connection to the first hop, direct or to the proxy.
  bool ConnectTcp() {
    steps_.Start();
    int connectError = ENOENT;
    std::string connected;
    for (const addrinfo* a = addresses_.get(); a; a = a->ai_next) {
      connectError = ConnectTo(a, options_.connectTimeoutSeconds, options_.stop);
      if (Stopped()) return false;
      if (connectError == 0) {
        connected =
            (a->ai_family == AF_INET6 ? "[" + AddressText(a) + "]" : AddressText(a)) + ":" + hop_.port;
        break;
      }
    }
    if (connectError != 0)
      return Fail(Msg(kTcpNotConnected, {hop_.host + ":" + hop_.port, std::strerror(connectError)}));
    steps_.Add(R::Passed, Msg(kTcpConnected, {connected}));
    return true;
  }

  // For HTTPS, the handshake with the certificate's verification; when it
  // fails, once more without, to tell whether the bypass would get through
  // and what the certificate says.
  bool CheckTls() {
    if (!secure_) return true;
    steps_.Start();
    const TransferResult verified = Attempt(endpoint_, true, true);
    if (Stopped()) return false;
    if (s_.proxyEnabled && !ProxyForwards(verified)) return false;
    if (verified.completed) {
      steps_.Add(R::Passed, Msg(kTlsVerified));
      AddCertificate(verified);
      return true;
    }
    const TransferResult unverified = Attempt(endpoint_, false, true);
    if (Stopped()) return false;
    if (!unverified.completed) return Fail(Msg(kTlsFailed, {Reason(verified)}));
    const std::string why = Msg(kTlsNotAccepted, {Reason(verified)});
    if (s_.bypassCertCheck) {
      steps_.Add(R::Info, why);
      AddCertificate(unverified);
      steps_.Add(R::Passed, Msg(kTlsBypassed), false);
      return true;
    }
    steps_.Add(R::Failed, why);
    AddCertificate(unverified);
    steps_.Add(R::Info, Msg(kBypassWouldAccept), false);
    Close(false);
    return false;
  }

  // The HTTP call: a GET of the service description, which must declare
  // the operation.
  bool FetchServiceDescription() {
    steps_.Start();
    const TransferResult got = Attempt(wsdl_, !s_.bypassCertCheck, false);
    if (Stopped()) return false;
    if (s_.proxyEnabled && !secure_ && !ProxyForwards(got)) return false;
    if (!got.completed) return Fail(Msg(kGetFailed, {wsdl_, Reason(got)}));
    const std::string why = DescriptionFault(got);
    if (!why.empty()) return Fail(Msg(kNotServiceDescription, {wsdl_, why}));
    steps_.Add(R::Passed, Msg(kServiceDescriptionFound, {wsdl_, std::to_string(got.status)}));
    Close(true);
    return true;
  }

  // The proxy's verdict on a tunnel or on a request it was asked to
  // forward. Some proxies (tinyproxy) ask with 407 and then refuse the
  // credentials they were given with 401.
  bool ProxyForwards(const TransferResult& a) {
    long code = 0;
    bool credentials = false;
    if (a.connectStatus >= 300) {
      code = a.connectStatus;
      credentials = code == 407 || code == 401;
    } else if (a.status == 407 || (a.status == 401 && a.proxyAskedCredentials)) {
      code = a.status;
      credentials = true;
    }
    if (credentials) return Fail(Msg(kProxyRejectsCredentials, {ProxyText(), std::to_string(code)}));
    if (code >= 300) return Fail(Msg(kProxyDoesNotForward, {ProxyText(), "HTTP " + std::to_string(code)}));
    steps_.Add(R::Passed, Msg(kProxyForwards, {ProxyText()}));
    return true;
  }

  // Why an answer is no service description declaring the operation;
  // empty when it is one.
  std::string DescriptionFault(const TransferResult& got) const {
    if (text::ContainsIgnoreCase(got.contentType, "text/html")) return Msg(kHtmlPage);
    if (got.status != 200) return Msg(kHttpAnswer, {std::to_string(got.status)});
    if (DeclaresRunOperation(got.body)) return {};
    pugi::xml_document doc;
    return doc.load_string(got.body.c_str()) ? Msg(kXmlWithoutOperation) : Msg(kNotXml);
  }

  // connectOnly: up to the end of the TLS handshake, through the proxy's
  // tunnel when there is one; else a GET of url.
  TransferResult Attempt(const std::string& url, bool verify, bool connectOnly) const {
    TransferOptions t;
    t.url = url;
    t.proxy.followEnvironment = false;
    TransferCredentials credentials;
    if (s_.proxyEnabled) {
      t.proxy.address = ProxyText();
      // A TLS handshake can only be seen through a tunnel.
      t.proxy.tunnel = connectOnly;
      credentials.proxyUserName = s_.proxyUserName;
      credentials.proxyPassword = s_.proxyPassword;
    }
    t.tls.verify = verify;
    t.tls.trustedAuthorities = authorities_;
    t.tls.keepCertificate = true;
    t.limits.connectSeconds = options_.connectTimeoutSeconds;
    t.limits.callSeconds = AttemptLimitSeconds();
    t.maxAnswerBytes = kMaxDescriptionBytes;
    t.stop = options_.stop;
    t.connectOnly = connectOnly;
    return CurlTransfer(t).Perform(credentials);
  }

  // The overall limit of one attempt: the test's own, shortened by the
  // configured limit of a call.
  long AttemptLimitSeconds() const {
    return s_.callTimeoutSeconds > 0 ? std::min<long>(options_.totalTimeoutSeconds, s_.callTimeoutSeconds)
                                     : options_.totalTimeoutSeconds;
  }

  // Why an attempt failed; one that outlived its limit says so, as a
  // delivery's would.
  std::string Reason(const TransferResult& a) const {
    if (!a.timedOut) return a.error;
    return text::Formatta(Messaggio(messages_, ws_usws_fwbterminals::kTimedOut),
                          {HttpTransport::HostOf(endpoint_), std::to_string(AttemptLimitSeconds())});
  }

  void AddCertificate(const TransferResult& a) {
    if (a.certificate.size() == 4) steps_.Add(R::Info, Msg(kCertificateDetails, a.certificate), false);
  }

  std::string ProxyText() const { return s_.proxyAddress + ":" + std::to_string(s_.proxyPort); }

  bool Stopped() const { return portal::Stopped(options_.stop); }

  std::string Msg(const MessageRecord& record, const std::vector<std::string>& args = {}) const {
    return text::Formatta(Messaggio(messages_, record), args);
  }

  // A failed step, the lines that close the test; always false.
  bool Fail(std::string text) {
    steps_.Add(R::Failed, std::move(text));
    Close(false);
    return false;
  }

  // What the test cannot check, and its verdict.
  void Close(bool passed) {
    steps_.Add(R::Info, Msg(kCredentialsNotChecked), false);
    steps_.Add(R::Info, Msg(passed ? kConnectionTestPassed : kConnectionTestFailed), false);
    result_.passed = passed;
  }

  const RunSettings& s_;
  Messages& messages_;
  const ConnectionTestOptions& options_;
  ConnectionTestResult result_;
  Steps steps_;
  const std::string endpoint_;
  const std::string wsdl_;
  const bool secure_;
  std::string authorities_;
  HostPort hop_;
  AddrList addresses_;
};

}  // namespace

bool DeclaresRunOperation(const std::string& text) {
  pugi::xml_document doc;
  if (!doc.load_string(text.c_str())) return false;
  const pugi::xml_node root = doc.document_element();
  const std::string_view rootName = root.name();
  const auto colon = rootName.find(':');
  const std::string_view local = colon == std::string_view::npos ? rootName : rootName.substr(colon + 1);
  if (local != "definitions") return false;
  return static_cast<bool>(root.select_node("//*[local-name()='operation'][@name='usws_fwbterminals_Run']"));
}

std::string FormatStep(const ConnectionStep& step) {
  const std::time_t secs = Clock::to_time_t(step.at);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(step.at.time_since_epoch()).count() % 1000;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms));
  const char* mark = step.result == ConnectionStep::Result::Passed   ? "OK   "
                     : step.result == ConnectionStep::Result::Failed ? "ERR  "
                                                                     : "     ";
  std::string line = std::string(clock) + "  " + mark + step.text;
  if (step.duration.count() > 0 || step.result != ConnectionStep::Result::Info)
    line += " (" + std::to_string(step.duration.count()) + " ms)";
  return line;
}

ConnectionTestResult TestConnection(const RunSettings& s, Messages& messages, const StepFunction& onStep,
                                    const ConnectionTestOptions& options) {
  return ConnectionCheck(s, messages, onStep, options).Run();
}

}  // namespace tessar::portal
