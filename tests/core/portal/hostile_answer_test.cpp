// Answers no portal should give, each taken through a whole run: the run
// ends with a line that says what happened and the file waits in the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/portal/portal_client.h"
#include "support/portal_sim.h"
#include "support/run_fixture.h"
#include "support/text_checks.h"

namespace tessar::testing {
namespace {

// Response envelope for the portal's own operation; "RESULT" is the only marker, and WithResult
// puts the return text in its place.
const std::string Envelope =
    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
    "<ns2:usws_fwbterminals_RunResponse xmlns:ns2=\"http://usws_fwbterminals.ws.localhost/\">"
    "<return>RESULT</return></ns2:usws_fwbterminals_RunResponse></S:Body></S:Envelope>";

// Builds a whole answer from the XML declaration, then the prologue, then the envelope with the
// result filled in; WithResult("true", "") yields a declaration followed directly by an envelope
// whose return element holds "true".
std::string WithResult(const std::string& result, const std::string& prologue) {
  std::string body = Envelope;
  // The value 6 is the length of "RESULT". Envelope holds the marker exactly once, so find never
  // returns npos here.
  body.replace(body.find("RESULT"), 6, result);
  // The prologue goes between the declaration and the root element, the only place a DOCTYPE may
  // stand.
  return "<?xml version=\"1.0\"?>" + prologue + body;
}

// Declares l0 as "lol", then l1 to l9, each holding ten references to the one before. Expanding
// &l9; would give 10^9 copies of "lol", about three billion characters.
std::string BillionLaughs() {
  std::string dtd = "<!DOCTYPE S:Envelope [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    // For i = 1 this appends ten "&l0;" references, so l1 stands for "lol" repeated ten times.
    for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  // "]>" closes the internal subset. The body references only the top entity, so any expansion
  // must go through all nine levels.
  return WithResult("&l9;", dtd + "]>");
}

// Fixture that sends one file per call to a portal simulator; each test loops over several cases
// on the same fixture, so RunAgainst resets the state a case could leave behind.
class HostileAnswer : public TempDirTest {
 protected:
  // One file of one line goes to the portal at url, from an empty queue.
  void RunAgainst(const std::string& url) {
    // Only the queue is emptied. A queue count of 1 afterwards therefore means this run's file,
    // not one left by an earlier case.
    std::filesystem::remove_all(tmp.path() / "save/queue");
    // The log is cleared so that LastLine and the log scans see only lines from this run.
    h.log.Clear();
    h.model.edURL.text = url;
    // A single record line is enough, since every case is about the answer and not the content.
    tmp.write("in/timbrature.txt", "00012345 2403150730E12001\n");
    auto run = h.MakePortalRun();
    run.Transmit();
    // Outcome is read only after Transmit has returned.
    outcome = run.Outcome();
  }
  // Returns an empty string when there is no line, so the Contains checks fail instead of calling
  // back() on an empty vector.
  std::string LastLine() const { return h.log.Lines().empty() ? std::string() : h.log.Lines().back(); }

  RunHarness h{tmp};
  // Holds -1 until the first RunAgainst stores the run's outcome.
  int outcome = -1;
};

TEST_F(HostileAnswer, EachIsARunErrorNamingItAndTheFileStaysQueued) {
  // Where a redirect points: it would hear any request, of any method.
  PortalSim elsewhere({"--close-after-request"});
  // This address serves both as the redirect Location and as the DOCTYPE SYSTEM identifier. The
  // final check requires that it never receives a call.
  const std::string target = elsewhere.Endpoint();
  struct Case {
    std::string name;
    std::vector<std::string> simulator;
    std::string expected;  // "HOST" stands for the portal's host:port
  };
  // Expected texts are fragments matched with Contains. The truncation messages stop after "dei ",
  // so the total the portal announced is not pinned.
  const std::vector<Case> cases = {
      {"answer cut short",
       {"--cut-short", "40"},
       "la risposta del portale HOST si è interrotta: arrivati 40 dei "},
      {"answer cut short before its first byte",
       {"--cut-short", "0"},
       "la risposta del portale HOST si è interrotta: arrivati 0 dei "},
      {"connection closed after the request",
       {"--close-after-request"},
       "il portale HOST ha chiuso la connessione senza rispondere."},
      {"entity that would expand to true",
       {"--raw-body", WithResult("&t;", "<!DOCTYPE S:Envelope [<!ENTITY t \"true\">]>")},
       "la risposta del portale HOST contiene una dichiarazione DOCTYPE"},
      {"billion laughs",
       {"--raw-body", BillionLaughs()},
       "la risposta del portale HOST contiene una dichiarazione DOCTYPE"},
      {"external document type at another server",
       {"--raw-body", WithResult("true", "<!DOCTYPE S:Envelope SYSTEM \"" + target + "\">")},
       "la risposta del portale HOST contiene una dichiarazione DOCTYPE"},
      {"301",
       {"--status", "301", "--location", target},
       "stato HTTP 301, un rinvio a \"" + target + "\" che non viene seguito."},
      {"302",
       {"--status", "302", "--location", target},
       "stato HTTP 302, un rinvio a \"" + target + "\" che non viene seguito."},
      {"307",
       {"--status", "307", "--location", target},
       "stato HTTP 307, un rinvio a \"" + target + "\" che non viene seguito."},
      {"308",
       {"--status", "308", "--location", target},
       "stato HTTP 308, un rinvio a \"" + target + "\" che non viene seguito."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortalSim sim(c.simulator);
    RunAgainst(sim.Url());
    std::string expected = c.expected;
    if (auto at = expected.find("HOST"); at != std::string::npos)
      expected.replace(at, 4, "127.0.0.1:" + std::to_string(sim.port()));
    EXPECT_EQ(outcome, OutcomeFailed);
    // Exactly one request per case: the run neither retries nor sends a second call.
    EXPECT_EQ(sim.CallLines().size(), 1u);
    EXPECT_TRUE(Contains(LastLine(), "ERRORE: ")) << LastLine();
    EXPECT_TRUE(Contains(LastLine(), expected)) << LastLine();
    EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 1u);
    // Nothing may reach backup on any of these answers.
    EXPECT_TRUE(ListDir(tmp.path() / "save/backup").empty());
  }
  // No redirect was followed and no external document type was fetched.
  EXPECT_TRUE(elsewhere.CallLines().empty());
}

// What an answer must be to move a file to "backup": the operation's own
// response element alone in the body, with one child of text "true" in any
// letter case, in one envelope with nothing after it, under a status that is
// not 500. Any other answer that is not a fault is a refusal; a fault, a 500
// and what is not one SOAP envelope are errors. Either way the file waits.
TEST_F(HostileAnswer, OnlyTheOperationsOwnTrueMovesTheFileToBackup) {
  enum class Verdict { Accepted, Refused, Error };
  const std::string soap = "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  const std::string service = "\"http://usws_fwbterminals.ws.localhost/\"";
  // Wraps body content in an envelope that starts with the 21-character declaration "<?xml
  // version=\"1.0\"?>"; the last case relies on that length.
  const auto envelope = [&](const std::string& inBody) {
    return "<?xml version=\"1.0\"?><S:Envelope " + soap + "><S:Body>" + inBody + "</S:Body></S:Envelope>";
  };
  const auto response = [&](const std::string& inside) {
    return "<ns2:usws_fwbterminals_RunResponse xmlns:ns2=" + service + ">" + inside +
           "</ns2:usws_fwbterminals_RunResponse>";
  };
  // A fault whose faultstring the error line must carry as its message.
  const std::string fault =
      "<S:Fault><faultcode>S:Server</faultcode><faultstring>archivio pieno</faultstring></S:Fault>";
  const std::string notSoap = "la risposta del portale HOST (stato HTTP 200) non è un messaggio SOAP.";
  const std::string status500 = "il portale HOST ha risposto con lo stato HTTP 500 senza un errore SOAP.";
  struct Case {
    std::string name;
    std::string body;
    std::string status;  // empty: 200
    Verdict verdict;
    std::string message;  // of an error; "HOST" stands for the portal's host:port
  };
  // Cases are grouped as accepted, refused (a well-formed single envelope without a bare true
  // child of the own response) and errors (500 status, fault, or anything outside one envelope).
  const std::vector<Case> cases = {
      {"own answer", envelope(response("<return>true</return>")), "", Verdict::Accepted, ""},
      {"own answer in capitals, default namespace, blanks around",
       "\r\n<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>\r\n"
       "<usws_fwbterminals_RunResponse xmlns=" +
           service +
           ">\r\n  <return>TRUE</return>\r\n</usws_fwbterminals_RunResponse>"
           "</soapenv:Body></soapenv:Envelope>\r\n\r\n",
       "", Verdict::Accepted, ""},
      {"another operation's answer", envelope("<pingResponse><ok>true</ok></pingResponse>"), "",
       Verdict::Refused, ""},
      {"another operation's answer in the service namespace",
       envelope("<ns2:usws_fwbterminals_PingResponse xmlns:ns2=" + service +
                "><return>true</return></ns2:usws_fwbterminals_PingResponse>"),
       "", Verdict::Refused, ""},
      {"second child after true", envelope(response("<return>true</return><return>false</return>")), "",
       Verdict::Refused, ""},
      {"true in the second child", envelope(response("<messaggio>ok</messaggio><return>true</return>")), "",
       Verdict::Refused, ""},
      {"text beside the child", envelope(response("no<return>true</return>")), "", Verdict::Refused, ""},
      {"child holding an element", envelope(response("<return>true<x/></return>")), "", Verdict::Refused, ""},
      {"no child", envelope(response("")), "", Verdict::Refused, ""},
      {"a second answer after it",
       envelope(response("<return>true</return>") + response("<return>false</return>")), "", Verdict::Refused,
       ""},
      {"another answer before it",
       envelope("<pingResponse><ok>false</ok></pingResponse>" + response("<return>true</return>")), "",
       Verdict::Refused, ""},
      {"true followed by a line end", envelope(response("<return>true\r\n</return>")), "", Verdict::Refused,
       ""},
      {"false", envelope(response("<return>false</return>")), "", Verdict::Refused, ""},
      {"500 with the own answer true", envelope(response("<return>true</return>")), "500", Verdict::Error,
       status500},
      {"500 with a body that is no envelope", "<return>true</return>", "500", Verdict::Error, status500},
      {"fault after the own answer true", envelope(response("<return>true</return>") + fault), "",
       Verdict::Error, "archivio pieno"},
      {"element after the envelope", envelope(response("<return>true</return>")) + "<x/>", "", Verdict::Error,
       notSoap},
      {"text after the envelope", envelope(response("<return>true</return>")) + "true", "", Verdict::Error,
       notSoap},
      {"comment after the envelope", envelope(response("<return>true</return>")) + "<!-- -->", "",
       Verdict::Error, notSoap},
      {"NUL and a second envelope after the envelope",
       envelope(response("<return>true</return>")) + std::string(1, '\0') +
           envelope(response("<return>false</return>")),
       "", Verdict::Error, notSoap},
      {"text before the envelope", "ok" + envelope(response("<return>true</return>")).substr(21), "",
       Verdict::Error, notSoap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file, since an argument cannot hold a NUL.
    std::vector<std::string> options = {"--raw-body-file", tmp.write("answer.xml", c.body)};
    // Status is passed only when set; otherwise the simulator answers 200.
    if (!c.status.empty()) options.insert(options.end(), {"--status", c.status});
    PortalSim sim(options);
    RunAgainst(sim.Url());
    // ASSERT stops the test here, because without exactly one call the later checks would describe
    // the wrong exchange.
    ASSERT_EQ(sim.CallLines().size(), 1u);
    const auto& lines = h.log.Lines();
    // The whole log is scanned, since the refusal or success line need not be the last one.
    const bool refusalLine = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return Contains(line, "ERRORE: chiamata fallita lato portale.");
    });
    const bool successLine = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return Contains(line, "chiamata eseguita con successo.");
    });
    // A count of exactly 1 is required, so a stray extra file counts as neither state.
    const bool inBackup = ListDir(tmp.path() / "save/backup").size() == 1;
    const bool queued = ListDir(tmp.path() / "save/queue").size() == 1;
    // Every verdict checks the outcome, which log line appears, and where the file ended up.
    switch (c.verdict) {
      case Verdict::Accepted:
        EXPECT_EQ(outcome, OutcomeAccepted);
        EXPECT_TRUE(successLine);
        EXPECT_TRUE(inBackup && !queued);
        break;
      case Verdict::Refused:
        EXPECT_EQ(outcome, OutcomeFailed);
        EXPECT_TRUE(refusalLine) << LastLine();
        EXPECT_TRUE(queued && !inBackup);
        break;
      case Verdict::Error: {
        std::string expected = c.message;
        if (auto at = expected.find("HOST"); at != std::string::npos)
          expected.replace(at, 4, "127.0.0.1:" + std::to_string(sim.port()));
        EXPECT_EQ(outcome, OutcomeFailed);
        // This is what separates an error from a refusal: neither the refusal line nor the success
        // line may appear.
        EXPECT_FALSE(refusalLine || successLine);
        // The error text must follow "ERRORE: " directly, not merely appear somewhere in the line.
        EXPECT_TRUE(Contains(LastLine(), "ERRORE: " + expected)) << LastLine();
        EXPECT_TRUE(queued && !inBackup);
        break;
      }
    }
    // RunAgainst clears only the queue. Without this, an accepted case would leave a file that
    // makes inBackup true for every later case.
    std::filesystem::remove_all(tmp.path() / "save/backup");
  }
}

// A Location meant to forge log lines, or to flood them, is shown on one
// line and cut.
TEST_F(HostileAnswer, RedirectTargetIsShownOnOneLineAndCut) {
  // The Location carries an escape character with a screen-clearing sequence, followed by 5000 'x'
  // characters.
  PortalSim sim({"--status", "302", "--location", "http://a.example/\x1b[2J" + std::string(5000, 'x')});
  RunAgainst(sim.Url());
  EXPECT_EQ(outcome, OutcomeFailed);
  const std::string last = LastLine();
  // The escape byte is dropped but the rest is kept, so "[2J" follows the slash directly and the x
  // characters begin right after it.
  EXPECT_TRUE(Contains(last, "un rinvio a \"http://a.example/[2Jxxx")) << last;
  EXPECT_FALSE(Contains(last, "\x1b")) << last;
  // The line stays under 500 characters although the Location alone is over 5000.
  EXPECT_LT(last.size(), 500u);
}

}  // namespace
}  // namespace tessar::testing
