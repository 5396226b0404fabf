#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/i18n/message_table_portal.h"
#include "core/i18n/messages.h"
#include "core/portal/http_transport.h"

namespace tessar::portal {

inline constexpr std::string_view ServiceName = "usws_fwbterminals";
inline constexpr std::string_view ServiceNamespace = "http://usws_fwbterminals.ws.localhost/";
// The operation's answer element; only its local name counts, whatever the prefix.
inline constexpr std::string_view RunResponseName = "usws_fwbterminals_RunResponse";
inline constexpr std::string_view SoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
// Catalogue unit of the service's own error messages.
inline constexpr std::string_view ServiceUnit = ws_usws_fwbterminals::kUnit;
// Used only when no address is given; the program always gives one.
inline constexpr std::string_view DefaultEndpoint =
    "http://localhost:8080/WOLDERAN/servlet/usws_fwbterminals";

// The ten parameters of usws_fwbterminals_Run, in their order on the wire.
struct RunParameters {
  std::string m_UserName;
  std::string m_Password;
  std::string m_Company;
  std::string codiceAmbiente;
  std::string applicativo;
  std::string codiceTracciato;
  std::string codiceImpianto;
  std::string postazione;
  std::string nomeFile;
  std::string file;  // file_ in the interface, "file" on the wire
};

// Normalised portal URL (ending in "servlet/") + the service name.
std::string ServiceEndpoint(std::string_view normalisedUrl);

// The request document of one call: declaration without encoding, the
// envelope with its three prefixes, the operation element in the service
// namespace and the ten parameters, markup characters escaped.
std::string BuildRunRequest(const RunParameters& parameters);

// Judges an answer that arrived and returns the operation's result: the text
// of the only child element of the operation's response element, when that
// element is the body's only entry and holds nothing else. Any other SOAP
// answer (another operation's, a second child, a child with elements of its
// own) has no result: nullopt, which the caller takes as a refusal. Raises
// Error for a status of 300 or more (500 excepted), a text/plain or text/html
// answer, a SOAP fault anywhere in the body (its fault string is the message),
// a 500 without a fault, and anything that is not one SOAP envelope alone
// (text or markup after it included).
std::optional<std::string> ReadRunAnswer(const HttpResult& answer, const std::string& host,
                                         Messages& messages);

// "host:port" of the URL, followed by " (proxy ...)" when one is set.
std::string DescribeHost(const HttpOptions& options);

// Raises the Error for a call that got no answer, or whose answer came from
// the proxy.
[[noreturn]] void RaiseTransportError(const HttpResult& failure, const HttpOptions& options,
                                      Messages& messages);

// Hooks on the serialised request (which it may rewrite) and on the raw
// answer, run by every call.
struct SoapHooks {
  std::function<void(std::string& request)> request;
  std::function<void(const std::string& response)> response;
};

// The portal's service interface bound to one endpoint and transport.
class usws_fwbterminalsWS {
 public:
  usws_fwbterminalsWS(std::string endpoint, const HttpTransport& transport, HttpOptions options,
                      SoapHooks hooks, Messages& messages);

  // The result as ReadRunAnswer gives it: nullopt when the answer holds none.
  std::optional<std::string> usws_fwbterminals_Run(
      const std::string& m_UserName, const std::string& m_Password, const std::string& m_Company,
      const std::string& codiceAmbiente, const std::string& applicativo, const std::string& codiceTracciato,
      const std::string& codiceImpianto, const std::string& postazione, const std::string& nomeFile,
      const std::string& file_);
  std::optional<std::string> Run(const RunParameters& parameters);

  const std::string& Endpoint() const { return endpoint_; }

 private:
  std::string endpoint_;
  const HttpTransport& transport_;
  HttpOptions options_;
  SoapHooks hooks_;
  Messages& messages_;
};

// An empty address selects DefaultEndpoint. options.url is replaced by the
// address: every call connects anew with the options given here.
usws_fwbterminalsWS GetServiceInterface(const std::string& address, const HttpTransport& transport,
                                        HttpOptions options, SoapHooks hooks, Messages& messages);

}  // namespace tessar::portal
