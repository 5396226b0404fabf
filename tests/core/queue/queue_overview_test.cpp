// The queue at a glance, as a supervisor reads it, with its stale warning.
#include "core/queue/queue_overview.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>

#include "core/i18n/messages.h"
#include "core/queue/last_run.h"
#include "core/settings/ini_file.h"
#include "last_run_sample.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::hours;
using std::chrono::seconds;

// Sets both access and modification times to whole seconds; an ASSERT here ends only this helper,
// not the calling test.
void SetModified(const std::string& path, Clock::time_point when) {
  const auto secs = std::chrono::duration_cast<seconds>(when.time_since_epoch()).count();
  const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

class QueueOverviewTest : public TempDirTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(queue); }
  // Backdates each file from the fixture's fixed now, so ages come out in exact hours.
  std::string Queue(const std::string& name, const std::string& bytes, hours age) {
    const std::string path = queue + name;
    WriteFile(path, bytes);
    SetModified(path, now - age);
    return path;
  }
  DefaultMessages messages;
  std::string save = tmp.str("save", true);
  std::string queue = save + "queue/";
  // Taken once when the fixture is built and passed to every listing, so ages do not drift while a
  // test runs.
  Clock::time_point now = Clock::now();
};

TEST_F(QueueOverviewTest, FilesInDeliveryOrderWithSizeLinesAndAge) {
  // The later-named file is the older one, which shows that order follows the name and not the
  // age.
  Queue("20251211100000000!00000!TESSAR", "a\r\nb\r\nc", hours(30));
  Queue("20251211090000000!00001!TESSAR", "riga\r\n", hours(2));
  Queue("altro.txt", "x", hours(99));  // not a queue file
  const auto files = ListQueueOverview(queue, now);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "20251211090000000!00001!TESSAR");
  // "riga\r\n" is 6 bytes and one line; "a\r\nb\r\nc" counts three lines though it lacks a final
  // line end.
  EXPECT_EQ(files[0].size, 6);
  EXPECT_EQ(files[0].lines, 1);
  EXPECT_EQ(std::chrono::duration_cast<hours>(files[0].age).count(), 2);
  EXPECT_EQ(files[1].lines, 3);
  // The oldest age is taken over all files, here the second one listed, at 30 hours.
  EXPECT_EQ(OldestAge(files), seconds(hours(30)));
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ListQueueOverview(tmp.str("none", true), now).empty());
}

// A link is not a queue file, wherever it points, and a link at the
// summary's name is not the summary: neither is read.
TEST_F(QueueOverviewTest, LinksAreNeitherListedNorRead) {
  const std::string outside = tmp.write("outside/segreto.txt", "segreto\r\n");
  // A link under a valid queue name is skipped, so its target outside the queue is never read.
  std::filesystem::create_symlink(outside, queue + "20251211090000000!00000!TESSAR");
  Queue("20251211090000000!00001!TESSAR", "riga\r\n", hours(2));
  const auto files = ListQueueOverview(queue, now);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "20251211090000000!00001!TESSAR");

  const std::string elsewhere = tmp.str("elsewhere", true);
  std::filesystem::create_directories(elsewhere);
  WriteLastRun(elsewhere, SampleLastRun());
  ASSERT_TRUE(ReadLastRun(elsewhere));
  // A link at the summary's own name is not followed, although the target is a readable summary.
  std::filesystem::create_symlink(elsewhere + "lastrun.json", save + "lastrun.json");
  EXPECT_FALSE(ReadLastRun(save));
}

TEST_F(QueueOverviewTest, StaleWarningNamesTheOldestFile) {
  Queue("20251211100000000!00000!TESSAR", "a\r\n", hours(1));
  const auto files = [&] { return ListQueueOverview(queue, now, false); };
  // One hour is under the 24-hour threshold, so there is no warning.
  EXPECT_FALSE(StaleQueueWarning(files(), 24, messages));
  Queue("20251211090000000!00000!TESSAR", "a\r\n", hours(50));
  const auto warning = StaleQueueWarning(files(), 24, messages);
  ASSERT_TRUE(warning);
  // The 50-hour file is named, with its age and the threshold in whole hours.
  EXPECT_EQ(
      *warning,
      "ATTENZIONE: il file \"20251211090000000!00000!TESSAR\" attende nella coda di trasmissione da 50 ore "
      "(soglia 24 ore).");
  // 0 switches it off; a threshold above the age says nothing.
  EXPECT_FALSE(StaleQueueWarning(files(), 0, messages));
  // A threshold of 51 is above the 50-hour age, so nothing is reported.
  EXPECT_FALSE(StaleQueueWarning(files(), 51, messages));

  // The overview joins the listing, the stale flag for the given threshold and the summary; with
  // no lastrun.json in save there is none.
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
  // No key and a non-numeric value both give the default of 24; a negative value becomes 0, which
  // switches the warning off.
  for (const Case& c :
       {Case{"", 24}, Case{"[system]\nstale-queue-hours=6\n", 6}, Case{"[system]\nstale-queue-hours=0\n", 0},
        Case{"[system]\nstale-queue-hours=-5\n", 0}, Case{"[system]\nstale-queue-hours=molte\n", 24}}) {
    IniFile ini(tmp.write("t.ini", c.ini));
    EXPECT_EQ(StaleQueueHours(ini), c.hours) << c.ini;
  }
}

}  // namespace
}  // namespace tessar::testing
