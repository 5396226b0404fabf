// What a run leaves for a supervisor: lastrun.json, and the stale-queue
// warning in its log.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <optional>

#include "core/queue/last_run.h"
#include "core/run/transmission_run.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using Answer = ScriptedSender::Answer;
using Clock = std::chrono::system_clock;

class RunSummaryTest : public TempDirTest {
 protected:
  std::string Save() const { return tmp.str("save", true); }
  std::string Queued(const std::string& name, std::chrono::hours age) {
    fs::create_directories(Save() + "queue");
    const std::string path = tmp.write("save/queue/" + name, "vecchia\r\n");
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>((Clock::now() - age).time_since_epoch()).count();
    const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
    EXPECT_EQ(::utimes(path.c_str(), times), 0);
    return path;
  }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& l : h.log.Lines())
      if (l.find("ATTENZIONE:") != std::string::npos) out.push_back(l);
    return out;
  }
  RunHarness h{tmp};
};

TEST_F(RunSummaryTest, AfterADeliveryARefusalAndAnError) {
  struct Case {
    const char* name;
    std::vector<Answer> script;
    LastRunSummary::Outcome outcome;
    int exitCode;
    int sent, refused, queued;
    const char* firstError;
  };
  const Case cases[] = {
      {"delivery", {Answer::Accept, Answer::Accept}, LastRunSummary::Outcome::Accepted, 1, 2, 0, 0, ""},
      {"refusal",
       {Answer::Accept, Answer::Refuse},
       LastRunSummary::Outcome::Failed,
       2,
       1,
       1,
       1,
       "chiamata fallita lato portale."},
      {"error", {Answer::Fail}, LastRunSummary::Outcome::Failed, 2, 0, 0, 2, "portale non raggiungibile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Save());
    fs::create_directories(Save());
    // Two queue files of 1 KB at most.
    h.model.edMaxSegmentSize.text = "1";
    tmp.write("in/timbrature.txt", std::string(600, 'a') + "\r\n" + std::string(600, 'b') + "\r\n");
    h.sender->script = c.script;
    h.sender->calls = 0;
    auto run = h.MakeRun();
    const auto before = Clock::now();
    run.Transmit();
    ASSERT_EQ(run.Outcome(), c.exitCode);

    const auto s = ReadLastRun(Save());
    ASSERT_TRUE(s) << "no lastrun.json";
    EXPECT_EQ(s->program, "TESSAR");
    EXPECT_EQ(s->version, "01.03.00");
    EXPECT_EQ(s->outcome, c.outcome);
    EXPECT_EQ(s->exitCode, c.exitCode);
    EXPECT_EQ(s->filesSent, c.sent);
    EXPECT_EQ(s->filesRefused, c.refused);
    EXPECT_EQ(s->bytesSent, c.sent * 602);
    EXPECT_EQ(s->filesQueued, c.queued);
    EXPECT_EQ(s->oldestQueuedSeconds.has_value(), c.queued > 0);
    EXPECT_EQ(s->firstError, c.firstError);
    // The file the delivery stopped on, by name: the second of the two (segments count from 0).
    if (c.refused > 0) {
      const auto queued = ListDir(tmp.path() / "save/queue");
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_EQ(s->refusedFile, queued[0]);
      EXPECT_NE(s->refusedFile.find("!00001!"), std::string::npos) << s->refusedFile;
    } else {
      EXPECT_EQ(s->refusedFile, "");
    }
    EXPECT_GE(s->end, s->start);
    EXPECT_GE(s->start + std::chrono::seconds(1), before);
    // Never a secret: the password is neither in the summary nor in its file.
    EXPECT_EQ(tmp.read("save/lastrun.json").find("segreto"), std::string::npos);
  }
}

TEST_F(RunSummaryTest, AnErrorQuotingThePasswordIsMasked) {
  fs::create_directories(Save());
  tmp.write("in/timbrature.txt", "riga\r\n");
  auto run = h.MakeRun(true, [](const RunSettings& s) -> std::unique_ptr<QueueSender> {
    struct Leaky : QueueSender {
      explicit Leaky(std::string p) : p_(std::move(p)) {}
      bool SendQueueFile(const std::string&, const std::string&) override {
        throw Error("accesso negato per la password " + p_);
      }
      std::string p_;
    };
    return std::make_unique<Leaky>(s.password);
  });
  run.Transmit();
  const auto s = ReadLastRun(Save());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->firstError, "accesso negato per la password ***");
}

TEST_F(RunSummaryTest, StaleQueueWarningOnlyWhenTheOldestFileIsOlderThanTheLimit) {
  fs::create_directories(Save());
  struct Case {
    const char* name;
    std::chrono::hours age;
    std::optional<int32_t> hours;  // stale-queue-hours, none: the default
    std::size_t warnings;
  };
  const Case cases[] = {
      {"fresh queue", std::chrono::hours(2), std::nullopt, 0},
      {"default limit of 24 hours", std::chrono::hours(30), std::nullopt, 1},
      {"limit from the configuration", std::chrono::hours(5), 4, 1},
      {"switched off", std::chrono::hours(500), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Save() + "queue");
    Queued("20240101080000000!00000!TESSAR", c.age);
    h.config.DeleteKey("system", "stale-queue-hours");
    if (c.hours) h.config.WriteInteger("system", "stale-queue-hours", *c.hours);
    h.sender->script = {Answer::Refuse};
    h.sender->calls = 0;
    auto run = h.MakeRun();
    run.Transmit();
    const auto warnings = Warnings();
    ASSERT_EQ(warnings.size(), c.warnings);
    if (c.warnings == 0) continue;
    EXPECT_NE(warnings[0].find("il file \"20240101080000000!00000!TESSAR\" attende nella coda"),
              std::string::npos)
        << warnings[0];
    // Timestamped, before the delivery's lines, and kept in the run's log file.
    const auto lines = h.log.Lines();
    const auto at = std::find(lines.begin(), lines.end(), warnings[0]);
    const auto listed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("nella coda di trasmissione.") != std::string::npos && l.find("trovati") == 0;
    });
    EXPECT_LT(at, listed);
    EXPECT_NE(tmp.read("save/lastlog.txt").find(warnings[0]), std::string::npos);
  }
}

}  // namespace
}  // namespace tessar::testing
