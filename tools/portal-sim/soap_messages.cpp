/*
 * Reads and writes the SOAP 1.1 messages of usws_fwbterminals_Run with pugixml. ReadCall checks
 * the envelope from the top down: a root Envelope, a Body, exactly one Run element, then ten
 * parameters in ParameterNames order. It stops at the first mismatch and describes it in error.
 * Namespaces are resolved by hand from xmlns attributes on an element and its ancestors. The
 * writers build text by concatenation and pass caller-supplied text through Escape. Wsdl lists the
 * parameters from the same ParameterNames table that ReadCall checks against.
 */
#include "soap_messages.h"

#include <pugixml.hpp>
#include <string_view>
#include <vector>

namespace tessar::portal_sim {
namespace {

constexpr std::string_view SoapNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view ServiceNs = "http://usws_fwbterminals.ws.localhost/";
// The order is the contract: ReadCall matches parameters by position, so values[i] always holds
// the parameter named ParameterNames[i].
constexpr const char* ParameterNames[ParameterCount] = {
    "m_UserName",      "m_Password",     "m_Company",  "codiceAmbiente", "applicativo",
    "codiceTracciato", "codiceImpianto", "postazione", "nomeFile",       "file"};

// Apostrophes pass through unchanged; every attribute written in this file is double-quoted, so
// they need no escaping.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "S:Body" gives "Body"; a name without a prefix comes back whole.
std::string_view LocalName(std::string_view q) {
  const auto colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

// For "S:Body" it looks for xmlns:S on the element and then on each ancestor element. For an
// unprefixed name it looks for the default xmlns. An undeclared prefix gives an empty view, which
// never equals the service or SOAP namespace. The view points into the parsed document, so it
// lives only as long as that document.
std::string_view NamespaceOf(const pugi::xml_node& element) {
  const std::string_view name = element.name();
  const auto colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  return {};
}

bool Is(const pugi::xml_node& e, std::string_view local, std::string_view ns) {
  return e.type() == pugi::node_element && LocalName(e.name()) == local && NamespaceOf(e) == ns;
}

// Only element children are kept, so whitespace, comments and processing instructions between tags
// do not count toward the sizes checked in ReadCall.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) out.push_back(n);
  }
  return out;
}

// Only direct text and CDATA children are joined: "a<![CDATA[b]]>c" gives "abc", text inside
// nested elements is skipped, and an empty element gives "".
std::string TextOf(const pugi::xml_node& e) {
  std::string out;
  for (pugi::xml_node n = e.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }
  return out;
}

std::string Envelope(const std::string& bodyContent) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope xmlns:S=\"" + std::string(SoapNs) +
         "\"><S:Body>" + bodyContent + "</S:Body></S:Envelope>";
}

}  // namespace

SoapCall ReadCall(const std::string& body) {
  SoapCall call;
  pugi::xml_document doc;
  // Clearing parse_eol keeps carriage returns in parameter values as sent, instead of turning CR
  // LF into LF.
  const auto parsed =
      doc.load_buffer(body.data(), body.size(), pugi::parse_default & ~pugi::parse_eol, pugi::encoding_utf8);
  if (!parsed) {
    call.error = std::string("not XML: ") + parsed.description();
    return call;
  }
  const pugi::xml_node envelope = doc.document_element();
  if (!Is(envelope, "Envelope", SoapNs)) {
    call.error = "the root is not a SOAP 1.1 Envelope";
    return call;
  }
  pugi::xml_node bodyElement;
  // Children that are not Body, such as a Header, are ignored; if several Body elements appear,
  // the last one is used.
  for (const auto& e : Elements(envelope)) {
    if (Is(e, "Body", SoapNs)) bodyElement = e;
  }
  if (!bodyElement) {
    call.error = "no SOAP Body";
    return call;
  }
  const auto operations = Elements(bodyElement);
  if (operations.size() != 1 || !Is(operations[0], "usws_fwbterminals_Run", ServiceNs)) {
    call.error = "the Body does not hold one usws_fwbterminals_Run in the service namespace";
    return call;
  }
  const auto parameters = Elements(operations[0]);
  // The count must be exactly ten; a missing or extra element is rejected before any names are
  // checked.
  if (parameters.size() != 10) {
    call.error = "usws_fwbterminals_Run holds " + std::to_string(parameters.size()) + " parameters, not 10";
    return call;
  }
  for (std::size_t i = 0; i < 10; ++i) {
    // For example, a first element m_Password yields "parameter 1 is m_Password, not m_UserName in
    // the service namespace"; the reported name keeps its prefix.
    if (!Is(parameters[i], ParameterNames[i], ServiceNs)) {
      call.error = "parameter " + std::to_string(i + 1) + " is " + parameters[i].name() + ", not " +
                   ParameterNames[i] + " in the service namespace";
      return call;
    }
    // Values are filled in order, so after an error at position i the earlier values are already
    // set.
    call.values[i] = TextOf(parameters[i]);
  }
  return call;
}

std::string FaultEnvelope(const std::string& text) {
  return Envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>" + Escape(text) +
                  "</faultstring></S:Fault>");
}

std::string ResultEnvelope(const std::string& result) {
  // The return element has no prefix and no default namespace in scope, so it is unqualified.
  return Envelope("<ns2:usws_fwbterminals_RunResponse xmlns:ns2=\"" + std::string(ServiceNs) + "\"><return>" +
                  Escape(result) + "</return></ns2:usws_fwbterminals_RunResponse>");
}

// The address ends up inside a double-quoted attribute, which is why it goes through Escape.
std::string Wsdl(const std::string& address) {
  const std::string ns(ServiceNs);
  std::string params;
  for (const char* name : ParameterNames) {
    params += "<xs:element name=\"" + std::string(name) + "\" type=\"xs:string\" minOccurs=\"0\"/>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
         "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\""
         " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"" +
         ns + "\" targetNamespace=\"" + ns +
         "\" name=\"usws_fwbterminalsWSService\">"
         "<types><xs:schema targetNamespace=\"" +
         ns +
         "\" elementFormDefault=\"qualified\">"
         "<xs:element name=\"usws_fwbterminals_Run\"><xs:complexType><xs:sequence>" +
         params +
         "</xs:sequence></xs:complexType></xs:element>"
         "<xs:element name=\"usws_fwbterminals_RunResponse\"><xs:complexType><xs:sequence>"
         "<xs:element name=\"return\" type=\"xs:string\" minOccurs=\"0\"/>"
         "</xs:sequence></xs:complexType></xs:element></xs:schema></types>"
         "<message name=\"usws_fwbterminals_Run\"><part name=\"parameters\" "
         "element=\"tns:usws_fwbterminals_Run\"/></message>"
         "<message name=\"usws_fwbterminals_RunResponse\"><part name=\"parameters\" "
         "element=\"tns:usws_fwbterminals_RunResponse\"/></message>"
         "<portType name=\"usws_fwbterminalsWS\"><operation name=\"usws_fwbterminals_Run\">"
         "<input message=\"tns:usws_fwbterminals_Run\"/><output "
         "message=\"tns:usws_fwbterminals_RunResponse\"/>"
         "</operation></portType>"
         "<binding name=\"usws_fwbterminalsWSPortBinding\" type=\"tns:usws_fwbterminalsWS\">"
         "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\" style=\"document\"/>"
         "<operation name=\"usws_fwbterminals_Run\"><soap:operation soapAction=\"\"/>"
         "<input><soap:body use=\"literal\"/></input><output><soap:body use=\"literal\"/></output>"
         "</operation></binding>"
         "<service name=\"usws_fwbterminalsWSService\"><port name=\"usws_fwbterminalsWSPort\" "
         "binding=\"tns:usws_fwbterminalsWSPortBinding\"><soap:address location=\"" +
         Escape(address) +
         "\"/>"
         "</port></service></definitions>";
}

}  // namespace tessar::portal_sim
