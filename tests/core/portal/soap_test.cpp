#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/portal/http_transport.h"
#include "core/portal/soap_client.h"
#include "core/util/error.h"

namespace tessar::portal {
namespace {

const std::string Declaration = "<?xml version=\"1.0\"?>\r\n";
const std::string EnvelopeOpen =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body><usws_fwbterminals_Run xmlns=\"http://usws_fwbterminals.ws.localhost/\">";
const std::string EnvelopeClose = "</usws_fwbterminals_Run></SOAP-ENV:Body></SOAP-ENV:Envelope>";

TEST(BuildRunRequest, TenElementsInOrderEscapedEmptyWhenEmpty) {
  const RunParameters p{"a&b",  "",   "AMB",        "AMB",      "TES",
                        "T<1>", "IM", "say \"hi\"", "TESSAR+2", "#####PAYLOAD#####"};
  EXPECT_EQ(BuildRunRequest(p),
            Declaration + EnvelopeOpen +
                "<m_UserName>a&amp;b</m_UserName><m_Password/><m_Company>AMB</m_Company>"
                "<codiceAmbiente>AMB</codiceAmbiente><applicativo>TES</applicativo>"
                "<codiceTracciato>T&lt;1&gt;</codiceTracciato><codiceImpianto>IM</codiceImpianto>"
                "<postazione>say &quot;hi&quot;</postazione><nomeFile>TESSAR+2</nomeFile>"
                "<file>#####PAYLOAD#####</file>" +
                EnvelopeClose);
}

TEST(ServiceEndpoint, AddsTheServiceNameToTheNormalisedUrl) {
  EXPECT_EQ(ServiceEndpoint("http://localhost:8080/WOLDERAN/servlet/"),
            "http://localhost:8080/WOLDERAN/servlet/usws_fwbterminals");
}

TEST(HostOf, NamesHostAndPort) {
  EXPECT_EQ(HttpTransport::HostOf("http://portal.example/WOLDERAN/servlet/x"), "portal.example:80");
  EXPECT_EQ(HttpTransport::HostOf("HTTPS://portal.example/x"), "portal.example:443");
  EXPECT_EQ(HttpTransport::HostOf("http://u:p@127.0.0.1:8080/x?y"), "127.0.0.1:8080");
  EXPECT_EQ(HttpTransport::HostOf("http://[::1]/x"), "[::1]:80");
  EXPECT_EQ(HttpTransport::HostOf("ftp://host/x"), "");
}

HttpResult Answer(std::string body, long status = 200, std::string type = "text/xml; charset=utf-8") {
  HttpResult r;
  r.answered = true;
  r.status = status;
  r.contentType = std::move(type);
  r.body = std::move(body);
  return r;
}

std::string Soap(const std::string& inBody, const std::string& prefix = "S") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix +
         "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body>" + inBody + "</" + prefix +
         ":Body></" + prefix + ":Envelope>";
}

// ASCII text as UTF-16LE, with its byte order mark.
std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

const std::string ResponseOpen =
    "<ns2:usws_fwbterminals_RunResponse xmlns:ns2=\"http://usws_fwbterminals.ws.localhost/\">";
const std::string ResponseClose = "</ns2:usws_fwbterminals_RunResponse>";

TEST(ReadRunAnswer, ResultIsTheTextOfTheOnlyChild) {
  struct Case {
    const char* name;
    std::string body;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"plain", Soap(ResponseOpen + "<return>true</return>" + ResponseClose), "true"},
      {"line end kept", Soap(ResponseOpen + "<return>true\r\n</return>" + ResponseClose), "true\r\n"},
      {"blanks kept", Soap(ResponseOpen + "<return> true</return>" + ResponseClose), " true"},
      {"entities decoded", Soap(ResponseOpen + "<return>a&amp;b</return>" + ResponseClose), "a&b"},
      {"text and CDATA joined", Soap(ResponseOpen + "<return>tr<![CDATA[ue]]></return>" + ResponseClose),
       "true"},
      {"empty element", Soap(ResponseOpen + "<return/>" + ResponseClose), ""},
      {"default namespace, header first",
       "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Header/><Body>"
       "<usws_fwbterminals_RunResponse xmlns=\"http://usws_fwbterminals.ws.localhost/\"><return>TRUE</return>"
       "</usws_fwbterminals_RunResponse></Body></Envelope>",
       "TRUE"},
      {"other prefix", Soap(ResponseOpen + "<return>1</return>" + ResponseClose, "soapenv"), "1"},
      {"UTF-16", Utf16Le(Soap(ResponseOpen + "<return>true</return>" + ResponseClose).substr(38)), "true"},
      {"blanks and comments around",
       " <!-- a -->\r\n" + Soap(ResponseOpen + "<return>x</return>" + ResponseClose) + " \r\n\t", "x"},
  };
  DefaultMessages messages;
  for (const auto& c : cases) {
    EXPECT_EQ(ReadRunAnswer(Answer(c.body), "h:1", messages).value_or("(none)"), c.result) << c.name;
  }
}

// Answers in a SOAP envelope that are not the operation's one result: the
// caller refuses the file.
TEST(ReadRunAnswer, NoResultUnlessTheOperationsResponseHoldsOneTextElement) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"another operation", Soap("<pingResponse><ok>true</ok></pingResponse>")},
      {"no child", Soap(ResponseOpen + ResponseClose)},
      {"two children", Soap(ResponseOpen + "<return>true</return><return>true</return>" + ResponseClose)},
      {"text beside the child", Soap(ResponseOpen + "<return>true</return>x" + ResponseClose)},
      {"CDATA beside the child", Soap(ResponseOpen + "<![CDATA[ ]]><return>true</return>" + ResponseClose)},
      {"child with an element", Soap(ResponseOpen + "<return><b>true</b></return>" + ResponseClose)},
      {"two body entries", Soap(ResponseOpen + "<return>true</return>" + ResponseClose + "<x/>")},
  };
  DefaultMessages messages;
  for (const auto& [name, body] : cases) {
    EXPECT_EQ(ReadRunAnswer(Answer(body), "h:1", messages), std::nullopt) << name;
  }
}

TEST(ReadRunAnswer, FailuresRaiseWithTheirMessage) {
  struct Case {
    const char* name;
    HttpResult answer;
    std::string message;
  };
  const std::string fault = Soap(
      "<S:Fault><faultcode>S:Server</faultcode><faultstring>utente &lt;bloccato&gt;</faultstring></S:Fault>");
  const std::vector<Case> cases = {
      {"fault string is the message", Answer(fault, 500), "utente <bloccato>"},
      {"fault with status 200", Answer(fault), "utente <bloccato>"},
      {"fault without string names the code",
       Answer(Soap("<S:Fault><faultcode>S:Client</faultcode></S:Fault>"), 500),
       "errore SOAP dal portale h:1: S:Client"},
      {"404", Answer("nope", 404, "text/plain"), "il portale h:1 ha risposto con lo stato HTTP 404."},
      {"302", Answer("", 302, ""), "il portale h:1 ha risposto con lo stato HTTP 302."},
      {"401", Answer("", 401, ""), "il portale h:1 richiede nome utente e password (stato HTTP 401)."},
      {"html", Answer("<html/>", 200, "text/html"),
       "il portale h:1 ha risposto con un testo di tipo \"text/html\" (stato HTTP 200) invece di un "
       "messaggio SOAP."},
      {"plain text 500", Answer("boom", 500, "Text/Plain; charset=x"),
       "il portale h:1 ha risposto con un testo di tipo \"Text/Plain; charset=x\" (stato HTTP 500) invece di "
       "un "
       "messaggio SOAP."},
      {"not XML", Answer("true"), "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"empty", Answer(""), "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"other root", Answer("<a><return>true</return></a>"),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"SOAP 1.2 envelope",
       Answer("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><r><x>true</x></r>"
              "</e:Body></e:Envelope>"),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"empty body element", Answer(Soap("")),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"fault after the result",
       Answer(Soap(ResponseOpen + "<return>true</return>" + ResponseClose +
                   "<S:Fault><faultstring>no</faultstring></S:Fault>")),
       "no"},
      {"500 without a fault", Answer(Soap(ResponseOpen + "<return>true</return>" + ResponseClose), 500),
       "il portale h:1 ha risposto con lo stato HTTP 500 senza un errore SOAP."},
      {"500 not XML", Answer("true", 500),
       "il portale h:1 ha risposto con lo stato HTTP 500 senza un errore SOAP."},
      {"element after the envelope",
       Answer(Soap(ResponseOpen + "<return>true</return>" + ResponseClose) + "<a/>"),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"text after the envelope", Answer(Soap(ResponseOpen + "<return>true</return>" + ResponseClose) + "x"),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"processing instruction after the envelope",
       Answer(Soap(ResponseOpen + "<return>true</return>" + ResponseClose) + "<?x y?>"),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"NUL after the envelope",
       Answer(Soap(ResponseOpen + "<return>true</return>" + ResponseClose) + std::string(1, '\0')),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"UTF-16 NUL after the envelope",
       Answer(Utf16Le(Soap(ResponseOpen + "<return>true</return>" + ResponseClose).substr(38) +
                      std::string(1, '\0') + "<a/>")),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
      {"text before the envelope",
       Answer("x" + Soap(ResponseOpen + "<return>true</return>" + ResponseClose).substr(38)),
       "la risposta del portale h:1 (stato HTTP 200) non è un messaggio SOAP."},
  };
  DefaultMessages messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadRunAnswer(c.answer, "h:1", messages);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ReadRunAnswer, ExpandsNoDocumentTypeEntities) {
  const std::string soap = Soap(ResponseOpen + "<return>&t;</return>" + ResponseClose);
  const std::string body = "<?xml version=\"1.0\"?><!DOCTYPE S:Envelope [<!ENTITY t \"true\">]>" +
                           soap.substr(soap.find("?>") + 2);
  DefaultMessages messages;
  std::optional<std::string> result;
  try {
    result = ReadRunAnswer(Answer(body), "h:1", messages);
  } catch (const Error&) {
  }
  EXPECT_NE(result, "true");
}

}  // namespace
}  // namespace tessar::portal
