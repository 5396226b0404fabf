// The pieces a supervisor reads: the last run's summary, the queue at a
// glance with its stale warning, and the plan of a dry run's segmentation.
#include "core/queue/queue_overview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include "core/queue/last_run.h"
#include "core/queue/segment_plan.h"
#include "core/queue/segmentation.h"
#include "core/settings/ini_file.h"
#include "segmentation_support.h"
#include "support/conversion_examples.h"
#include "support/run_fixture.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::hours;
using std::chrono::seconds;

void SetModified(const std::string& path, Clock::time_point when) {
  const auto secs = std::chrono::duration_cast<seconds>(when.time_since_epoch()).count();
  const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

LastRunSummary Sample() {
  LastRunSummary s;
  s.program = "TESSAR";
  s.version = "01.03.00";
  s.start = Clock::time_point(seconds(1765458309));
  s.end = Clock::time_point(seconds(1765458312));
  s.outcome = LastRunSummary::Outcome::Failed;
  s.exitCode = 2;
  s.filesSent = 3;
  s.filesRefused = 1;
  s.bytesSent = 123456789012;
  s.filesQueued = 2;
  s.oldestQueuedSeconds = 7200;
  s.firstError = "portale \"giù\"\\ non raggiungibile:\r\n\tdettaglio\x01";
  s.refusedFile = "20251211140509357!00001!TESSAR";
  return s;
}

TEST(LastRunJsonTest, RoundTripsEveryField) {
  for (const bool withOldest : {true, false}) {
    LastRunSummary s = Sample();
    if (!withOldest) s.oldestQueuedSeconds.reset();
    const auto back = ParseLastRunJson(LastRunJson(s));
    ASSERT_TRUE(back) << LastRunJson(s);
    EXPECT_EQ(back->program, s.program);
    EXPECT_EQ(back->version, s.version);
    EXPECT_EQ(back->start, s.start);
    EXPECT_EQ(back->end, s.end);
    EXPECT_EQ(back->outcome, s.outcome);
    EXPECT_EQ(back->exitCode, s.exitCode);
    EXPECT_EQ(back->filesSent, s.filesSent);
    EXPECT_EQ(back->filesRefused, s.filesRefused);
    EXPECT_EQ(back->bytesSent, s.bytesSent);
    EXPECT_EQ(back->filesQueued, s.filesQueued);
    EXPECT_EQ(back->oldestQueuedSeconds, s.oldestQueuedSeconds);
    EXPECT_EQ(back->firstError, s.firstError);
    EXPECT_EQ(back->refusedFile, s.refusedFile);
  }
  const std::string json = LastRunJson(Sample());
  EXPECT_NE(json.find("\"outcome\": \"failed\""), std::string::npos);
  EXPECT_NE(json.find("\"start_epoch\": 1765458309"), std::string::npos);
  // Local time with its offset, as ISO 8601 writes it.
  EXPECT_NE(json.find("\"start\": \"2025-12-11T"), std::string::npos) << json;
}

TEST(LastRunJsonTest, AnythingElseIsNoSummary) {
  for (const char* text : {"", "{", "[]", "{\"outcome\": \"failed\"}",
                           "{\"outcome\": \"boh\", \"start_epoch\": 1, "
                           "\"end_epoch\": 2, \"exit_code\": 0}",
                           "non json"}) {
    EXPECT_FALSE(ParseLastRunJson(text)) << text;
  }
}

TEST_F(TempDirTest, LastRunIsWrittenWholeAndReadableByOthers) {
  const std::string save = tmp.str("save", true);
  std::filesystem::create_directories(save);
  EXPECT_FALSE(ReadLastRun(save));
  WriteLastRun(save, Sample());
  const auto back = ReadLastRun(save);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->firstError, Sample().firstError);
  struct stat st {};
  ASSERT_EQ(::stat((save + "lastrun.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Only the file itself: no temporary left beside it.
  EXPECT_EQ(ListDir(save), std::vector<std::string>{"lastrun.json"});
  EXPECT_THROW(WriteLastRun(tmp.str("missing", true), Sample()), std::exception);
}

class QueueOverviewTest : public TempDirTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(queue); }
  std::string Queue(const std::string& name, const std::string& bytes, hours age) {
    const std::string path = queue + name;
    WriteFile(path, bytes);
    SetModified(path, now - age);
    return path;
  }
  DefaultMessages messages;
  std::string save = tmp.str("save", true);
  std::string queue = save + "queue/";
  Clock::time_point now = Clock::now();
};

TEST_F(QueueOverviewTest, FilesInDeliveryOrderWithSizeLinesAndAge) {
  Queue("20251211100000000!00000!TESSAR", "a\r\nb\r\nc", hours(30));
  Queue("20251211090000000!00001!TESSAR", "riga\r\n", hours(2));
  Queue("altro.txt", "x", hours(99));  // not a queue file
  const auto files = ListQueueOverview(queue, now);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "20251211090000000!00001!TESSAR");
  EXPECT_EQ(files[0].size, 6);
  EXPECT_EQ(files[0].lines, 1);
  EXPECT_EQ(std::chrono::duration_cast<hours>(files[0].age).count(), 2);
  EXPECT_EQ(files[1].lines, 3);
  EXPECT_EQ(OldestAge(files), seconds(hours(30)));
  EXPECT_TRUE(ListQueueOverview(tmp.str("none", true), now).empty());
}

// A link is not a queue file, wherever it points, and a link at the
// summary's name is not the summary: neither is read.
TEST_F(QueueOverviewTest, LinksAreNeitherListedNorRead) {
  const std::string outside = tmp.write("outside/segreto.txt", "segreto\r\n");
  std::filesystem::create_symlink(outside, queue + "20251211090000000!00000!TESSAR");
  Queue("20251211090000000!00001!TESSAR", "riga\r\n", hours(2));
  const auto files = ListQueueOverview(queue, now);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "20251211090000000!00001!TESSAR");

  const std::string elsewhere = tmp.str("elsewhere", true);
  std::filesystem::create_directories(elsewhere);
  WriteLastRun(elsewhere, Sample());
  ASSERT_TRUE(ReadLastRun(elsewhere));
  std::filesystem::create_symlink(elsewhere + "lastrun.json", save + "lastrun.json");
  EXPECT_FALSE(ReadLastRun(save));
}

TEST_F(QueueOverviewTest, StaleWarningNamesTheOldestFile) {
  Queue("20251211100000000!00000!TESSAR", "a\r\n", hours(1));
  const auto files = [&] { return ListQueueOverview(queue, now, false); };
  EXPECT_FALSE(StaleQueueWarning(files(), 24, messages));
  Queue("20251211090000000!00000!TESSAR", "a\r\n", hours(50));
  const auto warning = StaleQueueWarning(files(), 24, messages);
  ASSERT_TRUE(warning);
  EXPECT_EQ(
      *warning,
      "ATTENZIONE: il file \"20251211090000000!00000!TESSAR\" attende nella coda di trasmissione da 50 ore "
      "(soglia 24 ore).");
  // 0 switches it off; a threshold above the age says nothing.
  EXPECT_FALSE(StaleQueueWarning(files(), 0, messages));
  EXPECT_FALSE(StaleQueueWarning(files(), 51, messages));

  const auto overview = ReadQueueOverview(save, 24, now);
  EXPECT_TRUE(overview.stale);
  EXPECT_EQ(overview.files.size(), 2u);
  EXPECT_FALSE(overview.lastRun);
}

TEST_F(TempDirTest, StaleHoursFromTheConfiguration) {
  struct Case {
    const char* ini;
    int32_t hours;
  };
  for (const Case& c :
       {Case{"", 24}, Case{"[system]\nstale-queue-hours=6\n", 6}, Case{"[system]\nstale-queue-hours=0\n", 0},
        Case{"[system]\nstale-queue-hours=-5\n", 0}, Case{"[system]\nstale-queue-hours=molte\n", 24}}) {
    IniFile ini(tmp.write("t.ini", c.ini));
    EXPECT_EQ(StaleQueueHours(ini), c.hours) << c.ini;
  }
}

// The plan must say what the real segmentation then makes.
struct PlanCase {
  const char* name;
  std::string input;
  int32_t kb;
  bool convert;
};

const std::string kValid = "00001234 2512111430E01001";
const PlanCase kPlanCases[] = {
    {"OneSmallFile", "a\r\nb\r\n", 1, false},
    {"ExactlyAtTheLimit", std::string(510, 'a') + "\r\n" + std::string(510, 'b') + "\r\n" + "c\r\n", 1,
     false},
    {"OverlongFirstAndMiddle", std::string(1500, 'X') + "\r\nab\r\n" + std::string(3000, 'Y') + "\r\ncd\r\n",
     1, false},
    {"LfOnlyAndNoLastEnd", "ab\ncd\nef", 1, false},
    {"EmptyLinesCount", "\r\n\n", 1, false},
    {"ManySegments",
     [] {
       std::string s;
       for (int i = 0; i < 300; ++i) s += "riga numero " + std::to_string(i) + "\r\n";
       return s;
     }(),
     1, false},
    {"ConversionWithRefusals",
     kValid + "\r\ncorta\r\n" + kValid.substr(0, 19) + "X" + kValid.substr(20) + "\r\n" + kValid + "\r\n", 1,
     true},
};

class SegmentPlanTest : public TempDirTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(SegmentPlanTest, SaysWhatTheSegmentationMakes) {
  const PlanCase& c = GetParam();
  SegmentationFolders folders(tmp.path(), c.kb);
  folders.WriteInput(c.input);
  DefaultMessages messages;
  const ConversionSettings conversion = Example1();
  const ConversionSettings* conv = c.convert ? &conversion : nullptr;

  RunLog planLog(messages);
  const SegmentPlan plan = PlanSegments(folders.settings, conv, planLog, messages);
  // Nothing written, nothing moved.
  EXPECT_TRUE(folders.InputInPlace());
  EXPECT_TRUE(folders.QueueFiles().empty());

  RunLog runLog(messages);
  SegmentInputFile(folders.settings, conv, kProgram, runLog, messages);
  const auto files = folders.QueueFiles();
  ASSERT_TRUE(plan.input);
  ASSERT_FALSE(files.empty());
  ASSERT_EQ(plan.segments.size(), files.size());
  int i = 0;
  for (const auto& [n, content] : files) {
    EXPECT_EQ(n, i);
    EXPECT_EQ(plan.segments[static_cast<std::size_t>(i)].size, static_cast<std::int64_t>(content.size()))
        << n;
    std::int64_t lines = 0;
    for (char ch : content) lines += ch == '\n';
    EXPECT_EQ(plan.segments[static_cast<std::size_t>(i)].lines, lines) << n;
    ++i;
  }
  EXPECT_EQ(plan.firstSegment, files.begin()->second);
  // The refusals, as the run logs them (the run adds its start line first).
  auto runLines = runLog.Lines();
  runLines.erase(runLines.begin());
  EXPECT_EQ(planLog.Lines(), runLines);
  if (c.convert) {
    EXPECT_EQ(planLog.Count(), 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentPlanTest, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempDirTest, PlanOfAMissingOrEmptyFile) {
  SegmentationFolders folders(tmp.path());
  DefaultMessages messages;
  RunLog log(messages);
  EXPECT_FALSE(PlanSegments(folders.settings, nullptr, log, messages).input);
  folders.WriteInput("");
  EXPECT_FALSE(PlanSegments(folders.settings, nullptr, log, messages).input);
  EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
}  // namespace tessar::testing
