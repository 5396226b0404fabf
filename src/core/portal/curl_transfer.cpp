/*
 * Sets up one libcurl easy handle from TransferOptions and runs attempts on it, each filling a
 * fresh TransferResult. The constructor applies every area's options once through the Set*
 * helpers. Perform adds the attempt's credentials, points the Sink at a local result and runs the
 * transfer. It then turns libcurl's code and info into the result's flags. WriteBody, ReadHeader
 * and WatchStop are called by libcurl during curl_easy_perform and reach the attempt through the
 * Sink and StopWatch held in CurlTransfer::State. ReadTrustedAuthorities builds the CA bundle text
 * that TlsCheck takes.
 */
#include "core/portal/curl_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>

#include "core/i18n/message_table_portal.h"
#include "core/util/io_error.h"
#include "core/util/text.h"

namespace tessar::portal {

namespace {

// curl_global_init must run before the first easy handle is made; call_once runs it a single time
// even when transfers are built on several threads.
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

// Where an attempt's answer goes.
struct Sink {
  // Points at Perform's local result only while curl_easy_perform runs, and is null between
  // attempts.
  TransferResult* result = nullptr;
  std::size_t max = 0;
};

// The stop, watched by libcurl's progress callback.
struct StopWatch {
  // Null means SetStop installs no progress callback at all.
  const StopToken* stop = nullptr;
  std::chrono::milliseconds grace{0};
  // When the stop was first seen; the grace counts from here, not from each callback.
  std::optional<std::chrono::steady_clock::time_point> seen;
  // Lets Perform tell an abort by this watch apart from other failures.
  bool fired = false;
};

// The chunk's size is checked before it is appended, so body never grows past max. With max 100
// and 90 bytes kept, a 20-byte chunk is refused whole, and none of it is kept.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->result->body.size() + n > sink->max) {
    sink->result->tooLarge = true;
    return 0;  // makes libcurl abort with a write error
  }
  sink->result->body.append(data, n);
  return n;
}

// Every response (a proxy's CONNECT answer, an authentication round) starts
// with a status line; only the last response's body is the answer. A
// proxy's request for credentials counts wherever it came: some proxies ask
// with 407 and then refuse what they were given with a bare 401.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  TransferResult& result = *static_cast<Sink*>(user)->result;
  const size_t n = size * count;
  const std::string_view line(data, n);
  // A new status line starts a new response, so whatever the earlier responses left is dropped.
  // proxyAskedCredentials is not cleared here, so it outlives the responses that follow.
  if (line.substr(0, 5) == "HTTP/") {
    result.body.clear();
    result.location.clear();
  } else if (text::StartsWithIgnoreCase(line, "Location:")) {
    result.location = text::Trim(std::string(line.substr(9)));
  } else if (text::StartsWithIgnoreCase(line, "Proxy-Authenticate:")) {
    result.proxyAskedCredentials = true;
  }
  return n;
}

// libcurl calls this repeatedly while the transfer runs. A non-zero return aborts the transfer
// with CURLE_ABORTED_BY_CALLBACK.
int WatchStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<StopWatch*>(user);
  if (!watch->stop->StopRequested()) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (!watch->seen) watch->seen = now;
  // With a grace of 2000 ms and the stop first seen at time t, calls before t+2 s return 0 so the
  // answer can still arrive. The first call at or after t+2 s aborts.
  if (now - *watch->seen < watch->grace) return 0;
  watch->fired = true;
  return 1;  // makes libcurl abort the transfer
}

void AddHeader(HeaderList& list, const std::string& header) {
  curl_slist* next = curl_slist_append(list.get(), header.c_str());
  if (!next) throw std::bad_alloc();
  // When the list was non-null, the pointer returned is the same head the unique_ptr already owns.
  // Releasing first keeps reset from freeing the list that was just extended.
  list.release();
  list.reset(next);
}

// What is asked, of where, and where the answer goes.
void SetRequest(CURL* h, const TransferOptions& options, const HeaderList& headers, Sink& sink,
                char* errorText) {
  curl_easy_setopt(h, CURLOPT_URL, options.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  // Only HTTP and HTTPS are allowed, for the URL and for any redirect. The two branches differ
  // only in how libcurl takes the protocol set: as text or as a bitmask.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, long{CURLPROTO_HTTP | CURLPROTO_HTTPS});
#endif
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Every Perform gets a new connection, closed afterwards, so each attempt goes through the proxy
  // and credentials set for it.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  // The buffer is State::errorText, which lives as long as the handle; Perform empties it before
  // each attempt.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "TESSAR");
  if (options.post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy, so the bytes are read from postBody's memory at every attempt.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, options.postBody.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.postBody.size()));
  }
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (options.connectOnly) curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
}

void SetProxy(CURL* h, const ProxyRoute& proxy) {
  if (!proxy.address.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.address.c_str());
  } else if (!proxy.followEnvironment) {
    // The settings say "no proxy": the environment's must not stand in.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  // libcurl picks the proxy's authentication scheme from the scheme the proxy offers.
  curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  if (proxy.tunnel) curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
}

void SetTls(CURL* h, const TlsCheck& tls) {
  // Makes libcurl gather the chain that ReadCertificate reads after the transfer.
  if (tls.keepCertificate) curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
  if (!tls.verify) {
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    return;
  }
  if (tls.trustedAuthorities.empty()) return;
  curl_blob authorities{};
  authorities.data = const_cast<char*>(tls.trustedAuthorities.data());
  authorities.len = tls.trustedAuthorities.size();
  // libcurl copies the blob, so the string need not outlive this call.
  authorities.flags = CURL_BLOB_COPY;
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &authorities);
}

void SetTimeLimits(CURL* h, const TimeLimits& limits) {
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  if (limits.callSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.callSeconds);
  if (limits.stallSeconds > 0) {
    // Below 1 byte per second for stallSeconds, libcurl aborts with CURLE_OPERATION_TIMEDOUT, the
    // same code the call limit gives.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  }
}

// An announced length over the limit ends the transfer at once; WriteBody
// ends one that announced none.
void SetSizeLimit(CURL* h, std::size_t maxAnswerBytes) {
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxAnswerBytes));
}

void SetStop(CURL* h, StopWatch& watch) {
  if (!watch.stop) return;
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &WatchStop);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
  // Progress callbacks are off by default; without this line WatchStop would never be called.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// This runs at every Perform on the same handle. An empty pair sets nothing, so values set by an
// earlier attempt stay in force.
void SetCredentials(CURL* h, const TransferCredentials& c) {
  if (!c.proxyUserName.empty() || !c.proxyPassword.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, c.proxyUserName.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, c.proxyPassword.c_str());
  }
  if (!c.serverUserName.empty() || !c.serverPassword.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, c.serverUserName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, c.serverPassword.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
}

// Reads only the chain's first entry and takes fields from its "Key:value" lines. Returns empty
// when libcurl gathered no chain. Otherwise it returns four strings, each empty when its line was
// absent.
std::vector<std::string> ReadCertificate(CURL* h) {
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
    return {};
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
  return {subject, issuer, start, expire};
}

}  // namespace

// Everything whose address libcurl holds (header list, error buffer, sink, watch) lives here, on
// the heap behind state_, so those addresses stay fixed for the handle's whole life.
struct CurlTransfer::State {
  EasyHandle easy;
  HeaderList headers;
  char errorText[CURL_ERROR_SIZE] = {};
  Sink sink;
  StopWatch watch;
  long callSeconds = 0;
  bool keepCertificate = false;
};

CurlTransfer::CurlTransfer(const TransferOptions& options) : state_(std::make_unique<State>()) {
  InitCurlOnce();
  State& s = *state_;
  s.easy.reset(curl_easy_init());
  if (!s.easy) throw std::bad_alloc();
  // The headers are built before SetRequest hands the list to libcurl. If anything throws, the
  // unique_ptrs free what was built.
  for (const std::string& header : options.headers) AddHeader(s.headers, header);
  s.sink.max = options.maxAnswerBytes;
  s.watch.stop = options.stop;
  s.watch.grace = options.stopGrace;
  s.callSeconds = options.limits.callSeconds;
  s.keepCertificate = options.tls.keepCertificate;

  CURL* h = s.easy.get();
  SetRequest(h, options, s.headers, s.sink, s.errorText);
  SetProxy(h, options.proxy);
  SetTls(h, options.tls);
  SetTimeLimits(h, options.limits);
  SetSizeLimit(h, options.maxAnswerBytes);
  SetStop(h, s.watch);
}

CurlTransfer::~CurlTransfer() = default;

TransferResult CurlTransfer::Perform(const TransferCredentials& credentials) {
  State& s = *state_;
  CURL* h = s.easy.get();
  SetCredentials(h, credentials);
  TransferResult result;
  // The callbacks write into this local result only during the perform; the pointer is reset to
  // null right after.
  s.sink.result = &result;
  // Emptied so that error text left by an earlier attempt is not reported for this one.
  s.errorText[0] = '\0';
  const auto started = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(h);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  s.sink.result = nullptr;

  result.completed = code == CURLE_OK;
  result.stopped = code == CURLE_ABORTED_BY_CALLBACK && s.watch.fired;
  // Set either by WriteBody, when no length was announced, or by libcurl, when an announced length
  // exceeds MAXFILESIZE.
  result.tooLarge = result.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
  // The connection and stall limits end a call with the same code, sooner.
  result.timedOut = code == CURLE_OPERATION_TIMEDOUT && ReachedCallLimit(elapsed, s.callSeconds);
  result.noAnswer = code == CURLE_GOT_NOTHING;
  result.cutShort = code == CURLE_PARTIAL_FILE;
  if (!result.completed)
    result.error = s.errorText[0] ? std::string(s.errorText) : std::string(curl_easy_strerror(code));
  curl_off_t received = 0, announced = -1;
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  result.receivedBytes = received;
  result.announcedBytes = announced;
  // A proxy may refuse before reading the body and close at once; the
  // reset can then cut its answer short after the status line.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &result.connectStatus);
  char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) result.contentType = type;
  if (s.keepCertificate) result.certificate = ReadCertificate(h);
  return result;
}

bool ReachedCallLimit(std::chrono::steady_clock::duration elapsed, long limitSeconds) {
  // With a 600 s limit, a timeout after 599.8 s counts, since 599.8 + 0.25 >= 600. A timeout from
  // a 60 s connection limit does not count, and a limit of 0 never does.
  return limitSeconds > 0 && elapsed + std::chrono::milliseconds(250) >= std::chrono::seconds(limitSeconds);
}

namespace {

// The whole of a small file, with the errno of a failure; a file larger than
// any bundle of certificates (a device, a mistaken path) is refused.
std::optional<std::string> ReadSmallFile(const std::string& path, int& error) {
  // The cap is 16 MiB. Reading stops once the text passes it, so at most the cap plus one 64 KiB
  // chunk is held.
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
    // An interrupted read is retried rather than reported.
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

// Both failures throw FileError with the kCaFileUnreadable text. An unreadable file adds its
// errno; a file without a PEM certificate header adds the kNoPemCertificate text.
std::string ReadTrustedAuthorities(const std::string& caFile, Messages& messages) {
  if (caFile.empty()) return {};
  const std::string what = Messaggio(messages, ws_usws_fwbterminals::kCaFileUnreadable);
  int error = 0;
  std::optional<std::string> extra = ReadSmallFile(caFile, error);
  if (!extra) throw FileError(what, caFile, error);
  if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw FileError(what, caFile, Messaggio(messages, ws_usws_fwbterminals::kNoPemCertificate));
  // CURLOPT_CAINFO_BLOB takes the place of the default bundle: it is put
  // back in front so that the public authorities stay trusted.
  std::string bundle;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // info->cainfo is libcurl's default CA bundle path. If that file cannot be read, the bundle is
  // the given file's certificates alone.
  if (info && info->cainfo) {
    int ignored = 0;
    bundle = ReadSmallFile(info->cainfo, ignored).value_or(std::string());
  }
  // The newline keeps the file's first BEGIN line from being glued onto the default bundle's last
  // line.
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += *extra;
  return bundle;
}

}  // namespace tessar::portal
