/*
 * Parses the command line into SimulatorOptions using one table. Each row holds an option's name,
 * whether it takes a value, its usage lines and a function that stores the value. The usage text
 * is the rows' lines joined in table order, so one table drives both parsing and help. Every error
 * prints a message and the usage to stderr and exits with status 2, while --help prints the usage
 * to stdout and exits 0. Checks that involve two options run after all words are read.
 */
#include "simulator_options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace tessar::portal_sim {
namespace {

constexpr std::string_view UsageHead = "usage: tessar-portal-sim [options]\n";

long ToNumber(const std::string& option, const std::string& value) {
  try {
    std::size_t used = 0;
    // used must reach the end of the text, so "12x" (2 of 3 characters used) is refused, and
    // negatives are refused explicitly. Overflow throws std::out_of_range, which is caught like
    // the rest.
    const long n = std::stol(value, &used);
    if (used != value.size() || n < 0) throw std::invalid_argument(value);
    return n;
  } catch (const std::exception&) {
    // ExitWithUsage ends the process with std::exit, so control never leaves the catch.
    ExitWithUsage("bad number for " + option + ": " + value);
  }
}

// None is a flag that stands alone; Required takes the next word as its value.
enum class Argument { None, Required };
using Text = const std::string&;

struct OptionRow {
  std::string_view name;
  Argument argument;
  // Its lines in the usage text, in the order the table gives; empty for an
  // option another row's lines describe.
  std::string_view usage;
  // apply receives the option's own name, used in error messages, and its value, which is empty
  // for flags.
  void (*apply)(SimulatorOptions& o, Text name, Text value);
};

// Every option, in the order of the usage text. A new option is one row here
// and one field in SimulatorOptions.
constexpr OptionRow OptionTable[] = {
    {"--host", Argument::Required, "  --host ADDR            address to listen on (127.0.0.1)\n",
     [](SimulatorOptions& o, Text, Text v) { o.host = v; }},
    {"--port", Argument::Required,
     "  --port N               port, 0 picks a free one (0); the first line printed is\n"
     "                         \"listening ADDR:PORT\"\n",
     [](SimulatorOptions& o, Text n, Text v) { o.port = static_cast<int>(ToNumber(n, v)); }},
    {"--cert", Argument::Required,
     "  --cert FILE --key FILE serve HTTPS with this certificate and key (PEM)\n",
     [](SimulatorOptions& o, Text, Text v) { o.cert = v; }},
    {"--key", Argument::Required, "", [](SimulatorOptions& o, Text, Text v) { o.key = v; }},
    {"--store", Argument::Required,
     "  --store DIR            keep each accepted file's text as DIR/SEQ-nomeFile\n",
     [](SimulatorOptions& o, Text, Text v) { o.store = v; }},
    {"--dump-requests", Argument::Required,
     "  --dump-requests DIR    keep each request body as received as DIR/SEQ.xml\n",
     [](SimulatorOptions& o, Text, Text v) { o.dumpRequests = v; }},
    {"--headers-log", Argument::Required, "  --headers-log FILE     append each request's headers to FILE\n",
     [](SimulatorOptions& o, Text, Text v) { o.headersLog = v; }},
    {"--user", Argument::Required, "  --user NAME            required m_UserName\n",
     [](SimulatorOptions& o, Text, Text v) { o.user = v; }},
    {"--password", Argument::Required, "  --password TEXT        required m_Password (with --user)\n",
     [](SimulatorOptions& o, Text, Text v) { o.password = v; }},
    {"--basic-auth", Argument::Required,
     "  --basic-auth USER:PW   answer 401 to a request without these HTTP Basic credentials\n",
     [](SimulatorOptions& o, Text, Text v) { o.basicAuth = v; }},
    {"--answer", Argument::Required, "  --answer TEXT          result of an accepted call (true)\n",
     [](SimulatorOptions& o, Text, Text v) { o.answer = v; }},
    {"--refuse-call", Argument::Required, "  --refuse-call N        refuse call N (repeatable)\n",
     [](SimulatorOptions& o, Text n, Text v) { o.refuseCalls.insert(ToNumber(n, v)); }},
    {"--refuse-every", Argument::Required, "  --refuse-every N       refuse every Nth call\n",
     [](SimulatorOptions& o, Text n, Text v) { o.refuseEvery = ToNumber(n, v); }},
    {"--refuse-answer", Argument::Required, "  --refuse-answer TEXT   result of a refused call (false)\n",
     [](SimulatorOptions& o, Text, Text v) { o.refuseAnswer = v; }},
    {"--fault", Argument::Required, "  --fault TEXT           answer every call with a SOAP fault\n",
     [](SimulatorOptions& o, Text, Text v) { o.fault = v; }},
    {"--fault-quoting-credentials", Argument::None,
     "  --fault-quoting-credentials\n"
     "                         answer every call with a SOAP fault that quotes the\n"
     "                         m_UserName and m_Password it received, as some portals do\n",
     [](SimulatorOptions& o, Text, Text) { o.faultQuotingCredentials = true; }},
    {"--status", Argument::Required,
     "  --status CODE          answer every call with this HTTP status (with --raw-body: that\n"
     "                         body under this status)\n",
     [](SimulatorOptions& o, Text n, Text v) { o.status = static_cast<int>(ToNumber(n, v)); }},
    {"--html", Argument::None,
     "  --html                 answer every call, and the service description, with an HTML page\n",
     [](SimulatorOptions& o, Text, Text) { o.html = true; }},
    {"--raw-body", Argument::Required,
     "  --raw-body TEXT        answer every call with this body (text/xml)\n",
     [](SimulatorOptions& o, Text, Text v) { o.rawBody = v; }},
    {"--raw-body-file", Argument::Required,
     "  --raw-body-file FILE   the same with the bytes of FILE, which may hold what an\n"
     "                         argument cannot (NUL)\n",
     [](SimulatorOptions& o, Text, Text v) {
       // Binary mode keeps every byte, NUL included, unchanged in rawBody.
       std::ifstream in(v, std::ios::binary);
       if (!in) ExitWithUsage("cannot read " + v);
       // The whole file becomes the body. A later --raw-body or --raw-body-file replaces it, since
       // rows apply in command-line order.
       o.rawBody = std::string(std::istreambuf_iterator<char>(in), {});
     }},
    {"--content-type", Argument::Required, "  --content-type TYPE    content type of the answers\n",
     [](SimulatorOptions& o, Text, Text v) { o.contentType = v; }},
    {"--answer-size", Argument::Required,
     "  --answer-size BYTES    pad every SOAP answer with blanks to this size\n",
     [](SimulatorOptions& o, Text n, Text v) { o.answerSize = ToNumber(n, v); }},
    {"--delay-ms", Argument::Required, "  --delay-ms N           wait before answering\n",
     [](SimulatorOptions& o, Text n, Text v) { o.delayMs = ToNumber(n, v); }},
    {"--drip", Argument::Required,
     "  --drip BYTES:MS        send every answer (the service description too) BYTES at a\n"
     "                         time, one piece every MS milliseconds\n",
     [](SimulatorOptions& o, Text n, Text v) {
       // Splits at the first colon: "10:50" sends 10 bytes every 50 ms, "10" alone is refused, and
       // "1:2:3" fails as a number after the split.
       const auto colon = v.find(':');
       if (colon == std::string::npos) ExitWithUsage("--drip takes BYTES:MS, not " + v);
       o.dripBytes = ToNumber(n, v.substr(0, colon));
       o.dripMs = ToNumber(n, v.substr(colon + 1));
       // Zero bytes per piece is refused, but a pause of 0 ms is allowed and sends the pieces back
       // to back.
       if (o.dripBytes == 0) ExitWithUsage("--drip sends at least 1 byte at a time");
     }},
    {"--cut-short", Argument::Required,
     "  --cut-short BYTES      announce every answer's whole length, send only its first BYTES\n"
     "                         and close the connection\n",
     [](SimulatorOptions& o, Text n, Text v) { o.cutShort = ToNumber(n, v); }},
    {"--location", Argument::Required,
     "  --location URL         add this Location header to every answer (with --status 3xx)\n",
     [](SimulatorOptions& o, Text, Text v) { o.location = v; }},
    {"--close-after-request", Argument::None,
     "  --close-after-request  read each request whole and close without answering (plain\n"
     "                         HTTP only)\n",
     [](SimulatorOptions& o, Text, Text) { o.closeAfterRequest = true; }},
    {"--max-calls", Argument::Required,
     "  --max-calls N          stop after N calls (else run until SIGTERM or SIGINT)\n",
     [](SimulatorOptions& o, Text n, Text v) { o.maxCalls = ToNumber(n, v); }},
};

// The --key row's empty usage adds nothing here, because the --cert row's lines describe both
// options.
std::string UsageText() {
  std::string text(UsageHead);
  for (const OptionRow& row : OptionTable) text += row.usage;
  return text;
}

// A linear scan for an exact name: no abbreviations, and no --name=value form, which falls through
// as an unknown option.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : OptionTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

void ExitWithUsage(const std::string& message) {
  // The message comes first, then the full usage; bad values, unknown options and missing values
  // all exit 2.
  std::fprintf(stderr, "tessar-portal-sim: %s\n%s", message.c_str(), UsageText().c_str());
  std::exit(2);
}

SimulatorOptions ParseOptions(int argc, char** argv) {
  SimulatorOptions o;
  // argv[0], the program's own name, is skipped.
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // --help is recognised only where an option name is expected; "--answer --help" sets the
    // answer to "--help".
    if (name == "--help" || name == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      std::exit(0);
    }
    const OptionRow* row = FindOption(name);
    // A flag's apply gets empty value text and consumes no further word.
    if (row && row->argument == Argument::None) {
      row->apply(o, name, {});
      continue;
    }
    // Checked before the name, so that an unknown last word reads as a
    // missing value too.
    if (i + 1 >= argc) ExitWithUsage("missing value for " + name);
    // The next word is taken whatever it looks like, so "--host --port" sets host to "--port".
    const std::string value = argv[++i];
    if (!row) ExitWithUsage("unknown option " + name);
    // Rows apply in command-line order, so a repeated option keeps its last value, except
    // --refuse-call, which adds to a set.
    row->apply(o, name, value);
  }
  // Either both --cert and --key are given or neither is.
  if (o.cert.empty() != o.key.empty()) ExitWithUsage("--cert and --key go together");
  // The closing responder is a bare TCP listener, so it cannot serve with a certificate.
  if (o.closeAfterRequest && !o.cert.empty()) ExitWithUsage("--close-after-request serves plain HTTP only");
  return o;
}

}  // namespace tessar::portal_sim
