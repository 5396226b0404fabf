/*
 * Sends one SOAP POST through CurlTransfer and repeats it while the error dialog supplies
 * credentials for a 401 or 407. Post builds TransferOptions from HttpOptions and runs an attempt
 * with the proxy credentials. Decode turns each TransferResult into an HttpResult, and AskAgain
 * decides whether to run again on the same handle with the credentials the dialog left. HostOf
 * gives the "host:port" the dialog names for a server.
 */
#include "core/portal/http_transport.h"

#include "core/portal/curl_transfer.h"
#include "core/util/secret_mask.h"
#include "core/util/text.h"

namespace tessar::portal {

namespace {

// A delivery's call as the libcurl layer takes it.
TransferOptions TransferOptionsOf(const HttpOptions& options, std::string_view body) {
  TransferOptions t;
  t.url = options.url;
  // An empty proxy leaves the environment's in force.
  t.proxy.address = options.proxy;
  t.tls.verify = !options.insecure;
  t.tls.trustedAuthorities = options.trustedAuthorities;
  t.limits.connectSeconds = options.connectTimeoutSeconds;
  t.limits.callSeconds = options.callTimeoutSeconds;
  t.limits.stallSeconds = options.lowSpeedTimeSeconds;
  t.maxAnswerBytes = options.maxAnswerBytes;
  t.stop = options.stop;
  t.stopGrace = options.stopGrace;
  t.post = true;
  t.postBody = body;
  // An empty Expect header stops libcurl from sending Expect: 100-continue and waiting on it
  // before the body.
  t.headers = {"SOAPAction: \"\"", "Content-Type: text/xml", "Expect:"};
  return t;
}

// The result of one round.
HttpResult Decode(TransferResult&& t) {
  HttpResult result;
  result.answered = t.completed;
  result.tooLarge = t.tooLarge;
  result.timedOut = t.timedOut;
  result.noAnswer = t.noAnswer;
  result.cutShort = t.cutShort;
  result.receivedBytes = t.receivedBytes;
  result.announcedBytes = t.announcedBytes;
  result.status = t.status;
  result.location = std::move(t.location);
  if (result.answered) {
    result.contentType = std::move(t.contentType);
    result.body = std::move(t.body);
    return result;
  }
  // On a failed transfer, a CONNECT answered with 300 or more becomes the status, marked as the
  // proxy's.
  if (t.connectStatus >= 300) {
    result.status = t.connectStatus;
    result.fromProxy = true;
  }
  result.error = std::move(t.error);
  return result;
}

// A 401 or 407 answered through the dialog: true to send again.
bool AskAgain(const HttpOptions& options, const HttpResult& result, TransferCredentials& c) {
  // A 401 that came from a proxy's CONNECT counts as the proxy asking. Without an errorDialog
  // nothing is asked, and the call ends with the status.
  const bool askProxy = result.status == 407 || (result.fromProxy && result.status == 401);
  const bool askServer = result.status == 401 && !askProxy;
  if (!(askProxy || askServer) || !options.errorDialog) return false;
  // A proxy address may carry its credentials ("user:password@host"): the
  // dialog names it without them.
  SecretMask mask;
  mask.AddUrlPassword(options.proxy);
  const std::string who =
      askProxy && !options.proxy.empty() ? mask.Apply(options.proxy) : HttpTransport::HostOf(options.url);
  // These are references into the credentials, so the dialog's edits are what the next round
  // sends.
  std::string& user = askProxy ? c.proxyUserName : c.serverUserName;
  std::string& password = askProxy ? c.proxyPassword : c.serverPassword;
  return options.errorDialog->AskCredentials(result.status, who, user, password);
}

}  // namespace

bool HttpTransport::IsHttpUrl(std::string_view url) {
  return text::StartsWithIgnoreCase(url, "http://") || text::StartsWithIgnoreCase(url, "https://");
}

std::string HttpTransport::HostOf(std::string_view url) {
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

HttpResult HttpTransport::Post(const HttpOptions& options, std::string_view body) const {
  CurlTransfer transfer(TransferOptionsOf(options, body));
  // The first round sends only the proxy's credentials; server credentials come from the dialog.
  TransferCredentials credentials{options.proxyUserName, options.proxyPassword, {}, {}};
  HttpResult result;
  do {
    TransferResult round = transfer.Perform(credentials);
    if (round.stopped) throw RunStopped();
    result = Decode(std::move(round));
  } while (AskAgain(options, result, credentials));
  return result;
}

}  // namespace tessar::portal
