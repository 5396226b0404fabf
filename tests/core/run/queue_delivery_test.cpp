#include "core/run/queue_delivery.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/util/termination.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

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
  EXPECT_EQ(QueueNameParts("ts!!x").size(), 2u);
  EXPECT_EQ(QueueNameParts("a!b!c!d.txt").size(), 4u);
}

class DeliverQueueTest : public TempDirTest {
 protected:
  void SetUp() override {
    settings.queueFolder = tmp.str("queue", true);
    settings.backupFolder = tmp.str("backup", true);
    fs::create_directories(settings.queueFolder);
    fs::create_directories(settings.backupFolder);
  }
  void Queue(const std::string& name, const std::string& content = "x\r\n") {
    tmp.write("queue/" + name, content);
  }
  void Deliver() { DeliverQueue(settings, sender, log, messaggi, outcome, list); }

  RunSettings settings;
  ScriptedSender sender;
  MessaggiPredefiniti messaggi;
  RunLog log{messaggi};
  int outcome = 0;
  std::vector<std::string> list;
};

TEST_F(DeliverQueueTest, EmptyQueueReportsZeroAndSendsNothing) {
  Deliver();
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"trovati 0 file nella coda di trasmissione."});
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(sender.calls, 0u);
}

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
  EXPECT_EQ(lines[1], "20251211090000000,00000,TESSAR = 3");
}

TEST_F(DeliverQueueTest, RefusalStopsAndLeavesTheRestInOrder) {
  Queue("20251211090000000!00000!TESSAR");
  Queue("20251211090000000!00001!TESSAR");
  Queue("20251211090000000!00002!TESSAR");
  sender.script = {ScriptedSender::Answer::Accept, ScriptedSender::Answer::Refuse};
  Deliver();
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(sender.calls, 2u);
  EXPECT_EQ(ListDir(tmp.path() / "queue"),
            (std::vector<std::string>{"20251211090000000!00001!TESSAR", "20251211090000000!00002!TESSAR"}));
}

TEST_F(DeliverQueueTest, ForeignNamesStopEveryDelivery) {
  for (const char* foreign : {"a!b!c!d.txt", "ts!!x"}) {
    fs::remove_all(settings.queueFolder);
    fs::create_directories(settings.queueFolder);
    Queue(foreign);
    sender.calls = 0;
    EXPECT_THROW(Deliver(), Errore) << foreign;
    EXPECT_EQ(sender.calls, 0u);
  }
}

TEST_F(DeliverQueueTest, FailedMoveRaisesWithTheQueuePath) {
  Queue("20251211090000000!00000!TESSAR");
  fs::remove_all(settings.backupFolder);  // the move target folder is gone
  try {
    Deliver();
    FAIL() << "expected an error";
  } catch (const Errore& e) {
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
  struct StopAfterFirst : QueueSender {
    bool SendQueueFile(const std::string&, const std::string&) override {
      RichiediTerminazione();
      return true;
    }
  } stopper;
  DeliverQueue(settings, stopper, log, messaggi, outcome, list);
  AnnullaRichiestaTerminazione();
  EXPECT_EQ(ListDir(tmp.path() / "queue"), std::vector<std::string>{"20251211090000000!00001!TESSAR"});
  EXPECT_EQ(outcome, 1);
}

}  // namespace
}  // namespace tessar::testing
