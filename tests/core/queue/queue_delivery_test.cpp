/*
 * Checks how queue files become portal calls: QueueNameParts splits a queue name at its "!" marks
 * and SendName builds the name sent to the portal, while DeliverQueue lists the queue folder,
 * sends each file through a QueueSender in name order and moves each accepted file to the backup
 * folder. DeliverQueue writes its result into caller-owned outputs: the log lines, the outcome
 * code and a list. The outcome stays 0 on an empty queue, becomes 1 once files are accepted and 2
 * on a refusal. A refusal, a termination request or a stop token ends the pass between files,
 * leaving the rest queued in order. Foreign names and failed moves raise Error instead.
 */
#include "core/queue/queue_delivery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "core/util/termination.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

// The name is the third field; "+n" follows only when the middle field reads as a number above
// zero, so "00000" and the unreadable "x1" give the bare name, while "00003" gives "+3" without
// its leading zeros.
TEST(SendNameTest, SegmentNumberAfterThePlusOnlyAboveZero) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"20251211140509357!00000!TESSAR", "TESSAR"},
      {"20251211140509357!00003!TESSAR", "TESSAR+3"},
      {"20251211140509357!123456!TESSAR", "TESSAR+123456"},
      {"20251211140509357!x1!TESSAR", "TESSAR"},
  };
  for (const auto& c : cases) EXPECT_EQ(SendName(QueueNameParts(c.name)), c.expected) << c.name;
  // An empty field between two marks is not counted, so "ts!!x" has two parts and "a!b!c!d.txt"
  // has four; neither is the three-part form, which the foreign-name test relies on.
  EXPECT_EQ(QueueNameParts("ts!!x").size(), 2u);
  EXPECT_EQ(QueueNameParts("a!b!c!d.txt").size(), 4u);
}

class DeliverQueueTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The folders are joined to file names directly, as the failed-move message shows, so each
    // ends in a separator.
    settings.queueFolder = tmp.str("queue", true);
    settings.backupFolder = tmp.str("backup", true);
    fs::create_directories(settings.queueFolder);
    fs::create_directories(settings.backupFolder);
  }
  void Queue(const std::string& name, const std::string& content = "x\r\n") {
    tmp.write("queue/" + name, content);
  }
  // outcome and list are fields, so their values carry over between calls within one test.
  void Deliver() { DeliverQueue(settings, sender, log, messages, outcome, list); }

  RunSettings settings;
  ScriptedSender sender;
  DefaultMessages messages;
  RunLog log{messages};
  int outcome = 0;
  std::vector<std::string> list;
};

TEST_F(DeliverQueueTest, EmptyQueueReportsZeroAndSendsNothing) {
  Deliver();
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"trovati 0 file nella coda di trasmissione."});
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(sender.calls, 0u);
}

// Order is the name compared as text without case: runs by timestamp, the lower-case "tessar" file
// beside its run, and "100000" before "99999" because "1" sorts before "9".
TEST_F(DeliverQueueTest, SendsOldestRunFirstIgnoringCaseAndSegmentsAsText) {
  Queue("20251211100000000!00000!TESSAR");
  Queue("20251211090000000!00001!tessar");
  Queue("20251211090000000!00000!TESSAR");
  Queue("20251211110000000!99999!TESSAR");
  Queue("20251211110000000!100000!TESSAR");
  Queue("note.txt");  // not a queue name: ignored
  Deliver();
  EXPECT_EQ(sender.sent,
            (std::vector<std::string>{"TESSAR", "tessar+1", "TESSAR", "TESSAR+100000", "TESSAR+99999"}));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(ListDir(tmp.path() / "queue"), std::vector<std::string>{"note.txt"});
  EXPECT_EQ(ListDir(tmp.path() / "backup").size(), 5u);
  const auto lines = log.Lines();
  EXPECT_EQ(lines[0], "trovati 5 file nella coda di trasmissione.");
  // The log names the first sent file with its marks turned into commas.
  EXPECT_EQ(lines[1], "20251211090000000,00000,TESSAR = 3");
}

TEST_F(DeliverQueueTest, RefusalStopsAndLeavesTheRestInOrder) {
  Queue("20251211090000000!00000!TESSAR");
  Queue("20251211090000000!00001!TESSAR");
  Queue("20251211090000000!00002!TESSAR");
  // Accept then refuse: the second call stops the pass, so exactly two calls are made and the
  // third file is never sent.
  sender.script = {ScriptedSender::Answer::Accept, ScriptedSender::Answer::Refuse};
  Deliver();
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(sender.calls, 2u);
  // The refused file stays queued with the one after it, under their original names, ready for the
  // next run.
  EXPECT_EQ(ListDir(tmp.path() / "queue"),
            (std::vector<std::string>{"20251211090000000!00001!TESSAR", "20251211090000000!00002!TESSAR"}));
  // The last line names the refused file and how to let the rest through.
  const std::string last = log.Lines().back();
  EXPECT_NE(last.find("il file \"20251211090000000!00001!TESSAR\" è stato rifiutato"), std::string::npos)
      << last;
  EXPECT_NE(last.find("\"Metti da parte\" nella scheda \"Coda\""), std::string::npos) << last;
  // The message gives the hold command with the refused file's full name so the operator can set
  // it aside.
  EXPECT_NE(last.find("tessar /hold=20251211090000000!00001!TESSAR)"), std::string::npos) << last;
}

TEST_F(DeliverQueueTest, ForeignNamesStopEveryDelivery) {
  for (const char* foreign : {"a!b!c!d.txt", "ts!!x"}) {
    // The queue is rebuilt each pass so that only the one foreign name is present.
    fs::remove_all(settings.queueFolder);
    fs::create_directories(settings.queueFolder);
    Queue(foreign);
    // The sender is shared across passes, so its count is reset to show that nothing was sent
    // before the throw.
    sender.calls = 0;
    EXPECT_THROW(Deliver(), Error) << foreign;
    EXPECT_EQ(sender.calls, 0u);
  }
}

TEST_F(DeliverQueueTest, FailedMoveRaisesWithTheQueuePath) {
  Queue("20251211090000000!00000!TESSAR");
  // The portal accepts, then the move to the missing backup folder fails; the outcome is already
  // 1, yet the error is raised and the file stays queued.
  fs::remove_all(settings.backupFolder);  // the move target folder is gone
  try {
    Deliver();
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("non riuscito spostamento file \"" + settings.queueFolder +
                                         "20251211090000000!00000!TESSAR\""),
              std::string::npos);
  }
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(ListDir(tmp.path() / "queue").size(), 1u);
}

TEST_F(DeliverQueueTest, TerminationRequestStopsQuietlyBetweenFiles) {
  Queue("20251211090000000!00000!TESSAR");
  Queue("20251211090000000!00001!TESSAR");
  // Requests termination from inside the first send, so the stop lands after that file's call.
  struct StopAfterFirst : QueueSender {
    bool SendQueueFile(const std::string&, const std::string&) override {
      RequestTermination();
      return true;
    }
  } stopper;
  DeliverQueue(settings, stopper, log, messages, outcome, list);
  // The request is not tied to this delivery, so it is cleared before other tests run.
  ClearTerminationRequest();
  // The first file is still moved to backup; the stop takes effect only between files.
  EXPECT_EQ(ListDir(tmp.path() / "queue"), std::vector<std::string>{"20251211090000000!00001!TESSAR"});
  EXPECT_EQ(outcome, 1);
}

// Dots anywhere in a name do not keep it from the listing: every name with
// two "!" is a queue file, as the platform's "*!*!*.*" takes it.
TEST_F(DeliverQueueTest, NamesWithDotsAreListedAndSent) {
  Queue("a.b!00001!TESSAR");
  // A leading dot still makes a queue name when the name has two marks.
  Queue(".20250101000000000!00000!TESSAR");
  Queue("20250101000000000!00002!TES.SAR");
  Queue("20250101000000000!00003!TESSAR");
  Queue("solo!un-punto.txt");                                     // one "!": not a queue file
  // No "!" at all, so it is not listed and is left alone.
  Queue(".seg-20250101000000000-00004.tmp");                      // a segment being written
  // A folder is skipped even with two marks in its name.
  fs::create_directories(tmp.path() / "queue" / "x!y!cartella");  // a folder
  // Listing order: "." sorts before the digits and the digits before "a", so "a.b!..." comes last.
  EXPECT_EQ(ListQueueFiles(settings.queueFolder),
            (std::vector<std::string>{".20250101000000000!00000!TESSAR", "20250101000000000!00002!TES.SAR",
                                      "20250101000000000!00003!TESSAR", "a.b!00001!TESSAR"}));
  Deliver();
  EXPECT_EQ(log.Lines().front(), "trovati 4 file nella coda di trasmissione.");
  // Send names follow each file's segment field, not its place in the order, so "a.b!00001" is
  // sent last as "+1".
  EXPECT_EQ(sender.sent, (std::vector<std::string>{"TESSAR", "TES.SAR+2", "TESSAR+3", "TESSAR+1"}));
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(ListDir(tmp.path() / "queue"), (std::vector<std::string>{".seg-20250101000000000-00004.tmp",
                                                                     "solo!un-punto.txt", "x!y!cartella"}));
}

// A stop between files ends the delivery quietly, as the termination request
// does; progress names each file before it is sent and ends with all done.
TEST_F(DeliverQueueTest, StopTokenAndProgressBetweenFiles) {
  Queue("20251211090000000!00000!TESSAR");
  Queue("20251211090000000!00001!TESSAR");
  Queue("20251211090000000!00002!TESSAR");
  std::vector<std::pair<std::uint64_t, std::string>> seen;
  const auto progress = [&](const RunProgress& p) {
    EXPECT_EQ(p.phase, RunProgress::Phase::Delivery);
    EXPECT_EQ(p.total, 3u);
    seen.emplace_back(p.done, p.name);
  };
  DeliverQueue(settings, sender, log, messages, outcome, list, StopToken{}, progress);
  // Each report gives the count done before that file and its name; a last one with an empty name
  // reports all three done.
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::string>>{{0, "20251211090000000!00000!TESSAR"},
                                                                      {1, "20251211090000000!00001!TESSAR"},
                                                                      {2, "20251211090000000!00002!TESSAR"},
                                                                      {3, ""}}));

  // The first pass emptied the queue, so three new files, 00003 to 00005, are queued for the stop
  // case.
  for (int i = 3; i < 6; ++i) Queue("20251211090000000!0000" + std::to_string(i) + "!TESSAR");
  StopToken stop;
  struct StopAfterFirst : QueueSender {
    StopToken& stop;
    explicit StopAfterFirst(StopToken& s) : stop(s) {}
    bool SendQueueFile(const std::string&, const std::string&) override {
      stop.RequestStop();
      return true;
    }
  } stopper{stop};
  seen.clear();
  // The stop is requested during the first send: that file is moved, the other two stay, and only
  // the report before the first file is made.
  DeliverQueue(settings, stopper, log, messages, outcome, list, stop, progress);
  EXPECT_EQ(ListDir(tmp.path() / "queue").size(), 2u);
  EXPECT_EQ(seen.size(), 1u) << "no report after the stop";
  // The one accepted file makes the outcome 1 even though the pass was stopped.
  EXPECT_EQ(outcome, 1);
}

}  // namespace
}  // namespace tessar::testing
