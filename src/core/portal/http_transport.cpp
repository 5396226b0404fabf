#include "core/portal/http_transport.h"

#include <memory>
#include <mutex>
#include <new>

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
  if (n >= 5 && std::string_view(data, 5) == "HTTP/") sink->body->clear();
  return n;
}

void AddHeader(HeaderList& list, const char* header) {
  curl_slist* next = curl_slist_append(list.get(), header);
  if (!next) throw std::bad_alloc();
  list.release();
  list.reset(next);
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
  Sink sink{&result.body, options.maxAnswerBytes};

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
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSeconds);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxAnswerBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);

  std::string proxyUser = options.proxyUserName;
  std::string proxyPassword = options.proxyPassword;
  std::string serverUser;
  std::string serverPassword;
  if (!options.proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, options.proxy.c_str());
  curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);

  for (;;) {
    if (!proxyUser.empty() || !proxyPassword.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
    }
    if (!serverUser.empty() || !serverPassword.empty()) {
      curl_easy_setopt(h, CURLOPT_USERNAME, serverUser.c_str());
      curl_easy_setopt(h, CURLOPT_PASSWORD, serverPassword.c_str());
      curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    result.body.clear();
    sink.tooLarge = false;
    errorText[0] = '\0';
    if (options.beforePost) options.beforePost(h);

    const CURLcode code = curl_easy_perform(h);
    result.answered = code == CURLE_OK;
    result.tooLarge = sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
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
    } else {
      if (connectCode >= 300) {
        result.status = connectCode;
        result.fromProxy = true;
      }
      result.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
      result.body.clear();
    }

    const bool askProxy = result.status == 407 || (result.fromProxy && result.status == 401);
    const bool askServer = result.status == 401 && !askProxy;
    if ((askProxy || askServer) && options.errorDialog) {
      const std::string who = askProxy && !options.proxy.empty() ? options.proxy : HostOf(options.url);
      std::string& user = askProxy ? proxyUser : serverUser;
      std::string& password = askProxy ? proxyPassword : serverPassword;
      if (options.errorDialog->AskCredentials(result.status, who, user, password)) continue;
    }
    break;
  }
  return result;
}

}  // namespace tessar::portal
