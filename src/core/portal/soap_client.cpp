/*
 * Builds the SOAP request of the portal's Run operation, sends it through HttpTransport and judges
 * the answer. usws_fwbterminalsWS::Run checks the endpoint and serialises the parameters with
 * BuildRunRequest. It lets the request hook rewrite that text, posts it and hands the raw body to
 * the response hook, then either raises a transport error or passes the answer to ReadRunAnswer.
 * ReadRunAnswer refuses by HTTP status and content type first, then parses the body and walks
 * envelope, body and entries with the namespace-aware helpers of the anonymous namespace. Each
 * failure leaves as an Error built from the portal message table; a well-formed answer without a
 * result comes back as nullopt.
 */
#include "core/portal/soap_client.h"

#include <optional>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "core/i18n/message_table_portal.h"
#include "core/util/error.h"
#include "core/util/secret_mask.h"
#include "core/util/text.h"

namespace tessar::portal {

namespace {

// Looks up the catalogue text of record and fills its placeholders with args in order.
std::string Message(Messages& messages, const MessageRecord& record, const std::vector<std::string>& args) {
  return text::Formatta(Messaggio(messages, record), args);
}

// An empty value gives a self-closing element, "<nomeFile/>", rather than an open and close pair
// with nothing between them.
void AppendElement(std::string& out, std::string_view name, std::string_view value) {
  out += '<';
  out += name;
  if (value.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  // XML 1.0 cannot hold most control characters; the client reports them
  // before it calls.
  out += text::XmlEscape(value, {.dropControls = true});
  out += "</";
  out += name;
  out += '>';
}

// "SOAP-ENV:Body" gives "Body"; a name without a colon comes back whole.
std::string_view LocalName(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Namespace URI of an element, from the xmlns declarations in scope.
std::string_view NamespaceOf(const pugi::xml_node& element) {
  std::string_view name = element.name();
  const auto colon = name.find(':');
  // The prefix picks the declaration to look for: "SOAP-ENV:Envelope" needs xmlns:SOAP-ENV, an
  // unprefixed name the default xmlns.
  const std::string attribute =
      colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
  // The nearest declaration wins, from the element up through its ancestors; the walk stops at the
  // document node, and an undeclared prefix gives an empty URI, which matches none of the
  // namespaces it is compared with.
  for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

bool Is(const pugi::xml_node& element, std::string_view local, std::string_view ns) {
  return LocalName(element.name()) == local && NamespaceOf(element) == ns;
}

// Skips text, comments and processing instructions; a parent with no element child gives a null
// node.
pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) return n;
  }
  return {};
}

// All the character data of an element: a value may arrive split in several
// text and CDATA pieces.
std::string TextOf(const pugi::xml_node& element) {
  std::string out;
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }
  return out;
}

// Child elements in document order, other node kinds left out; the shape checks of ReadRunAnswer
// count these.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) out.push_back(n);
  }
  return out;
}

// Character data directly in the element; blanks between elements are not
// kept by the parser.
bool HasText(const pugi::xml_node& element) {
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return true;
  }
  return false;
}

// XML holds no NUL character, and the parser stops at one without a word:
// what follows it, a second envelope say, would go unseen.
bool HoldsNul(std::string_view bytes, pugi::xml_encoding encoding) {
  // The width of one code unit in the detected encoding: a NUL is a whole unit of zero bytes, so
  // the UTF-16LE 'A' (0x41 0x00) is not one.
  std::size_t unit = 1;
  if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be) unit = 2;
  if (encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be) unit = 4;
  // Steps unit by unit from the start; trailing bytes that do not fill a whole unit are not looked
  // at.
  for (std::size_t i = 0; i + unit <= bytes.size(); i += unit) {
    if (bytes.substr(i, unit).find_first_not_of('\0') == std::string_view::npos) return true;
  }
  return false;
}

// First child element whose local name matches, whatever its prefix or namespace; no match gives a
// null node, whose text TextOf reads as empty.
pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && LocalName(n.name()) == local) return n;
  }
  return {};
}

// A header value fit for one line of the log: control characters left out,
// a hostile length cut.
std::string OneLine(std::string_view value) {
  // A limit on output bytes, checked before each character, so the last character appended may
  // carry it a few bytes past 300.
  constexpr std::size_t kMax = 300;
  std::string out;
  std::size_t i = 0;
  while (i < value.size() && out.size() < kMax) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Controls and DEL are dropped without a trace: "a\tb" gives "ab".
    if (c < 32 || c == 127) {
      ++i;
      continue;
    }
    // Copies one character at a time, as long as text::Utf8CharLength measures it.
    const std::size_t length = text::Utf8CharLength(value, i);
    out.append(value.substr(i, length));
    i += length;
  }
  // Marks a cut: a 400-character ASCII location gives its first 300 characters and "...". Anything
  // left over, even control characters alone, adds the mark.
  if (i < value.size()) out += "...";
  return out;
}

// A prefix match that ignores case, so "TEXT/HTML; charset=utf-8" counts as well.
bool IsTextAnswer(std::string_view contentType) {
  return text::StartsWithIgnoreCase(contentType, "text/plain") ||
         text::StartsWithIgnoreCase(contentType, "text/html");
}

}  // namespace

// Plain concatenation with no separator added: a URL ending in "servlet/" gives
// ".../servlet/usws_fwbterminals".
std::string ServiceEndpoint(std::string_view normalisedUrl) {
  return std::string(normalisedUrl) + std::string(ServiceName);
}

std::string BuildRunRequest(const RunParameters& p) {
  std::string out;
  // Room for the fixed markup plus the payload, the largest parameter, so that the appends below
  // rarely reallocate.
  out.reserve(512 + p.file.size());
  out += "<?xml version=\"1.0\"?>\r\n";
  out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  out += SoapEnvelopeNamespace;
  out +=
      "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  // The operation element declares the service namespace as default, so the ten unprefixed
  // parameter elements belong to it.
  out += "<SOAP-ENV:Body><usws_fwbterminals_Run xmlns=\"";
  out += ServiceNamespace;
  out += "\">";
  // The order of these calls is the order of the parameters on the wire.
  AppendElement(out, "m_UserName", p.m_UserName);
  AppendElement(out, "m_Password", p.m_Password);
  AppendElement(out, "m_Company", p.m_Company);
  AppendElement(out, "codiceAmbiente", p.codiceAmbiente);
  AppendElement(out, "applicativo", p.applicativo);
  AppendElement(out, "codiceTracciato", p.codiceTracciato);
  AppendElement(out, "codiceImpianto", p.codiceImpianto);
  AppendElement(out, "postazione", p.postazione);
  AppendElement(out, "nomeFile", p.nomeFile);
  AppendElement(out, "file", p.file);
  out += "</usws_fwbterminals_Run></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return out;
}

// The proxy as a message names it: an address may carry its credentials
// ("user:password@host"), and a message may reach a screen or a log.
std::string ShownProxy(const HttpOptions& options) {
  // Registers the password part of the proxy address with the mask and applies it to the same
  // text, so that user and host stay readable.
  SecretMask mask;
  mask.AddUrlPassword(options.proxy);
  return mask.Apply(options.proxy);
}

std::string DescribeHost(const HttpOptions& options) {
  std::string where = HttpTransport::HostOf(options.url);
  if (!options.proxy.empty()) where += " (proxy " + ShownProxy(options) + ")";
  return where;
}

void RaiseTransportError(const HttpResult& failure, const HttpOptions& options, Messages& messages) {
  const std::string status = std::to_string(failure.status);
  // The checks run from the most specific case: a call that was too large or timed out is reported
  // as such, whatever its status.
  if (failure.tooLarge) {
    throw Error(Message(messages, ws_usws_fwbterminals::kAnswerTooLarge,
                        {DescribeHost(options), std::to_string(options.maxAnswerBytes)}));
  }
  if (failure.timedOut) {
    throw Error(Message(messages, ws_usws_fwbterminals::kTimedOut,
                        {DescribeHost(options), std::to_string(options.callTimeoutSeconds)}));
  }
  // Messages about credentials or the tunnel name the proxy when one is set, and the portal host
  // otherwise.
  const std::string proxy = options.proxy.empty() ? HttpTransport::HostOf(options.url) : ShownProxy(options);
  // A 401 that comes from the proxy is read as the proxy's own demand for credentials, as a 407
  // is.
  if (failure.status == 407 || (failure.fromProxy && failure.status == 401)) {
    throw Error(Message(messages, ws_usws_fwbterminals::kProxyNeedsCredentials, {proxy, status}));
  }
  // Any other answer from the proxy means it would not open the way to the portal; the message
  // gives the status with both hosts.
  if (failure.fromProxy) {
    throw Error(Message(messages, ws_usws_fwbterminals::kProxyRefusedTunnel,
                        {proxy, HttpTransport::HostOf(options.url), status}));
  }
  if (failure.status == 401) {
    throw Error(
        Message(messages, ws_usws_fwbterminals::kPortalNeedsCredentials, {DescribeHost(options), status}));
  }
  if (failure.noAnswer)
    throw Error(Message(messages, ws_usws_fwbterminals::kClosedWithoutAnswer, {DescribeHost(options)}));
  // A negative announcedBytes means the answer announced no length, so only the bytes received can
  // be given.
  if (failure.cutShort && failure.announcedBytes >= 0) {
    throw Error(Message(messages, ws_usws_fwbterminals::kAnswerCutShort,
                        {DescribeHost(options), std::to_string(failure.receivedBytes),
                         std::to_string(failure.announcedBytes)}));
  }
  if (failure.cutShort) {
    throw Error(Message(messages, ws_usws_fwbterminals::kAnswerCutBeforeEnd,
                        {DescribeHost(options), std::to_string(failure.receivedBytes)}));
  }
  // Falls back to the transport's own error text when no flag explains the failure.
  throw Error(Message(messages, ws_usws_fwbterminals::kCallFailed, {DescribeHost(options), failure.error}));
}

std::optional<std::string> ReadRunAnswer(const HttpResult& answer, const std::string& host,
                                         Messages& messages) {
  const std::string status = std::to_string(answer.status);
  // Status checks come before the body is looked at: a 401 or 407 is named whatever the body
  // holds.
  if (answer.status == 401) {
    throw Error(Message(messages, ws_usws_fwbterminals::kPortalNeedsCredentials, {host, status}));
  }
  if (answer.status == 407) {
    throw Error(Message(messages, ws_usws_fwbterminals::kProxyNeedsCredentials, {host, status}));
  }
  // A redirection with a Location is reported with that target cut to one log line; a 302 without
  // one falls to the next check as a plain status.
  if (answer.status >= 300 && answer.status < 400 && !answer.location.empty()) {
    throw Error(Message(messages, ws_usws_fwbterminals::kRedirectNotFollowed,
                        {host, status, OneLine(answer.location)}));
  }
  // A 500 is let through because a SOAP fault arrives with it and carries the portal's reason.
  if (answer.status >= 300 && answer.status != 500) {
    throw Error(Message(messages, ws_usws_fwbterminals::kHttpStatus, {host, status}));
  }
  // A text/plain or text/html answer is refused by its declared type before any parsing.
  if (IsTextAnswer(answer.contentType)) {
    throw Error(
        Message(messages, ws_usws_fwbterminals::kNotSoapContentType, {host, answer.contentType, status}));
  }
  // A 500 says the portal failed; only its fault can tell how.
  const auto notFault = [&] {
    return Error(Message(messages, ws_usws_fwbterminals::kHttp500WithoutFault, {host}));
  };
  // Under 500 a malformed body is reported as a 500 without a fault, which says more than "not
  // SOAP".
  const auto notEnvelope = [&] {
    if (answer.status == 500) return notFault();
    return Error(Message(messages, ws_usws_fwbterminals::kNotSoapMessage, {host, status}));
  };

  // Line ends are kept as sent: a result "true" followed by a line end is not "true".
  // Parsed as a fragment so that text around the envelope is kept, to be refused.
  pugi::xml_document doc;
  // parse_eol is removed so that CR LF stays in values; parse_fragment accepts several top-level
  // nodes so that they can be seen and refused; doctype, comment and PI nodes are kept for the
  // checks below.
  const auto parsed = doc.load_buffer(answer.body.data(), answer.body.size(),
                                      (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_doctype |
                                          pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment);
  // The encoding the parser detected decides the code-unit width HoldsNul tests.
  if (!parsed || HoldsNul(answer.body, parsed.encoding)) throw notEnvelope();
  // SOAP forbids a document type declaration; its entities are never
  // expanded, and an answer that declares some is no answer at all.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype)
      throw Error(Message(messages, ws_usws_fwbterminals::kDoctypeNotAllowed, {host}));
  }
  // The envelope is the whole message: before it a prolog (comments,
  // processing instructions), after it nothing but blanks.
  pugi::xml_node envelope;
  // Whitespace between top-level nodes is not kept, so only real content refuses the answer: any
  // text or CDATA at top level, and any node at all after the envelope element, a comment
  // included.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (envelope || n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) throw notEnvelope();
    if (n.type() == pugi::node_element) envelope = n;
  }
  // The single element must be Envelope in the SOAP 1.1 envelope namespace, under whatever prefix.
  if (!envelope || !Is(envelope, "Envelope", SoapEnvelopeNamespace)) throw notEnvelope();
  pugi::xml_node body;
  // The first Body among the envelope's child elements is taken; a Header before it is passed
  // over.
  for (pugi::xml_node n = FirstElement(envelope); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && Is(n, "Body", SoapEnvelopeNamespace)) {
      body = n;
      break;
    }
  }
  if (!body) throw notEnvelope();
  const std::vector<pugi::xml_node> entries = Elements(body);
  // A body with no element in it is no answer.
  if (entries.empty()) throw notEnvelope();
  // A fault anywhere in the body outweighs whatever else it holds.
  for (const pugi::xml_node& entry : entries) {
    if (!Is(entry, "Fault", SoapEnvelopeNamespace)) continue;
    // A non-empty fault string is raised as it stands, untranslated; only when it is empty does
    // the message name the host and the fault code.
    std::string faultString = TextOf(ChildByLocalName(entry, "faultstring"));
    if (!faultString.empty()) throw Error(faultString);
    throw Error(Message(messages, ws_usws_fwbterminals::kSoapFault,
                        {host, TextOf(ChildByLocalName(entry, "faultcode"))}));
  }
  // A 500 reaching this point had a well-formed envelope but no fault.
  if (answer.status == 500) throw notFault();

  // The operation's own answer, alone in the body, holding one element of
  // text and nothing else: any other shape is no result.
  if (entries.size() != 1 || LocalName(entries[0].name()) != RunResponseName) return std::nullopt;
  const pugi::xml_node response = entries[0];
  // Text directly in the response element, beside the result, makes the shape unknown.
  if (HasText(response)) return std::nullopt;
  const std::vector<pugi::xml_node> results = Elements(response);
  // Exactly one child holding no elements: its text, possibly split over text and CDATA pieces, is
  // the result, and an empty child gives an empty string, not nullopt.
  if (results.size() != 1 || !Elements(results[0]).empty()) return std::nullopt;
  return TextOf(results[0]);
}

usws_fwbterminalsWS::usws_fwbterminalsWS(std::string endpoint, const HttpTransport& transport,
                                         HttpOptions options, SoapHooks hooks, Messages& messages)
    : endpoint_(std::move(endpoint)),
      transport_(transport),
      options_(std::move(options)),
      hooks_(std::move(hooks)),
      messages_(messages) {
  // The endpoint given here overrides whatever url the options came with.
  options_.url = endpoint_;
}

std::optional<std::string> usws_fwbterminalsWS::usws_fwbterminals_Run(
    const std::string& m_UserName, const std::string& m_Password, const std::string& m_Company,
    const std::string& codiceAmbiente, const std::string& applicativo, const std::string& codiceTracciato,
    const std::string& codiceImpianto, const std::string& postazione, const std::string& nomeFile,
    const std::string& file_) {
  // Packs the ten arguments in wire order; file_ goes to the "file" element.
  return Run(RunParameters{m_UserName, m_Password, m_Company, codiceAmbiente, applicativo, codiceTracciato,
                           codiceImpianto, postazione, nomeFile, file_});
}

std::optional<std::string> usws_fwbterminalsWS::Run(const RunParameters& parameters) {
  // Refused before any request is built, so neither hook runs for an address IsHttpUrl rejects.
  if (!HttpTransport::IsHttpUrl(endpoint_)) {
    throw Error(Message(messages_, ws_usws_fwbterminals::kPortalAddressNotAllowed, {endpoint_}));
  }
  std::string request = BuildRunRequest(parameters);
  // The hook sees the serialised text and may replace it; what it leaves is what Post sends.
  if (hooks_.request) hooks_.request(request);
  const HttpResult answer = transport_.Post(options_, request);
  // A call that got no answer throws here and never reaches the response hook.
  if (!answer.answered) RaiseTransportError(answer, options_, messages_);
  // Runs before any status is judged, so the answer's copy is kept even when the call then fails.
  if (hooks_.response) hooks_.response(answer.body);
  // A 407 goes through RaiseTransportError so that the message names the proxy in place of the
  // portal host.
  if (answer.status == 407) RaiseTransportError(answer, options_, messages_);
  return ReadRunAnswer(answer, DescribeHost(options_), messages_);
}

usws_fwbterminalsWS GetServiceInterface(const std::string& address, const HttpTransport& transport,
                                        HttpOptions options, SoapHooks hooks, Messages& messages) {
  // An empty address selects DefaultEndpoint; any other is used as given.
  std::string endpoint = address.empty() ? std::string(DefaultEndpoint) : address;
  return usws_fwbterminalsWS(std::move(endpoint), transport, std::move(options), std::move(hooks), messages);
}

}  // namespace tessar::portal
