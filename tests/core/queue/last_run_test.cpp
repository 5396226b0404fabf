// The last run's summary: its JSON form and the file beside the save folder.
#include "core/queue/last_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "last_run_sample.h"
#include "support/run_fixture.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

// The oldest queued age is optional, so the round trip is checked both with it set and with it
// reset, as an absent field must stay absent.
TEST(LastRunJsonTest, RoundTripsEveryField) {
  for (const bool withOldest : {true, false}) {
    LastRunSummary s = SampleLastRun();
    if (!withOldest) s.oldestQueuedSeconds.reset();
    const auto back = ParseLastRunJson(LastRunJson(s));
    // On failure the JSON is printed so the field that did not parse can be seen.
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
  const std::string json = LastRunJson(SampleLastRun());
  // Spot checks of the exact key spelling and of the start instant as whole epoch seconds, which
  // other readers of the file depend on.
  EXPECT_NE(json.find("\"outcome\": \"failed\""), std::string::npos);
  EXPECT_NE(json.find("\"start_epoch\": 1765458309"), std::string::npos);
  // Local time with its offset, as ISO 8601 writes it.
  EXPECT_NE(json.find("\"start\": \"2025-12-11T"), std::string::npos) << json;
}

TEST(LastRunJsonTest, AnythingElseIsNoSummary) {
  // Empty, unterminated, an array, an object lacking the epochs and exit code, and one with every
  // required key but an unknown outcome value: each must be refused whole, never half read.
  for (const char* text : {"", "{", "[]", "{\"outcome\": \"failed\"}",
                           "{\"outcome\": \"boh\", \"start_epoch\": 1, "
                           "\"end_epoch\": 2, \"exit_code\": 0}",
                           "non json"}) {
    EXPECT_FALSE(ParseLastRunJson(text)) << text;
  }
}

TEST_F(TempDirTest, LastRunIsWrittenWholeAndReadableByOthers) {
  // The save path is used with file names appended directly, as the stat below shows, so it ends
  // in a separator.
  const std::string save = tmp.str("save", true);
  std::filesystem::create_directories(save);
  // Before anything is written there is no summary, not an empty one.
  EXPECT_FALSE(ReadLastRun(save));
  WriteLastRun(save, SampleLastRun());
  const auto back = ReadLastRun(save);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->firstError, SampleLastRun().firstError);
  struct stat st {};
  ASSERT_EQ(::stat((save + "lastrun.json").c_str(), &st), 0);
  // Permission bits 0644 let other users read the summary while only its owner writes it.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Only the file itself: no temporary left beside it.
  EXPECT_EQ(ListDir(save), std::vector<std::string>{"lastrun.json"});
  // A missing save folder is an error and is not created.
  EXPECT_THROW(WriteLastRun(tmp.str("missing", true), SampleLastRun()), std::exception);
}

}  // namespace
}  // namespace tessar::testing
