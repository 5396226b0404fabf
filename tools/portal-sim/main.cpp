// tessar-portal-sim: a stand-in for the portal's usws_fwbterminals SOAP
// service, for the demo, the tests and the benchmarks.
#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Set once the simulator is asked to stop: answers still trickling out end.
std::atomic<bool> g_stopping{false};

constexpr std::string_view SoapNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view ServiceNs = "http://usws_fwbterminals.ws.localhost/";
constexpr const char* ParameterNames[] = {
    "m_UserName",      "m_Password",     "m_Company",  "codiceAmbiente", "applicativo",
    "codiceTracciato", "codiceImpianto", "postazione", "nomeFile",       "file"};

const char* const Usage =
    "usage: tessar-portal-sim [options]\n"
    "  --host ADDR            address to listen on (127.0.0.1)\n"
    "  --port N               port, 0 picks a free one (0); the first line printed is\n"
    "                         \"listening ADDR:PORT\"\n"
    "  --cert FILE --key FILE serve HTTPS with this certificate and key (PEM)\n"
    "  --store DIR            keep each accepted file's text as DIR/SEQ-nomeFile\n"
    "  --dump-requests DIR    keep each request body as received as DIR/SEQ.xml\n"
    "  --headers-log FILE     append each request's headers to FILE\n"
    "  --user NAME            required m_UserName\n"
    "  --password TEXT        required m_Password (with --user)\n"
    "  --basic-auth USER:PW   answer 401 to a request without these HTTP Basic credentials\n"
    "  --answer TEXT          result of an accepted call (true)\n"
    "  --refuse-call N        refuse call N (repeatable)\n"
    "  --refuse-every N       refuse every Nth call\n"
    "  --refuse-answer TEXT   result of a refused call (false)\n"
    "  --fault TEXT           answer every call with a SOAP fault\n"
    "  --fault-quoting-credentials\n"
    "                         answer every call with a SOAP fault that quotes the\n"
    "                         m_UserName and m_Password it received, as some portals do\n"
    "  --status CODE          answer every call with this HTTP status (with --raw-body: that\n"
    "                         body under this status)\n"
    "  --html                 answer every call, and the service description, with an HTML page\n"
    "  --raw-body TEXT        answer every call with this body (text/xml)\n"
    "  --raw-body-file FILE   the same with the bytes of FILE, which may hold what an\n"
    "                         argument cannot (NUL)\n"
    "  --content-type TYPE    content type of the answers\n"
    "  --answer-size BYTES    pad every SOAP answer with blanks to this size\n"
    "  --delay-ms N           wait before answering\n"
    "  --drip BYTES:MS        send every answer (the service description too) BYTES at a\n"
    "                         time, one piece every MS milliseconds\n"
    "  --cut-short BYTES      announce every answer's whole length, send only its first BYTES\n"
    "                         and close the connection\n"
    "  --location URL         add this Location header to every answer (with --status 3xx)\n"
    "  --close-after-request  read each request whole and close without answering (plain\n"
    "                         HTTP only)\n"
    "  --max-calls N          stop after N calls (else run until SIGTERM or SIGINT)\n";

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string cert;
  std::string key;
  std::string store;
  std::string dumpRequests;
  std::string headersLog;
  std::optional<std::string> user;
  std::string password;
  std::optional<std::string> basicAuth;
  std::string answer = "true";
  std::set<long> refuseCalls;
  long refuseEvery = 0;
  std::string refuseAnswer = "false";
  std::optional<std::string> fault;
  bool faultQuotingCredentials = false;
  int status = 0;
  bool html = false;
  std::optional<std::string> rawBody;
  std::string contentType;
  long answerSize = 0;
  long delayMs = 0;
  long dripBytes = 0;
  long dripMs = 0;
  std::optional<long> cutShort;
  std::string location;
  bool closeAfterRequest = false;
  long maxCalls = 0;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "tessar-portal-sim: %s\n%s", message.c_str(), Usage);
  std::exit(2);
}

long ToNumber(const std::string& option, const std::string& value) {
  try {
    std::size_t used = 0;
    const long n = std::stol(value, &used);
    if (used != value.size() || n < 0) throw std::invalid_argument(value);
    return n;
  } catch (const std::exception&) {
    Fail("bad number for " + option + ": " + value);
  }
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(Usage, stdout);
      std::exit(0);
    }
    if (name == "--html") {
      o.html = true;
      continue;
    }
    if (name == "--close-after-request") {
      o.closeAfterRequest = true;
      continue;
    }
    if (name == "--fault-quoting-credentials") {
      o.faultQuotingCredentials = true;
      continue;
    }
    if (i + 1 >= argc) Fail("missing value for " + name);
    const std::string value = argv[++i];
    if (name == "--host")
      o.host = value;
    else if (name == "--port")
      o.port = static_cast<int>(ToNumber(name, value));
    else if (name == "--cert")
      o.cert = value;
    else if (name == "--key")
      o.key = value;
    else if (name == "--store")
      o.store = value;
    else if (name == "--dump-requests")
      o.dumpRequests = value;
    else if (name == "--headers-log")
      o.headersLog = value;
    else if (name == "--user")
      o.user = value;
    else if (name == "--password")
      o.password = value;
    else if (name == "--basic-auth")
      o.basicAuth = value;
    else if (name == "--answer")
      o.answer = value;
    else if (name == "--refuse-call")
      o.refuseCalls.insert(ToNumber(name, value));
    else if (name == "--refuse-every")
      o.refuseEvery = ToNumber(name, value);
    else if (name == "--refuse-answer")
      o.refuseAnswer = value;
    else if (name == "--fault")
      o.fault = value;
    else if (name == "--status")
      o.status = static_cast<int>(ToNumber(name, value));
    else if (name == "--raw-body")
      o.rawBody = value;
    else if (name == "--raw-body-file") {
      std::ifstream in(value, std::ios::binary);
      if (!in) Fail("cannot read " + value);
      o.rawBody = std::string(std::istreambuf_iterator<char>(in), {});
    } else if (name == "--content-type")
      o.contentType = value;
    else if (name == "--answer-size")
      o.answerSize = ToNumber(name, value);
    else if (name == "--delay-ms")
      o.delayMs = ToNumber(name, value);
    else if (name == "--max-calls")
      o.maxCalls = ToNumber(name, value);
    else if (name == "--drip") {
      const auto colon = value.find(':');
      if (colon == std::string::npos) Fail("--drip takes BYTES:MS, not " + value);
      o.dripBytes = ToNumber(name, value.substr(0, colon));
      o.dripMs = ToNumber(name, value.substr(colon + 1));
      if (o.dripBytes == 0) Fail("--drip sends at least 1 byte at a time");
    } else if (name == "--cut-short")
      o.cutShort = ToNumber(name, value);
    else if (name == "--location")
      o.location = value;
    else
      Fail("unknown option " + name);
  }
  if (o.cert.empty() != o.key.empty()) Fail("--cert and --key go together");
  if (o.closeAfterRequest && !o.cert.empty()) Fail("--close-after-request serves plain HTTP only");
  return o;
}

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

std::string_view LocalName(std::string_view q) {
  const auto colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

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

std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) out.push_back(n);
  }
  return out;
}

std::string TextOf(const pugi::xml_node& e) {
  std::string out;
  for (pugi::xml_node n = e.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  }
  return out;
}

struct Call {
  std::string error;  // why the envelope is malformed; empty when fine
  std::string values[10];
};

Call ReadCall(const std::string& body) {
  Call call;
  pugi::xml_document doc;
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
  if (parameters.size() != 10) {
    call.error = "usws_fwbterminals_Run holds " + std::to_string(parameters.size()) + " parameters, not 10";
    return call;
  }
  for (std::size_t i = 0; i < 10; ++i) {
    if (!Is(parameters[i], ParameterNames[i], ServiceNs)) {
      call.error = "parameter " + std::to_string(i + 1) + " is " + parameters[i].name() + ", not " +
                   ParameterNames[i] + " in the service namespace";
      return call;
    }
    call.values[i] = TextOf(parameters[i]);
  }
  return call;
}

std::string Envelope(const std::string& bodyContent) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><S:Envelope xmlns:S=\"" + std::string(SoapNs) +
         "\"><S:Body>" + bodyContent + "</S:Body></S:Envelope>";
}

std::string FaultEnvelope(const std::string& text) {
  return Envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>" + Escape(text) +
                  "</faultstring></S:Fault>");
}

std::string ResultEnvelope(const std::string& result) {
  return Envelope("<ns2:usws_fwbterminals_RunResponse xmlns:ns2=\"" + std::string(ServiceNs) + "\"><return>" +
                  Escape(result) + "</return></ns2:usws_fwbterminals_RunResponse>");
}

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

std::string FileNamePart(const std::string& name) {
  if (name.empty()) return "-";
  std::string out = name;
  for (char& c : out) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (out == "." || out == "..") out = "_";
  return out;
}

std::string Sequence(long n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%06ld", n);
  return buffer;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string Printable(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 32) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class Portal {
 public:
  explicit Portal(Options options) : o_(std::move(options)) {}

  void Post(const httplib::Request& req, httplib::Response& res) {
    if (o_.basicAuth && !BasicAuthMatches(req)) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"WOLDERAN\"");
      res.set_content("authentication required\n", "text/plain");
      std::lock_guard lock(mutex_);
      std::printf("unauthorised\n");
      std::fflush(stdout);
      return;
    }
    long seq;
    {
      std::lock_guard lock(mutex_);
      seq = ++calls_;
      LogHeaders(seq, req);
      if (!o_.dumpRequests.empty()) WriteBytes(o_.dumpRequests + "/" + Sequence(seq) + ".xml", req.body);
    }
    if (o_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o_.delayMs));

    Call call = ReadCall(req.body);
    if (call.error.empty() && req.get_header_value("SOAPAction") != "\"\"") {
      call.error = "the SOAPAction header is not \"\"";
    }
    if (call.error.empty() && req.get_header_value("Content-Type").rfind("text/xml", 0) != 0) {
      call.error = "the content type is not text/xml";
    }
    const std::string& nomeFile = call.values[8];
    const std::string& file = call.values[9];
    std::string outcome;
    bool accepted = false;

    if (o_.rawBody) {
      // A canned answer, under any status: what a portal should never send.
      if (o_.status != 0) res.status = o_.status;
      res.set_content(*o_.rawBody, Type("text/xml"));
      outcome = o_.status != 0 ? "raw status=" + std::to_string(o_.status) : "raw";
    } else if (o_.status != 0) {
      res.status = o_.status;
      res.set_content("status " + std::to_string(o_.status) + "\n", Type("text/plain"));
      outcome = "status=" + std::to_string(o_.status);
    } else if (o_.html) {
      res.set_content("<html><body><h1>Servizio non disponibile</h1></body></html>", Type("text/html"));
      outcome = "html";
    } else if (!call.error.empty()) {
      Fault(res, "malformed request: " + call.error);
      outcome = "fault=" + Printable(call.error);
    } else if (o_.user && (call.values[0] != *o_.user || call.values[1] != o_.password)) {
      Fault(res, "invalid credentials");
      outcome = "fault=\"invalid credentials\"";
    } else if (o_.faultQuotingCredentials) {
      Fault(res, "credenziali non valide per " + call.values[0] + "/" + call.values[1]);
      outcome = "fault=\"credentials quoted\"";
    } else if (o_.fault) {
      Fault(res, *o_.fault);
      outcome = "fault=" + Printable(*o_.fault);
    } else {
      const bool refused = o_.refuseCalls.count(seq) > 0 || (o_.refuseEvery > 0 && seq % o_.refuseEvery == 0);
      const std::string& result = refused ? o_.refuseAnswer : o_.answer;
      res.set_content(Padded(ResultEnvelope(result)), Type("text/xml; charset=utf-8"));
      outcome = std::string(refused ? "refused=" : "answer=") + Printable(result);
      accepted = !refused;
    }

    Shape(res);

    std::lock_guard lock(mutex_);
    if (accepted && !o_.store.empty() &&
        !WriteBytes(o_.store + "/" + Sequence(seq) + "-" + FileNamePart(nomeFile), file)) {
      std::fprintf(stderr, "tessar-portal-sim: cannot store call %ld in %s\n", seq, o_.store.c_str());
    }
    std::printf("call %s %s %zu %s\n", Sequence(seq).c_str(), FileNamePart(nomeFile).c_str(), file.size(),
                outcome.c_str());
    std::fflush(stdout);
    if (o_.maxCalls > 0 && seq >= o_.maxCalls) kill(getpid(), SIGTERM);
  }

  void Get(const httplib::Request& req, httplib::Response& res) {
    if (o_.html) {
      res.set_content("<html><body><h1>Servizio non disponibile</h1></body></html>", Type("text/html"));
      return;
    }
    if (!req.has_param("wsdl")) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    const std::string scheme = o_.cert.empty() ? "http" : "https";
    const std::string host = req.get_header_value("Host");
    res.set_content(Wsdl(scheme + "://" + host + req.path), "text/xml; charset=utf-8");
    Shape(res);
  }

 private:
  bool BasicAuthMatches(const httplib::Request& req) const {
    const auto colon = o_.basicAuth->find(':');
    const std::string user = o_.basicAuth->substr(0, colon);
    const std::string password = colon == std::string::npos ? std::string() : o_.basicAuth->substr(colon + 1);
    const auto expected = httplib::make_basic_authentication_header(user, password);
    return req.get_header_value(expected.first) == expected.second;
  }
  std::string Type(const char* def) const { return o_.contentType.empty() ? def : o_.contentType; }

  std::string Padded(std::string body) const {
    if (o_.answerSize > 0 && body.size() < static_cast<std::size_t>(o_.answerSize)) {
      body.append(static_cast<std::size_t>(o_.answerSize) - body.size(), ' ');
    }
    return body;
  }

  // The answer made so far, sent as --location, --drip and --cut-short say.
  void Shape(httplib::Response& res) const {
    if (!o_.location.empty()) res.set_header("Location", o_.location);
    if (o_.dripBytes == 0 && !o_.cutShort) return;
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    const std::size_t piece = o_.dripBytes > 0 ? static_cast<std::size_t>(o_.dripBytes) : body->size();
    const std::size_t end =
        o_.cutShort ? std::min(static_cast<std::size_t>(*o_.cutShort), body->size()) : body->size();
    const auto pause = std::chrono::milliseconds(o_.dripMs);
    res.set_content_provider(
        body->size(), type,
        [body, piece, end, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Failing the provider makes the server close the connection there.
          if (offset >= end || g_stopping) return false;
          if (offset > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
          return sink.write(body->data() + offset, std::min({piece, length, end - offset}));
        });
  }

  void Fault(httplib::Response& res, const std::string& text) const {
    res.status = 500;
    res.set_content(Padded(FaultEnvelope(text)), Type("text/xml; charset=utf-8"));
  }

  void LogHeaders(long seq, const httplib::Request& req) const {
    if (o_.headersLog.empty()) return;
    std::ofstream out(o_.headersLog, std::ios::binary | std::ios::app);
    out << seq << '\t' << req.method << ' ' << req.target << '\n';
    for (const auto& [name, value] : req.headers) {
      // cpp-httplib adds the socket's addresses as pseudo headers.
      if (name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT")
        continue;
      out << seq << '\t' << name << ": " << value << '\n';
    }
  }

  const Options o_;
  std::mutex mutex_;
  long calls_ = 0;
};

// --close-after-request: a bare TCP listener, since an HTTP server always
// answers. Each request is read whole (headers, then the body its
// Content-Length announces) and the connection closed without a byte back.
class ClosingResponder {
 public:
  explicit ClosingResponder(const Options& o) : o_(o) {}
  ~ClosingResponder() {
    if (listener_ >= 0) close(listener_);
  }

  // The port listened on, or -1.
  int Bind() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(o_.host.c_str(), std::to_string(o_.port).c_str(), &hints, &found) != 0) return -1;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
    listener_ = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener_, found->ai_addr, found->ai_addrlen) != 0 || listen(listener_, 16) != 0)
      return -1;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return -1;
    char port[16];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, nullptr, 0, port, sizeof port,
                    NI_NUMERICSERV) != 0)
      return -1;
    return std::atoi(port);
  }

  void Run() {
    long seq = 0;
    while (!g_stopping) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      const std::string request = ReadRequest(s);
      close(s);
      ++seq;
      if (!o_.dumpRequests.empty()) WriteBytes(o_.dumpRequests + "/" + Sequence(seq) + ".xml", Body(request));
      std::printf("call %s - %zu closed\n", Sequence(seq).c_str(), Body(request).size());
      std::fflush(stdout);
      if (o_.maxCalls > 0 && seq >= o_.maxCalls) kill(getpid(), SIGTERM);
    }
  }

 private:
  static std::string Body(const std::string& request) {
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
  }

  // Headers and announced body, or as much as came before the peer closed
  // or stayed silent for a few seconds.
  static std::string ReadRequest(int s) {
    std::string in;
    std::size_t want = std::string::npos;
    char buffer[16384];
    while (in.size() < want && !g_stopping) {
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      in.append(buffer, static_cast<std::size_t>(n));
      const auto end = in.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos)
        want = end + 4 + ContentLength(in.substr(0, end));
    }
    return in;
  }

  static std::size_t ContentLength(const std::string& headers) {
    std::string lower = headers;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
  }

  const Options& o_;
  int listener_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);

  // Signals are taken by one thread with sigwait, which stops the server
  // outside any signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  if (options.closeAfterRequest) {
    ClosingResponder responder(options);
    const int port = responder.Bind();
    if (port < 0) Fail("cannot listen on " + options.host + ":" + std::to_string(options.port));
    std::printf("listening %s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      g_stopping = true;
    });
    responder.Run();
    stopper.join();
    return 0;
  }

  std::unique_ptr<httplib::Server> server;
  if (options.cert.empty()) {
    server = std::make_unique<httplib::Server>();
  } else {
    auto secure = std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
    if (!secure->is_valid()) Fail("cannot use certificate " + options.cert + " with key " + options.key);
    server = std::move(secure);
  }

  Portal portal(options);
  server->Post(R"(.*usws_fwbterminals)",
               [&](const httplib::Request& req, httplib::Response& res) { portal.Post(req, res); });
  server->Get(R"(.*usws_fwbterminals)",
              [&](const httplib::Request& req, httplib::Response& res) { portal.Get(req, res); });

  int port = options.port;
  if (port == 0) {
    port = server->bind_to_any_port(options.host);
    if (port < 0) Fail("cannot listen on " + options.host);
  } else if (!server->bind_to_port(options.host, port)) {
    Fail("cannot listen on " + options.host + ":" + std::to_string(port));
  }
  std::printf("listening %s:%d\n", options.host.c_str(), port);
  std::fflush(stdout);

  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    g_stopping = true;
    // A signal that comes before the loop runs would find nothing to stop.
    while (!finished) {
      server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const bool ok = server->listen_after_bind();
  finished = true;
  // listen_after_bind also returns on its own failure: wake the stopper.
  kill(getpid(), SIGTERM);
  stopper.join();
  return ok ? 0 : 1;
}
