// A whole run against the real simulator: segmentation, delivery, backups,
// logs and the saved exchange.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/portal/portal_client.h"
#include "support/portal_sim.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, and the harness builds its runs over it, so queue,
// backup and logs never leak between tests.
class WholeRunTest : public TempDirTest {
 protected:
  // Points the run at a live simulator; the overload below keeps whatever URL the test already
  // set, which the unreachable-portal test needs for a stopped simulator.
  TransmissionRun MakeRun(PortalSim& sim) {
    h.model.edURL.text = sim.Url();
    return MakeRun();
  }
  TransmissionRun MakeRun() {
    // With this limit the 2700-byte input of the first test splits into three queue files, so
    // every test here crosses segment boundaries.
    h.model.edMaxSegmentSize.text = "1";
    return h.MakePortalRun();
  }
  void WriteInput(int lines) {
    std::string input;
    // Each line is 25 characters plus LF, 26 bytes in the file; the run delivers them with CR LF,
    // 27 bytes each, which is where 100 lines make 2700 bytes.
    for (int i = 0; i < lines; ++i) input += "00012345 2403150730E1200" + std::to_string(i % 10) + "\n";
    tmp.write("in/timbrature.txt", input);
  }

  // Built from the base fixture's tmp, which already exists because base members are constructed
  // first.
  RunHarness h{tmp};
};

TEST_F(WholeRunTest, EverythingAcceptedEndsInBackupWithLogsAndExchange) {
  PortalSim sim;
  WriteInput(100);  // 2700 bytes with CR LF: three queue files of at most 1 KB
  auto run = MakeRun(sim);
  run.Transmit();

  EXPECT_EQ(run.Outcome(), 1);
  // The simulator prefixes its own sequence number; the first segment goes out as the bare name
  // and later ones carry "+n".
  EXPECT_EQ(sim.StoredNames(),
            (std::vector<std::string>{"000001-TESSAR", "000002-TESSAR+1", "000003-TESSAR+2"}));
  std::string received;
  // Joining the stored files in order must give back every input line exactly once, so no line is
  // lost, doubled or moved across a segment boundary.
  for (const auto& n : sim.StoredNames()) received += sim.Stored(n);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "00012345 2403150730E1200" + std::to_string(i % 10) + "\r\n";
  EXPECT_EQ(received, expected);

  EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
  EXPECT_EQ(ListDir(tmp.path() / "save/backup").size(), 3u);
  const auto logs = ListDir(tmp.path() / "save/logs");
  EXPECT_EQ(logs, (std::vector<std::string>{run.Settings().runTimestamp + "-log.txt", "last-request.xml",
                                            "last-response.xml"}));
  // The saved request is that of the last call, the third segment, not the first.
  EXPECT_NE(tmp.read("save/logs/last-request.xml").find("TESSAR+2"), std::string::npos);
  EXPECT_NE(tmp.read("save/logs/last-response.xml").find("true"), std::string::npos);
  EXPECT_TRUE(fs::exists(tmp.path() / "save/lastlog.txt"));
}

TEST_F(WholeRunTest, RefusalGivesTwoAndTheNextRunDeliversTheRest) {
  WriteInput(100);
  {
    // The simulator refuses its second call, so the first segment is stored, the second is refused
    // and the third is never tried.
    PortalSim sim({"--refuse-call", "2"});
    auto run = MakeRun(sim);
    run.Transmit();
    EXPECT_EQ(run.Outcome(), 2);
    EXPECT_EQ(sim.StoredNames(), std::vector<std::string>{"000001-TESSAR"});
    EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 2u);
    // The refusal, then the last line: which file stopped the run, and how to let the rest through.
    const auto lines = h.log.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("ERRORE: chiamata fallita lato portale."), std::string::npos);
    // The refused file is named by its queue name, whose middle field is the segment number.
    EXPECT_NE(lines.back().find("!00001!TESSAR\" è stato rifiutato"), std::string::npos) << lines.back();
  }
  PortalSim sim;
  auto run = MakeRun(sim);
  run.Transmit();
  EXPECT_EQ(run.Outcome(), 1);
  // A fresh simulator numbers from 000001 again, but the send names keep "+1" and "+2" because
  // they come from the queue file names, not from the call count.
  EXPECT_EQ(sim.StoredNames(), (std::vector<std::string>{"000001-TESSAR+1", "000002-TESSAR+2"}));
  EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
}

TEST_F(WholeRunTest, UnreachablePortalIsARunErrorAndKeepsTheQueue) {
  WriteInput(10);
  PortalSim sim;
  const std::string url = sim.Url();
  // Reading the URL before stopping gives an address nothing listens on any more.
  sim.Stop();
  h.model.edURL.text = url;
  auto run = MakeRun();
  run.Transmit();
  EXPECT_EQ(run.Outcome(), 2);
  EXPECT_EQ(ListDir(tmp.path() / "save/queue").size(), 1u);
  EXPECT_NE(h.log.Lines().back().find("ERRORE:"), std::string::npos);
  // The error line names the host from the URL so the unreachable address can be seen in the log.
  EXPECT_NE(h.log.Lines().back().find("127.0.0.1"), std::string::npos) << h.log.Lines().back();
}

}  // namespace
}  // namespace tessar::testing
