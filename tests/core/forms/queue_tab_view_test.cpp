// The texts of the "Coda" tab from real queue files and a real summary.
#include "core/forms/queue_tab_view.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include "core/i18n/messages.h"
#include "core/run/last_run.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

void SetModified(const std::string& path, Clock::time_point when) {
  const auto secs = std::chrono::duration_cast<seconds>(when.time_since_epoch()).count();
  const timeval times[2] = {{static_cast<time_t>(secs), 0}, {static_cast<time_t>(secs), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(QueueTabTexts, AgesAndSizes) {
  DefaultMessages m;
  const struct {
    seconds age;
    const char* text;
  } ages[] = {
      {seconds(0), "0 min"},
      {seconds(59), "0 min"},
      {minutes(59), "59 min"},
      {hours(1), "1 h 0 min"},
      {hours(23) + minutes(59), "23 h 59 min"},
      {hours(24), "1 g 0 h"},
      {hours(24 * 9 + 5) + minutes(30), "9 g 5 h"},
      {seconds(-5), "0 min"},
  };
  for (const auto& c : ages) EXPECT_EQ(FormatAge(c.age, m), c.text) << c.age.count();

  const struct {
    std::int64_t bytes;
    const char* text;
  } sizes[] = {
      {0, "0 byte"},
      {1023, "1023 byte"},
      {1024, "1 KB"},
      {1025, "2 KB"},
      {10 * 1024 * 1024 - 1, "10240 KB"},
      {10 * 1024 * 1024, "10 MB"},
      {10 * 1024 * 1024 + 1, "11 MB"},
  };
  for (const auto& c : sizes) EXPECT_EQ(FormatSize(c.bytes, m), c.text) << c.bytes;
}

class QueueTabViewTest : public TempDirTest {
 protected:
  DefaultMessages m;
};

TEST_F(QueueTabViewTest, EmptyFolderWithoutSummary) {
  const QueueTabView v = MakeQueueTabView(ReadQueueOverview(tmp.str("save", true), 24, Clock::now()), m);
  EXPECT_EQ(v.columns, (std::vector<std::string>{"File", "Dimensione", "Righe", "In coda da"}));
  EXPECT_TRUE(v.rows.empty());
  EXPECT_EQ(v.summary, "Nessun file in attesa di trasmissione.");
  EXPECT_TRUE(v.staleWarning.empty());
  EXPECT_FALSE(v.hasLastRun);
  EXPECT_EQ(v.lastRunTime, "Nessuna trasmissione registrata nel percorso di salvataggio.");
  EXPECT_TRUE(v.lastRunOutcome.empty());
}

TEST_F(QueueTabViewTest, FilesOldestFirstStaleWarningAndLastRun) {
  const auto now = Clock::now();
  const std::string older =
      tmp.write("save/queue/20240101080000000!00001!TESSAR", std::string(2000, 'x') + "\r\nriga 2\r\n");
  const std::string newer = tmp.write("save/queue/20240102080000000!00001!TESSAR", "una riga");
  tmp.write("save/queue/appunti.txt", "not a queue file");
  SetModified(older, now - hours(30) - minutes(5));
  SetModified(newer, now - minutes(7));

  LastRunSummary r;
  r.program = "TESSAR";
  r.end = now - minutes(10);
  r.outcome = LastRunSummary::Outcome::Failed;
  r.exitCode = 2;
  r.filesSent = 1;
  r.bytesSent = 512;
  r.filesRefused = 1;
  r.firstError = "file rifiutato dal portale";
  WriteLastRun(tmp.str("save", true), r);

  const struct {
    std::int32_t staleHours;
    bool stale;
  } cases[] = {{24, true}, {31, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.staleHours);
    const QueueTabView v = MakeQueueTabView(ReadQueueOverview(tmp.str("save"), c.staleHours, now), m);
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.rows[0].name, "20240101080000000!00001!TESSAR");
    EXPECT_EQ(v.rows[0].size, "2 KB");
    EXPECT_EQ(v.rows[0].lines, "2");
    EXPECT_EQ(v.rows[0].age, "1 g 6 h");
    EXPECT_EQ(v.rows[1].lines, "1");
    EXPECT_EQ(v.rows[1].age, "7 min");
    EXPECT_EQ(v.summary, "2 file in attesa di trasmissione, 2 KB in tutto.");
    if (c.stale) {
      EXPECT_NE(v.staleWarning.find("20240101080000000!00001!TESSAR"), std::string::npos) << v.staleWarning;
      EXPECT_NE(v.staleWarning.find("30 ore (soglia 24 ore)"), std::string::npos) << v.staleWarning;
    } else {
      EXPECT_EQ(v.staleWarning, "");
    }
    EXPECT_TRUE(v.hasLastRun);
    EXPECT_EQ(v.lastRunTime.size(), std::string("2024-01-01 08:00:00").size()) << v.lastRunTime;
    EXPECT_EQ(v.lastRunOutcome, "rifiuto o errore (codice 2): inviati 1 file (512 byte), rifiutati 1");
    EXPECT_EQ(v.lastRunError, "file rifiutato dal portale");
  }
}

TEST(QueueSaveFolderTest, TypedElseDefaultEndingWithSeparator) {
  MainFormModel model;
  model.edPathSalva.text = "  /srv/tessar  ";
  EXPECT_EQ(QueueSaveFolder(model, "/var/lib/Vestrando/TESSAR/"), "/srv/tessar/");
  model.edPathSalva.text = " ";
  EXPECT_EQ(QueueSaveFolder(model, "/var/lib/Vestrando/TESSAR/"), "/var/lib/Vestrando/TESSAR/");
}

}  // namespace
}  // namespace tessar::testing
