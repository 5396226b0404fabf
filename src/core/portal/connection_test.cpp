#include "core/portal/connection_test.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>

#include "core/i18n/message_table_operazioni.h"
#include "core/i18n/message_table_portal.h"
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

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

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

// What libcurl found on one attempt.
struct Attempt {
  CURLcode code = CURLE_OK;
  std::string error;
  long status = 0;
  long connectCode = 0;
  std::string contentType;
  std::string body;
  // The proxy asked for its credentials during the transfer.
  bool proxyAuthenticate = false;
  // Subject, issuer, start and end of the server's certificate, when seen.
  std::vector<std::string> certificate;
  // The attempt reached its overall time limit.
  bool timedOut = false;
};

// The overall limit of one attempt: the test's own, shortened by the
// configured limit of a call.
long AttemptLimitSeconds(const RunSettings& s, const ConnectionTestOptions& options) {
  return s.callTimeoutSeconds > 0 ? std::min<long>(options.totalTimeoutSeconds, s.callTimeoutSeconds)
                                  : options.totalTimeoutSeconds;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t n = size * count;
  // A service description is small; more says enough already.
  if (body->size() + n > (std::size_t{4} << 20)) return 0;
  body->append(data, n);
  return n;
}

int WatchStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Stopped(static_cast<const StopToken*>(user)) ? 1 : 0;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<Attempt*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (text::StartsWithIgnoreCase(line, "Proxy-Authenticate:")) a->proxyAuthenticate = true;
  return n;
}

void ReadCertificate(CURL* h, Attempt& a) {
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1) return;
  std::string subject, issuer, start, expire;
  for (curl_slist* item = info->certinfo[0]; item; item = item->next) {
    const std::string_view line(item->data);
    const auto take = [&](std::string_view key, std::string& into) {
      if (line.substr(0, key.size()) == key) into = std::string(line.substr(key.size()));
    };
    take("Subject:", subject);
    take("Issuer:", issuer);
    take("Start date:", start);
    take("Expire date:", expire);
  }
  a.certificate = {subject, issuer, start, expire};
}

// connectOnly: up to the end of the TLS handshake (through the proxy's
// tunnel when there is one); else a GET of url.
Attempt Perform(const std::string& url, const RunSettings& s, bool verify, bool connectOnly,
                const std::string& authorities, const ConnectionTestOptions& options) {
  Attempt a;
  EasyHandle easy(curl_easy_init());
  if (!easy) throw std::bad_alloc();
  CURL* h = easy.get();
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
#endif
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "TESSAR");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  const long limit = AttemptLimitSeconds(s, options);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, limit);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
  if (options.stop) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &WatchStop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, static_cast<const void*>(options.stop));
  }
  curl_blob blob{};
  if (!verify) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
  } else if (!authorities.empty()) {
    blob.data = const_cast<char*>(authorities.data());
    blob.len = authorities.size();
    blob.flags = CURL_BLOB_NOCOPY;
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (connectOnly) curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  if (s.proxyEnabled) {
    const std::string proxy = s.proxyAddress + ":" + std::to_string(s.proxyPort);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    if (!s.proxyUserName.empty() || !s.proxyPassword.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, s.proxyUserName.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, s.proxyPassword.c_str());
    }
    // A TLS handshake can only be seen through a tunnel.
    if (connectOnly) curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else {
    // The settings say "no proxy": the environment's must not stand in.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  const auto started = Steady::now();
  a.code = curl_easy_perform(h);
  a.timedOut = a.code == CURLE_OPERATION_TIMEDOUT && ReachedCallLimit(Steady::now() - started, limit);
  a.error = errorText[0] ? errorText : curl_easy_strerror(a.code);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &a.connectCode);
  char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) a.contentType = type;
  ReadCertificate(h, a);
  return a;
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

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
  InitCurlOnce();
  ConnectionTestResult result;
  Steps steps(result, onStep, RunSecrets(s));
  const auto msg = [&](const MessageRecord& record, const std::vector<std::string>& args = {}) {
    return text::Formatta(Messaggio(messages, record), args);
  };
  using R = ConnectionStep::Result;
  const auto fail = [&](std::string text) {
    steps.Add(R::Failed, std::move(text));
    steps.Add(R::Info, msg(kTest19), false);
    steps.Add(R::Info, msg(kTest22), false);
    result.passed = false;
    return result;
  };

  const std::string endpoint = ServiceEndpoint(s.url);
  const std::string wsdl = endpoint + "?wsdl";
  steps.Start();
  if (!THTTPRIO2::IsHttpUrl(endpoint)) {
    steps.Add(R::Info, msg(kTest01, {wsdl}), false);
    return fail(msg(kTest02));
  }
  steps.Add(R::Passed, msg(kTest01, {wsdl}), false);
  const bool secure = text::StartsWithIgnoreCase(endpoint, "https://");
  // Why an attempt failed; a call that outlived its limit says so, as a
  // delivery's would.
  const auto reason = [&](const Attempt& a) {
    if (!a.timedOut) return a.error;
    return text::Formatta(Messaggio(messages, ws_usws_fwbterminals::kMsg15),
                          {THTTPRIO2::HostOf(endpoint), std::to_string(AttemptLimitSeconds(s, options))});
  };
  std::string authorities;
  if (secure) {
    try {
      authorities = ReadTrustedAuthorities(s.caFile, messages);
    } catch (const Error& e) {
      return fail(e.what());
    }
  }

  // The first hop: the proxy when one is set, else the server.
  HostPort hop = SplitHostPort(THTTPRIO2::HostOf(endpoint));
  const std::string proxyText = s.proxyAddress + ":" + std::to_string(s.proxyPort);
  if (s.proxyEnabled) hop = HostPort{s.proxyAddress, std::to_string(s.proxyPort)};

  steps.Start();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int gai = getaddrinfo(hop.host.c_str(), hop.port.c_str(), &hints, &found);
  AddrList addresses(found);
  if (Stopped(options.stop)) return result;
  if (gai != 0) {
    const std::string reason = gai == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(gai);
    return fail(msg(kTest04, {hop.host, reason}));
  }
  std::vector<std::string> texts;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    const std::string t = AddressText(a);
    if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(t);
  }
  std::string joined;
  for (const auto& t : texts) joined += (joined.empty() ? "" : ", ") + t;
  steps.Add(R::Passed, msg(kTest03, {hop.host, joined}));
  if (s.proxyEnabled) steps.Add(R::Info, msg(kTest20), false);

  steps.Start();
  int connectError = ENOENT;
  std::string connected;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    connectError = ConnectTo(a, options.connectTimeoutSeconds, options.stop);
    if (Stopped(options.stop)) return result;
    if (connectError == 0) {
      connected = (a->ai_family == AF_INET6 ? "[" + AddressText(a) + "]" : AddressText(a)) + ":" + hop.port;
      break;
    }
  }
  if (connectError != 0) return fail(msg(kTest06, {hop.host + ":" + hop.port, std::strerror(connectError)}));
  steps.Add(R::Passed, msg(kTest05, {connected}));

  // The proxy's verdict on a tunnel or a request it was asked to forward.
  // Some proxies (tinyproxy) ask with 407 and then refuse the credentials
  // they were given with 401.
  const auto proxyVerdict = [&](const Attempt& a) -> bool {
    long code = 0;
    bool credentials = false;
    if (a.connectCode >= 300) {
      code = a.connectCode;
      credentials = code == 407 || code == 401;
    } else if (a.status == 407 || ((a.status == 401) && a.proxyAuthenticate)) {
      code = a.status;
      credentials = true;
    }
    if (credentials) {
      fail(msg(kTest08, {proxyText, std::to_string(code)}));
      return false;
    }
    if (code >= 300) {
      fail(msg(kTest09, {proxyText, "HTTP " + std::to_string(code)}));
      return false;
    }
    steps.Add(R::Passed, msg(kTest07, {proxyText}));
    return true;
  };

  if (secure) {
    steps.Start();
    const Attempt verified = Perform(endpoint, s, true, true, authorities, options);
    if (Stopped(options.stop)) return result;
    if (s.proxyEnabled && !proxyVerdict(verified)) return result;
    if (verified.code == CURLE_OK) {
      steps.Add(R::Passed, msg(kTest10));
      if (verified.certificate.size() == 4) steps.Add(R::Info, msg(kTest12, verified.certificate), false);
    } else {
      // Without verification: whether the bypass would get through, and
      // what the certificate says.
      const Attempt unverified = Perform(endpoint, s, false, true, authorities, options);
      if (Stopped(options.stop)) return result;
      if (unverified.code != CURLE_OK) return fail(msg(kTest15, {reason(verified)}));
      const std::string why = msg(kTest11, {reason(verified)});
      if (s.bypassCertCheck) {
        steps.Add(R::Info, why);
        if (unverified.certificate.size() == 4)
          steps.Add(R::Info, msg(kTest12, unverified.certificate), false);
        steps.Add(R::Passed, msg(kTest14), false);
      } else {
        steps.Add(R::Failed, why);
        if (unverified.certificate.size() == 4)
          steps.Add(R::Info, msg(kTest12, unverified.certificate), false);
        steps.Add(R::Info, msg(kTest13), false);
        steps.Add(R::Info, msg(kTest19), false);
        steps.Add(R::Info, msg(kTest22), false);
        return result;
      }
    }
  }

  steps.Start();
  const Attempt got = Perform(wsdl, s, !s.bypassCertCheck, false, authorities, options);
  if (Stopped(options.stop)) return result;
  if (s.proxyEnabled && !secure && !proxyVerdict(got)) return result;
  if (got.code != CURLE_OK) return fail(msg(kTest18, {wsdl, reason(got)}));
  std::string why;
  if (text::ContainsIgnoreCase(got.contentType, "text/html")) {
    why = msg(kTest23);
  } else if (got.status != 200) {
    why = msg(kTest24, {std::to_string(got.status)});
  } else if (!DeclaresRunOperation(got.body)) {
    pugi::xml_document doc;
    why = doc.load_string(got.body.c_str()) ? msg(kTest25) : msg(kTest26);
  }
  if (!why.empty()) return fail(msg(kTest17, {wsdl, why}));
  steps.Add(R::Passed, msg(kTest16, {wsdl, std::to_string(got.status)}));
  steps.Add(R::Info, msg(kTest19), false);
  steps.Add(R::Info, msg(kTest21), false);
  result.passed = true;
  return result;
}

}  // namespace tessar::portal
