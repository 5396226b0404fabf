/*
 * Answers the simulated service. Post checks a call, picks one answer from the options in a fixed
 * priority, shapes how it is sent and records it. Get serves the service description, and
 * RecordUnansweredCall records calls the closing responder took. A counter guarded by mutex_
 * numbers the recorded calls from 1; the number names dumped and stored files and starts each
 * stdout line. StopAfterLastCall signals the process itself once --max-calls is reached.
 */
#include "simulated_portal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>

#include "soap_messages.h"

namespace tessar::portal_sim {
namespace {

std::string FileNamePart(const std::string& name) {
  // An empty name becomes "-", so stored file names and the call line keep a field.
  if (name.empty()) return "-";
  std::string out = name;
  for (char& c : out) {
    // A slash or NUL would leave the store folder or cut the path short. "." or ".." alone would
    // name the folder itself or its parent.
    if (c == '/' || c == '\0') c = '_';
  }
  if (out == "." || out == "..") out = "_";
  return out;
}

std::string Sequence(long n) {
  char buffer[32];
  // Zero-padded to six digits so files sort in call order: 7 gives "000007". Larger numbers just
  // grow wider.
  std::snprintf(buffer, sizeof buffer, "%06ld", n);
  return buffer;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // close flushes first, so the returned state covers open, write and flush errors.
  out.close();
  return static_cast<bool>(out);
}

std::string Printable(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Quotes text for a log line: quote and backslash are escaped, and bytes below 32 become \xNN,
    // so a newline becomes \x0a. Bytes of 128 and above pass through unchanged.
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

}  // namespace

SimulatedPortal::SimulatedPortal(SimulatorOptions options, const std::atomic<bool>& stopping)
    : o_(std::move(options)), stopping_(stopping) {}

void SimulatedPortal::Post(const httplib::Request& req, httplib::Response& res) {
  // Checked before the call is counted, so an unauthorised request gets no number, no dump and no
  // headers-log entry.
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
    // Numbering, the headers log and the dump share one lock, so concurrent calls keep numbers and
    // records in step.
    std::lock_guard lock(mutex_);
    seq = ++calls_;
    LogHeaders(seq, req);
    if (!o_.dumpRequests.empty()) WriteBytes(o_.dumpRequests + "/" + Sequence(seq) + ".xml", req.body);
  }
  // The delay runs outside the lock, so a delayed call does not hold up others.
  if (o_.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o_.delayMs));

  SoapCall call = ReadCall(req.body);
  // Header checks only set a reason when the body parsed cleanly, so the first problem found is
  // the one reported.
  if (call.error.empty() && req.get_header_value("SOAPAction") != "\"\"") {
    call.error = "the SOAPAction header is not \"\"";
  }
  if (call.error.empty() && req.get_header_value("Content-Type").rfind("text/xml", 0) != 0) {
    call.error = "the content type is not text/xml";
  }
  // Entries 8 and 9 of the parsed values are used below as the stored file's name and bytes.
  const std::string& nomeFile = call.values[8];
  const std::string& file = call.values[9];
  std::string outcome;
  bool accepted = false;

  // Branches are in priority order: raw body, status, HTML, malformed request, credentials,
  // credential-quoting fault, fault, then answer or refusal. Only the last branch can mark a call
  // accepted and so stored.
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
    // Example: --refuse-every 3 refuses calls 3, 6 and 9, and --refuse-call 2 refuses call 2;
    // either rule is enough to refuse a call.
    const bool refused = o_.refuseCalls.count(seq) > 0 || (o_.refuseEvery > 0 && seq % o_.refuseEvery == 0);
    const std::string& result = refused ? o_.refuseAnswer : o_.answer;
    res.set_content(Padded(ResultEnvelope(result)), Type("text/xml; charset=utf-8"));
    outcome = std::string(refused ? "refused=" : "answer=") + Printable(result);
    accepted = !refused;
  }

  // Runs after every branch, so --location, --drip and --cut-short also apply to faults and bare
  // statuses.
  Shape(res);

  // The store write and the call line share the lock, so lines from parallel calls never
  // interleave.
  std::lock_guard lock(mutex_);
  if (accepted && !o_.store.empty() &&
      !WriteBytes(o_.store + "/" + Sequence(seq) + "-" + FileNamePart(nomeFile), file)) {
    std::fprintf(stderr, "tessar-portal-sim: cannot store call %ld in %s\n", seq, o_.store.c_str());
  }
  std::printf("call %s %s %zu %s\n", Sequence(seq).c_str(), FileNamePart(nomeFile).c_str(), file.size(),
              outcome.c_str());
  std::fflush(stdout);
  // Comes last, so the final call's line is flushed before the process is signalled.
  StopAfterLastCall(seq);
}

void SimulatedPortal::Get(const httplib::Request& req, httplib::Response& res) {
  if (o_.html) {
    res.set_content("<html><body><h1>Servizio non disponibile</h1></body></html>", Type("text/html"));
    return;
  }
  // Any GET without a wsdl query parameter gets 404, whatever the path.
  if (!req.has_param("wsdl")) {
    res.status = 404;
    res.set_content("not found\n", "text/plain");
    return;
  }
  const std::string scheme = o_.cert.empty() ? "http" : "https";
  const std::string host = req.get_header_value("Host");
  // The address in the description comes from the request's Host header and path, so it points
  // back at however the client reached the simulator.
  res.set_content(Wsdl(scheme + "://" + host + req.path), "text/xml; charset=utf-8");
  Shape(res);
}

void SimulatedPortal::RecordUnansweredCall(const std::string& body) {
  std::lock_guard lock(mutex_);
  const long seq = ++calls_;
  if (!o_.dumpRequests.empty()) WriteBytes(o_.dumpRequests + "/" + Sequence(seq) + ".xml", body);
  std::printf("call %s - %zu closed\n", Sequence(seq).c_str(), body.size());
  std::fflush(stdout);
  StopAfterLastCall(seq);
}

bool SimulatedPortal::BasicAuthMatches(const httplib::Request& req) const {
  const auto colon = o_.basicAuth->find(':');
  const std::string user = o_.basicAuth->substr(0, colon);
  // Everything after the first colon is the password; without a colon the whole text is the user
  // name and the password is empty.
  const std::string password = colon == std::string::npos ? std::string() : o_.basicAuth->substr(colon + 1);
  const auto expected = httplib::make_basic_authentication_header(user, password);
  return req.get_header_value(expected.first) == expected.second;
}

std::string SimulatedPortal::Padded(std::string body) const {
  // Padding only grows a body: blanks are appended up to answerSize, and a body already that long
  // is sent unchanged.
  if (o_.answerSize > 0 && body.size() < static_cast<std::size_t>(o_.answerSize)) {
    body.append(static_cast<std::size_t>(o_.answerSize) - body.size(), ' ');
  }
  return body;
}

// The answer made so far, sent as --location, --drip and --cut-short say.
void SimulatedPortal::Shape(httplib::Response& res) const {
  if (!o_.location.empty()) res.set_header("Location", o_.location);
  // Without drip or cut-short, the server sends the body normally.
  if (o_.dripBytes == 0 && !o_.cutShort) return;
  // The body moves into a shared_ptr so the provider lambda owns it when the server calls it
  // during the write.
  auto body = std::make_shared<std::string>(std::move(res.body));
  res.body.clear();
  const std::string type = res.get_header_value("Content-Type");
  // The type is taken off here and given back through set_content_provider, so the header appears
  // once.
  res.headers.erase("Content-Type");
  const std::size_t piece = o_.dripBytes > 0 ? static_cast<std::size_t>(o_.dripBytes) : body->size();
  // Example: a 500-byte body with --cut-short 100 announces 500 bytes but sends 100. With --drip
  // 10:50, each write is at most 10 bytes, 50 ms apart.
  const std::size_t end =
      o_.cutShort ? std::min(static_cast<std::size_t>(*o_.cutShort), body->size()) : body->size();
  const auto pause = std::chrono::milliseconds(o_.dripMs);
  res.set_content_provider(
      body->size(), type,
      [body, piece, end, pause, stopping = &stopping_](std::size_t offset, std::size_t length,
                                                       httplib::DataSink& sink) {
        // Failing the provider makes the server close the connection there.
        if (offset >= end || *stopping) return false;
        // There is no pause before the first piece, so headers and the first bytes go out at once.
        if (offset > 0 && pause.count() > 0) std::this_thread::sleep_for(pause);
        // Each write is bounded by the piece size, the length the server asked for and the cut-off
        // point.
        return sink.write(body->data() + offset, std::min({piece, length, end - offset}));
      });
}

void SimulatedPortal::Fault(httplib::Response& res, const std::string& text) const {
  res.status = 500;
  // Faults are HTTP 500 and padded like answers; --content-type overrides the type here too.
  res.set_content(Padded(FaultEnvelope(text)), Type("text/xml; charset=utf-8"));
}

void SimulatedPortal::LogHeaders(long seq, const httplib::Request& req) const {
  if (o_.headersLog.empty()) return;
  std::ofstream out(o_.headersLog, std::ios::binary | std::ios::app);
  // Every line starts with the call number and a tab, so entries from interleaved calls can be
  // told apart.
  out << seq << '\t' << req.method << ' ' << req.target << '\n';
  for (const auto& [name, value] : req.headers) {
    // cpp-httplib adds the socket's addresses as pseudo headers.
    if (name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT")
      continue;
    out << seq << '\t' << name << ": " << value << '\n';
  }
}

void SimulatedPortal::StopAfterLastCall(long seq) const {
  // The test is >=, so every call that finishes past the limit signals SIGTERM again.
  if (o_.maxCalls > 0 && seq >= o_.maxCalls) kill(getpid(), SIGTERM);
}

}  // namespace tessar::portal_sim
