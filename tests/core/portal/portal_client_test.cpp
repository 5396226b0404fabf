/*
 * End-to-end tests of PortalClient::SendQueueFile against the portal simulator, mostly through the
 * PortalTest helpers Send, SendTo and SendError. They pin the exact SOAP request, which answers
 * accept, the log lines (Msg14 for each removed character, Msg07 before every verdict, Msg08 on
 * acceptance, Msg09 quoting a refusal) and the copies last-request.xml and last-response.xml in
 * save/logs. A refusal returns false, while transport, HTTP and SOAP failures throw Error with a
 * message naming host:port and the cause. Simulator options choose the portal's behaviour per
 * case, and log.Clear() keeps Lines() to one case.
 */
#include "core/portal/portal_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/error.h"
#include "portal_fixture.h"
#include "support/text_checks.h"

namespace tessar::testing {
namespace {

using namespace std::string_literals;

using SendQueueFile = PortalTest;

// Settings with XML-special characters show escaping of &, <, > and "; the empty password becomes
// "<m_Password/>", and the payload gains its final CR LF inside the CDATA section.
TEST_F(SendQueueFile, RequestOnTheWireIsTheContractsForm) {
  PortalSim sim;
  settings.userName = "a&b";
  settings.password = "";
  settings.location = "x<y>\"z\"";
  ASSERT_TRUE(Send(sim, "riga1\r\nriga2", "TESSAR+3"));

  EXPECT_EQ(sim.Request(1),
            "<?xml version=\"1.0\"?>\r\n"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "<SOAP-ENV:Body><usws_fwbterminals_Run xmlns=\"http://usws_fwbterminals.ws.localhost/\">"
            "<m_UserName>a&amp;b</m_UserName><m_Password/><m_Company>AMB01</m_Company>"
            "<codiceAmbiente>AMB01</codiceAmbiente><applicativo>TES</applicativo>"
            "<codiceTracciato>TRK01</codiceTracciato><codiceImpianto>IMP01</codiceImpianto>"
            "<postazione>x&lt;y&gt;&quot;z&quot;</postazione><nomeFile>TESSAR+3</nomeFile>"
            "<file><![CDATA[riga1\r\nriga2\r\n]]></file>"
            "</usws_fwbterminals_Run></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n");
  ASSERT_EQ(sim.StoredNames(), std::vector<std::string>{"000001-TESSAR+3"});
  EXPECT_EQ(sim.Stored("000001-TESSAR+3"), "riga1\r\nriga2\r\n");

  const std::string headers = sim.HeadersLog();
  // Each header log line is prefixed with the call number and a TAB.
  EXPECT_TRUE(Contains(headers, "1\tPOST /WOLDERAN/servlet/usws_fwbterminals\n")) << headers;
  EXPECT_TRUE(Contains(headers, "1\tSOAPAction: \"\"\n")) << headers;
  EXPECT_TRUE(Contains(headers, "1\tContent-Type: text/xml\n")) << headers;
  EXPECT_EQ(Lines(), (std::vector<std::string>{Msg07, Msg08}));
}

// The comparison ignores case but nothing else: a leading space or a trailing CR LF is a refusal.
TEST_F(SendQueueFile, OnlyTheAnswerTrueInAnyCaseAccepts) {
  struct Case {
    std::string answer;
    bool accepted;
  };
  const std::vector<Case> cases = {{"true", true},      {"TRUE", true}, {"tRuE", true}, {" true", false},
                                   {"true\r\n", false}, {"1", false},   {"", false},    {"false", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("answer \"" + c.answer + "\"");
    PortalSim sim({"--answer", c.answer});
    log.Clear();
    EXPECT_EQ(Send(sim, "riga\r\n"), c.accepted);
    // A refusal quotes the answer, on one line.
    std::string answer = c.answer;
    // The refusal line replaces CR and LF with spaces, so "true\r\n" is quoted as "true" followed
    // by two spaces.
    for (char& ch : answer)
      if (ch == '\r' || ch == '\n') ch = ' ';
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           Msg07, c.accepted ? Msg08 : Msg09 + " risposta del portale: \"" + answer + "\""}));
  }
}

TEST_F(SendQueueFile, RefusedCallOfTheSimulatorIsARefusal) {
  PortalSim sim({"--refuse-call", "2"});
  EXPECT_TRUE(Send(sim, "a\r\n", "TESSAR"));
  EXPECT_FALSE(Send(sim, "b\r\n", "TESSAR+1"));
  EXPECT_TRUE(Send(sim, "b\r\n", "TESSAR+1"));
  // The refused second call still used a number, so the retry is stored as 000003.
  EXPECT_EQ(sim.StoredNames(), (std::vector<std::string>{"000001-TESSAR", "000003-TESSAR+1"}));
  ASSERT_EQ(sim.CallLines().size(), 3u);
  EXPECT_EQ(sim.CallLines()[1], "call 000002 TESSAR+1 3 refused=\"false\"");
}

// Each failure throws instead of returning false, so only Msg07 is logged. Writing "earlier" first
// shows whether last-response.xml was replaced: it is only when an answer arrived, not when the
// answer exceeds the 16 MiB (16777216 byte) limit.
TEST_F(SendQueueFile, FailuresRaiseErroreWithoutAVerdictLine) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> parts;  // in the message; "HOST" stands for the portal's host:port
    bool answerArrives;
  };
  const std::vector<Case> cases = {
      {"SOAP fault", {"--fault", "utente bloccato"}, {"utente bloccato"}, true},
      {"HTTP 404", {"--status", "404"}, {"HOST", "404"}, true},
      {"HTML answer", {"--html"}, {"HOST", "text/html"}, true},
      {"not an envelope", {"--raw-body", "<return>true</return>"}, {"HOST", "non è un messaggio SOAP"}, true},
      {"wrong credentials", {"--user", "luigi", "--password", "segreto"}, {"invalid credentials"}, true},
      {"answer over 16 MiB", {"--answer-size", "17000000"}, {"HOST", "16777216"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PortalSim sim(c.options);
    const std::string host = "127.0.0.1:" + std::to_string(sim.port());
    log.Clear();
    tmp.write("save/logs/last-response.xml", "earlier");
    const std::string message = SendError(sim);
    ASSERT_FALSE(message.empty());
    for (std::string part : c.parts) {
      if (part == "HOST") part = host;
      EXPECT_TRUE(Contains(message, part)) << message;
    }
    EXPECT_EQ(Lines(), std::vector<std::string>{Msg07});
    EXPECT_TRUE(LogFileExists("last-request.xml"));
    EXPECT_EQ(LogFile("last-response.xml") != "earlier", c.answerArrives);
  }
}

TEST_F(SendQueueFile, UnreachablePortalNamesHostAndLibcurlsText) {
  // Nothing listens on a free port, so the connection is refused; "onnect" matches libcurl's text
  // whatever its case.
  const int port = FreeLoopbackPort();
  settings.url = "http://127.0.0.1:" + std::to_string(port) + "/WOLDERAN/servlet/";
  tmp.write("save/logs/last-response.xml", "earlier");
  try {
    SendTo("riga\r\n");
    FAIL() << "no error";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_TRUE(Contains(message, "127.0.0.1:" + std::to_string(port))) << message;
    EXPECT_TRUE(Contains(message, "onnect")) << message;
  }
  // The request copy is written before connecting, while the old response copy stays.
  EXPECT_TRUE(Contains(LogFile("last-request.xml"), "<![CDATA[riga"));
  EXPECT_EQ(LogFile("last-response.xml"), "earlier");
}

TEST_F(SendQueueFile, OnlyHttpAndHttpsEndpoints) {
  settings.url = "ftp://127.0.0.1/WOLDERAN/servlet/";
  try {
    SendTo("riga\r\n");
    FAIL() << "no error";
  } catch (const Error& e) {
    // The endpoint name is appended to the URL before the scheme is checked, so the message shows
    // the full address.
    EXPECT_EQ(
        std::string(e.what()),
        "indirizzo del portale non ammesso: \"ftp://127.0.0.1/WOLDERAN/servlet/usws_fwbterminals\" (solo "
        "http e https).");
  }
}

TEST_F(SendQueueFile, UnreadableQueueFileRaisesBeforeAnyLine) {
  PortalSim sim;
  settings.url = sim.Url();
  PortalClient client(settings, log, messages);
  // A missing file throws before any log line, call or request copy.
  EXPECT_THROW(client.SendQueueFile(tmp.str("missing"), "TESSAR"), Error);
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_FALSE(LogFileExists("last-request.xml"));
}

// A queue file swapped for a link after the delivery looked at it: what the
// link points at is neither read nor sent.
TEST_F(SendQueueFile, QueueFileThatIsALinkIsNeitherReadNorSent) {
  PortalSim sim;
  settings.url = sim.Url();
  const std::string secret = tmp.write("outside/segreto.txt", "segreto\r\n");
  const std::string path = tmp.str("save/queue/20251211140509357!00001!TESSAR");
  std::filesystem::create_symlink(secret, path);
  PortalClient client(settings, log, messages);
  try {
    client.SendQueueFile(path, "TESSAR+1");
    FAIL() << "a link was sent";
  } catch (const Error& e) {
    // ELOOP shows the file is opened without following a final link, so the link's target is never
    // read.
    EXPECT_EQ(std::string(e.what()),
              "impossibile leggere il file \"" + path + "\": Too many levels of symbolic links (errno=40)");
  }
  EXPECT_TRUE(sim.CallLines().empty());
  EXPECT_FALSE(LogFileExists("last-request.xml"));
}

TEST_F(SendQueueFile, ControlCharactersAreRemovedAndReported) {
  PortalSim sim;
  ASSERT_TRUE(Send(sim,
                   "riga1\r\nriga2\nab\tcd\x01\x02"
                   "e\0f\r\n"s));
  // Positions count the CR LF output: the TAB follows 16 kept characters, both \x01 and \x02
  // follow 18, and the NUL follows 19.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{Msg14(9, 17), Msg14(1, 19), Msg14(2, 19), Msg14(0, 20), Msg07, Msg08}));
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), "riga1\r\nriga2\r\nabcdef\r\n");
}

// XML 1.0 cannot hold most control characters: typed into a setting they
// would make the request malformed, so they go the way of the payload's.
TEST_F(SendQueueFile, ControlCharactersInSettingsAreRemovedAndReported) {
  // In settings the TAB stays, unlike in the payload, and "à" counts as one character: \x02 in the
  // location follows 12 kept characters and is reported at 13.
  PortalSim sim;
  settings.userName = "ma\x07rio";
  settings.location =
      "POST\x01"
      "AZ\x1FIONE\tà\x02";
  settings.password = "se\x1Bgreto";
  ASSERT_TRUE(Send(sim, "riga\x01\r\n"));
  const std::string request = sim.Request(1);
  EXPECT_TRUE(Contains(request, "<m_UserName>mario</m_UserName>")) << request;
  EXPECT_TRUE(Contains(request, "<m_Password>segreto</m_Password>")) << request;
  EXPECT_TRUE(Contains(request, "<postazione>POSTAZIONE\tà</postazione>")) << request;
  const auto setting = [](int code, int position, const char* name) {
    return "eliminato carattere non valido (" + std::to_string(code) + ") da posizione " +
           std::to_string(position) + " del parametro " + name + ".";
  };
  // Payload removals are reported first, then each setting in request order.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{Msg14(1, 5), setting(7, 3, "m_UserName"), setting(27, 3, "m_Password"),
                                      setting(1, 5, "postazione"), setting(31, 7, "postazione"),
                                      setting(2, 13, "postazione"), Msg07, Msg08}));
}

TEST_F(SendQueueFile, NulDoesNotEndTheText) {
  PortalSim sim;
  // The s suffix keeps the NUL inside the literal; it is removed and the text after it is still
  // sent.
  ASSERT_TRUE(Send(sim, "a\0b\nsecond line\n"s));
  EXPECT_EQ(Lines(), (std::vector<std::string>{Msg14(0, 2), Msg07, Msg08}));
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), "ab\r\nsecond line\r\n");
}

TEST_F(SendQueueFile, SectionEndInThePayloadReachesThePortalUnchanged) {
  PortalSim sim;
  const std::string payload = "a]]>b\r\n]]>\r\nc]]\r\n";
  ASSERT_TRUE(Send(sim, payload));
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), payload);
  EXPECT_TRUE(Contains(sim.Request(1), "<file><![CDATA[a]]]]><![CDATA[>b")) << sim.Request(1);
}

// A placeholder typed in a setting is sent as text and does not receive the payload.
TEST_F(SendQueueFile, PlaceholderInASettingIsSentAsTyped) {
  PortalSim sim;
  settings.location = "#####PAYLOAD#####";
  settings.userName = "#####PAYLOAD#####";
  ASSERT_TRUE(Send(sim, "riga\r\n"));
  const std::string request = sim.Request(1);
  EXPECT_TRUE(Contains(request, "<m_UserName>#####PAYLOAD#####</m_UserName>")) << request;
  EXPECT_TRUE(Contains(request, "<postazione>#####PAYLOAD#####</postazione>")) << request;
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), "riga\r\n");
}

TEST_F(SendQueueFile, LastRequestAndResponseAreLaidOutWithTheSecretMasked) {
  PortalSim sim;
  settings.password = "pà&s";
  ASSERT_TRUE(Send(sim, "riga1\r\nriga2\r\n"));
  EXPECT_TRUE(Contains(sim.Request(1), "<m_Password>pà&amp;s</m_Password>"));

  const std::string request = LogFile("last-request.xml");
  EXPECT_EQ(request.substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
  // The copy is laid out with TAB indents and CR LF lines; "pà&s" is four characters, so four
  // asterisks.
  EXPECT_TRUE(Contains(request, "\r\n\t\t\t<m_Password>****</m_Password>\r\n")) << request;
  EXPECT_TRUE(Contains(request, "\r\n\t\t\t<m_UserName>mario</m_UserName>\r\n")) << request;
  EXPECT_TRUE(Contains(request, "<![CDATA[riga1\r\nriga2")) << request;
  EXPECT_FALSE(Contains(request, "pà")) << request;
  EXPECT_EQ(request.substr(request.size() - 2), "\r\n");

  const std::string response = LogFile("last-response.xml");
  EXPECT_TRUE(Contains(response, "<return>true</return>\r\n")) << response;
  EXPECT_EQ(response.substr(response.size() - 2), "\r\n");
  // Every LF in the response copy must follow a CR.
  for (std::size_t i = 0; i < response.size(); ++i) {
    if (response[i] == '\n') {
      ASSERT_TRUE(i > 0 && response[i - 1] == '\r') << "bare LF at " << i;
    }
  }
}

// The 2 MiB body must arrive whole and without an Expect header, which libcurl otherwise adds to
// large POSTs.
TEST_F(SendQueueFile, LargeFileTravelsIntactWithoutExpect) {
  PortalSim sim;
  std::string file;
  for (int i = 0; file.size() < (2u << 20); ++i)
    file += "0000123420251211080" + std::to_string(i % 10) + "IN\r\n";
  ASSERT_TRUE(Send(sim, file));
  EXPECT_EQ(sim.Stored("000001-TESSAR+1"), file);
  EXPECT_FALSE(Contains(sim.HeadersLog(), "Expect")) << sim.HeadersLog();
}

}  // namespace
}  // namespace tessar::testing
