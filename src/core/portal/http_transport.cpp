#include "core/portal/http_transport.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "core/i18n/message_table_portal.h"
#include "core/util/io_error.h"
#include "core/util/secret_mask.h"
#include "core/util/text.h"

namespace tessar::portal {

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

struct Sink {
  std::string* body;
  std::size_t max;
  bool tooLarge = false;
  std::string* location;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // makes libcurl abort with a write error
  }
  sink->body->append(data, n);
  return n;
}

// Every response (a proxy's CONNECT answer, an authentication round) starts
// with a status line; only the last response's body is the answer.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    sink->body->clear();
    sink->location->clear();
  } else if (text::StartsWithIgnoreCase(line, "Location:")) {
    *sink->location = text::Trim(std::string(line.substr(9)));
  }
  return n;
}

void AddHeader(HeaderList& list, const char* header) {
  curl_slist* next = curl_slist_append(list.get(), header);
  if (!next) throw std::bad_alloc();
  list.release();
  list.reset(next);
}

// The stop of the run, watched by libcurl's progress callback.
struct StopWatch {
  const StopToken* stop;
  std::chrono::milliseconds grace;
  std::optional<std::chrono::steady_clock::time_point> seen;
  bool fired = false;
};

int WatchStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<StopWatch*>(user);
  if (!watch->stop->StopRequested()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (!watch->seen) watch->seen = now;
  if (now - *watch->seen < watch->grace) return 0;
  watch->fired = true;
  return 1;  // makes libcurl abort the transfer
}

// What is sent, to where, and where the answer goes.
void SetRequest(CURL* h, const HttpOptions& options, std::string_view body, const HeaderList& headers,
                Sink& sink, char* errorText) {
  curl_easy_setopt(h, CURLOPT_URL, options.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
#endif
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "TESSAR");
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxAnswerBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
}

void SetTimeouts(CURL* h, const HttpOptions& options, StopWatch* watch) {
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  if (options.callTimeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, options.callTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSeconds);
  if (watch) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &WatchStop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, watch);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
}

void SetProxy(CURL* h, const HttpOptions& options) {
  if (!options.proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());
  curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
}

void SetTls(CURL* h, const HttpOptions& options, curl_blob& authorities) {
  if (options.insecure) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    return;
  }
  if (options.trustedAuthorities.empty()) return;
  authorities.data = const_cast<char*>(options.trustedAuthorities.data());
  authorities.len = options.trustedAuthorities.size();
  authorities.flags = CURL_BLOB_NOCOPY;
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &authorities);
}

// Credentials asked for by the server or the proxy, kept between rounds.
struct Credentials {
  std::string proxyUser, proxyPassword, serverUser, serverPassword;
};

void SetCredentials(CURL* h, const Credentials& c) {
  if (!c.proxyUser.empty() || !c.proxyPassword.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, c.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, c.proxyPassword.c_str());
  }
  if (!c.serverUser.empty() || !c.serverPassword.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, c.serverUser.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, c.serverPassword.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
}

// The result of one round, from libcurl's code and what the handle saw.
void Decode(CURL* h, CURLcode code, const Sink& sink, const char* errorText, bool overTime,
            HttpResult& result) {
  result.answered = code == CURLE_OK;
  result.tooLarge = sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
  // The connection and stall limits end a call with the same code, sooner.
  result.timedOut = code == CURLE_OPERATION_TIMEDOUT && overTime;
  result.noAnswer = code == CURLE_GOT_NOTHING;
  result.cutShort = code == CURLE_PARTIAL_FILE;
  curl_off_t received = 0, announced = -1;
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  result.receivedBytes = received;
  result.announcedBytes = announced;
  result.status = 0;
  result.fromProxy = false;
  result.contentType.clear();
  result.error.clear();
  // A proxy may refuse before reading the body and close at once; the
  // reset can then cut its answer short after the status line.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  long connectCode = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (result.answered) {
    char* type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) result.contentType = type;
    return;
  }
  if (connectCode >= 300) {
    result.status = connectCode;
    result.fromProxy = true;
  }
  result.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
  result.body.clear();
}

// A 401 or 407 answered through the dialog: true to send again.
bool AskAgain(const HttpOptions& options, const HttpResult& result, Credentials& c) {
  const bool askProxy = result.status == 407 || (result.fromProxy && result.status == 401);
  const bool askServer = result.status == 401 && !askProxy;
  if (!(askProxy || askServer) || !options.errorDialog) return false;
  // A proxy address may carry its credentials ("user:password@host"): the
  // dialog names it without them.
  SecretMask mask;
  mask.AddUrlPassword(options.proxy);
  const std::string who =
      askProxy && !options.proxy.empty() ? mask.Apply(options.proxy) : THTTPRIO2::HostOf(options.url);
  std::string& user = askProxy ? c.proxyUser : c.serverUser;
  std::string& password = askProxy ? c.proxyPassword : c.serverPassword;
  return options.errorDialog->AskCredentials(result.status, who, user, password);
}

}  // namespace

bool THTTPRIO2::IsHttpUrl(std::string_view url) {
  return text::StartsWithIgnoreCase(url, "http://") || text::StartsWithIgnoreCase(url, "https://");
}

std::string THTTPRIO2::HostOf(std::string_view url) {
  if (!IsHttpUrl(url)) return {};
  const bool secure = text::StartsWithIgnoreCase(url, "https://");
  std::string_view rest = url.substr(url.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string host(rest);
  const auto close = host.rfind(']');
  const auto colon = host.rfind(':');
  if (colon == std::string::npos || (close != std::string::npos && colon < close)) {
    host += secure ? ":443" : ":80";
  }
  return host;
}

HttpResult THTTPRIO2::Post(const HttpOptions& options, std::string_view body) const {
  InitCurlOnce();
  HttpResult result;
  EasyHandle easy(curl_easy_init());
  if (!easy) throw std::bad_alloc();
  CURL* h = easy.get();

  HeaderList headers;
  AddHeader(headers, "SOAPAction: \"\"");
  AddHeader(headers, "Content-Type: text/xml");
  AddHeader(headers, "Expect:");

  char errorText[CURL_ERROR_SIZE] = {};
  Sink sink{&result.body, options.maxAnswerBytes, false, &result.location};
  std::optional<StopWatch> watch;
  if (options.stop) watch.emplace(StopWatch{options.stop, options.stopGrace, std::nullopt});

  SetRequest(h, options, body, headers, sink, errorText);
  SetTimeouts(h, options, watch ? &*watch : nullptr);
  SetProxy(h, options);
  curl_blob authorities{};
  SetTls(h, options, authorities);

  Credentials credentials{options.proxyUserName, options.proxyPassword, {}, {}};
  do {
    SetCredentials(h, credentials);
    result.body.clear();
    result.location.clear();
    sink.tooLarge = false;
    errorText[0] = '\0';
    const auto started = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_ABORTED_BY_CALLBACK && watch && watch->fired) throw RunStopped();
    const bool overTime =
        ReachedCallLimit(std::chrono::steady_clock::now() - started, options.callTimeoutSeconds);
    Decode(h, code, sink, errorText, overTime, result);
  } while (AskAgain(options, result, credentials));
  return result;
}

namespace {

// The whole of a small file, with the errno of a failure; a file larger than
// any bundle of certificates (a device, a mistaken path) is refused.
std::optional<std::string> ReadSmallFile(const std::string& path, int& error) {
  constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxBytes) {
      error = EFBIG;
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

bool ReachedCallLimit(std::chrono::steady_clock::duration elapsed, long limitSeconds) {
  return limitSeconds > 0 && elapsed + std::chrono::milliseconds(250) >= std::chrono::seconds(limitSeconds);
}

std::string ReadTrustedAuthorities(const std::string& caFile, Messages& messages) {
  if (caFile.empty()) return {};
  const std::string what = Messaggio(messages, ws_usws_fwbterminals::kMsg21);
  int error = 0;
  std::optional<std::string> extra = ReadSmallFile(caFile, error);
  if (!extra) throw FileError(what, caFile, error);
  if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw FileError(what, caFile, Messaggio(messages, ws_usws_fwbterminals::kMsg22));
  // CURLOPT_CAINFO_BLOB takes the place of the default bundle: it is put
  // back in front so that the public authorities stay trusted.
  std::string bundle;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info && info->cainfo) {
    int ignored = 0;
    bundle = ReadSmallFile(info->cainfo, ignored).value_or(std::string());
  }
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += *extra;
  return bundle;
}

}  // namespace tessar::portal
