// The texts of the "Coda" tab from real queue files and a real summary.
#include "core/forms/queue_tab_view.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <optional>

#include "core/i18n/messages.h"
#include "core/queue/last_run.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

using Clock = std::chrono::system_clock;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Sets both the access and modification times to whole seconds of when, so ages measured from now
// are exact to the minute; ASSERT_EQ here returns from this helper only, not from the calling
// test.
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
  // Ages round down to whole minutes, and a negative age shows 0 min. From one hour the text is h
  // and min, and from one day g and h, dropping the minutes: 9 days 5 h 30 min gives 9 g 5 h.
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
  // Sizes round up: bytes below 1024, KB below 10 MiB, then MB. So 1025 bytes gives 2 KB, 10 MiB
  // less one byte gives 10240 KB, and 10 MiB plus one byte gives 11 MB.
  for (const auto& c : sizes) EXPECT_EQ(FormatSize(c.bytes, m), c.text) << c.bytes;
}

// Fixture adding the default messages, whose texts are Italian, to the temporary directory of
// TempDirTest.
class QueueTabViewTest : public TempDirTest {
 protected:
  DefaultMessages m;
};

TEST_F(QueueTabViewTest, EmptyFolderWithoutSummary) {
  // No queue files and no last-run summary: every text is its empty-state message and hasLastRun
  // is false.
  const QueueTabView v = MakeQueueTabView(ReadQueueOverview(tmp.str("save", true), 24, Clock::now()), m);
  EXPECT_EQ(v.columns, (std::vector<std::string>{"File", "Dimensione", "Righe", "In coda da", "Stato"}));
  EXPECT_TRUE(v.rows.empty());
  EXPECT_TRUE(v.backupRows.empty());
  EXPECT_EQ(v.backupSummary, "Nessun file inviato nel percorso di salvataggio.");
  EXPECT_EQ(v.refusalHint, "");
  EXPECT_EQ(v.summary, "Nessun file in attesa di trasmissione.");
  EXPECT_TRUE(v.staleWarning.empty());
  EXPECT_FALSE(v.hasLastRun);
  EXPECT_EQ(v.lastRunTime, "Nessuna trasmissione registrata nel percorso di salvataggio.");
  EXPECT_TRUE(v.lastRunOutcome.empty());
}

TEST_F(QueueTabViewTest, FilesOldestFirstStaleWarningAndLastRun) {
  const auto now = Clock::now();
  // 2000 bytes plus "\r\nriga 2\r\n" make 2010 bytes in two lines.
  const std::string older =
      tmp.write("save/queue/20240101080000000!00001!TESSAR", std::string(2000, 'x') + "\r\nriga 2\r\n");
  const std::string newer = tmp.write("save/queue/20240102080000000!00001!TESSAR", "una riga");
  // A name not shaped like the queue files is not listed, so two rows are expected.
  tmp.write("save/queue/appunti.txt", "not a queue file");
  // 30 h 5 min old shows as 1 g 6 h; the newer file, 7 minutes old, shows as 7 min.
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
  // The summary is written in the save folder, where ReadQueueOverview reads it back.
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
    // 2010 plus 8 bytes is 2018, rounded up to 2 KB.
    EXPECT_EQ(v.summary, "2 file in attesa di trasmissione, 2 KB in tutto.");
    if (c.stale) {
      EXPECT_NE(v.staleWarning.find("20240101080000000!00001!TESSAR"), std::string::npos) << v.staleWarning;
      EXPECT_NE(v.staleWarning.find("30 ore (soglia 24 ore)"), std::string::npos) << v.staleWarning;
    } else {
      EXPECT_EQ(v.staleWarning, "");
    }
    EXPECT_TRUE(v.hasLastRun);
    // Only the length is compared, since the end time is taken from the clock at run time.
    EXPECT_EQ(v.lastRunTime.size(), std::string("2024-01-01 08:00:00").size()) << v.lastRunTime;
    // Outcome, exit code, counts and bytes all come from the written summary.
    EXPECT_EQ(v.lastRunOutcome, "rifiuto o errore (codice 2): inviati 1 file (512 byte), rifiutati 1");
    EXPECT_EQ(v.lastRunError, "file rifiutato dal portale");
  }
}

TEST_F(QueueTabViewTest, HeldFilesFollowTheQueuedOnesWithTheirState) {
  tmp.write("save/queue/20240102080000000!00001!TESSAR", "b\r\n");
  tmp.write("save/hold/20240101080000000!00001!TESSAR", "a\r\nb\r\n");
  tmp.write("save/queue/20240103080000000!00001!TESSAR", "c\r\n");
  // The held file comes after both queued ones, though its name would sort first.
  const QueueTabView v = MakeQueueTabView(ReadQueueOverview(tmp.str("save"), 24, Clock::now()), m);
  ASSERT_EQ(v.rows.size(), 3u);
  const struct {
    const char* name;
    const char* state;
    bool held;
  } expected[] = {{"20240102080000000!00001!TESSAR", "in coda", false},
                  {"20240103080000000!00001!TESSAR", "in coda", false},
                  {"20240101080000000!00001!TESSAR", "trattenuto", true}};
  for (std::size_t i = 0; i < v.rows.size(); ++i) {
    EXPECT_EQ(v.rows[i].name, expected[i].name) << i;
    EXPECT_EQ(v.rows[i].state, expected[i].state) << i;
    EXPECT_EQ(v.rows[i].held, expected[i].held) << i;
  }
  // The held file still shows its two lines; the summary below counts only the two queued files, 3
  // bytes each, leaving out the held file's 6 bytes.
  EXPECT_EQ(v.rows[2].lines, "2");
  // Only what waits counts as waiting.
  EXPECT_EQ(v.summary, "2 file in attesa di trasmissione, 6 byte in tutto.");
}

TEST_F(QueueTabViewTest, RefusalHintOnlyWhileTheRefusedFileWaitsInTheQueue) {
  const std::string refused = "20240101080000000!00001!TESSAR";
  const struct {
    const char* name;
    const char* folder;  // where the refused file is now; null: nowhere
    std::string summaryFile;
    bool hint;
  } cases[] = {
      {"still queued", "queue", refused, true},
      {"set aside since", "hold", refused, false},
      {"sent since", nullptr, refused, false},
      {"no refusal recorded", "queue", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the save folder from nothing, so the files and summary of the previous
    // case do not carry over.
    std::filesystem::remove_all(tmp.path() / "save");
    // With no folder the refused file is absent, as if it had been sent.
    if (c.folder) tmp.write(std::string("save/") + c.folder + "/" + refused, "x\r\n");
    tmp.write("save/queue/20240102080000000!00001!TESSAR", "y\r\n");
    LastRunSummary r;
    r.end = Clock::now();
    r.outcome = LastRunSummary::Outcome::Failed;
    r.exitCode = 2;
    // An empty refused name records no refusal, so there is no hint although the file waits in the
    // queue.
    r.filesRefused = c.summaryFile.empty() ? 0 : 1;
    r.refusedFile = c.summaryFile;
    WriteLastRun(tmp.str("save", true), r);
    const QueueTabView v = MakeQueueTabView(ReadQueueOverview(tmp.str("save"), 24, Clock::now()), m);
    if (c.hint) {
      EXPECT_EQ(
          v.refusalHint,
          "L'ultima trasmissione si è fermata sul file \"" + refused +
              "\", rifiutato dal portale: i file che lo seguono restano in coda. Per lasciarli passare, "
              "selezionarlo e premere \"Metti da parte\".");
    } else {
      EXPECT_EQ(v.refusalHint, "");
    }
  }
}

TEST_F(QueueTabViewTest, BackupsMostRecentFirstBoundedWithoutLinksOrWorkingCopies) {
  // One more delivered file than the tab lists, written in no particular order.
  for (int i : {3, 0, 50, 7, 1})
    tmp.write("save/backup/20250101-0800000" + std::to_string(10 + i) + "-TESSAR", "x");
  // The other 46 names carry a "+number" suffix and two bytes, so the 51 files mix both forms;
  // with names ending 010 to 060, the listing should keep 060 down to 011.
  for (int i = 0; i < 51; ++i)
    if (i != 3 && i != 0 && i != 50 && i != 7 && i != 1)
      tmp.write("save/backup/20250101-0800000" + std::to_string(10 + i) + "-TESSAR+" + std::to_string(i),
                "xx");
  // A link (to a file that would sort first), a hidden copy and a folder are no delivered files.
  std::filesystem::create_symlink(tmp.path() / "save/backup/20250101-080000010-TESSAR",
                                  tmp.path() / "save/backup/20991231-235959999-TESSAR");
  // A name starting with a dot is left out although it would sort first.
  tmp.write("save/backup/.20991231-235959998-TESSAR", "x");
  std::filesystem::create_directories(tmp.path() / "save/backup/20991231-235959997-TESSAR");

  // Sorted by name descending and cut at MaxBackupRows, 50: of 51 files the one ending 010 drops
  // out, and the link, hidden file and folder never reach the top.
  const auto backups = ListRecentBackups(tmp.str("save/backup"));
  ASSERT_EQ(backups.size(), MaxBackupRows);
  EXPECT_EQ(backups.front().name, "20250101-080000060-TESSAR");
  // The unsuffixed files hold one byte each.
  EXPECT_EQ(backups.front().size, 1);
  EXPECT_EQ(backups[1].name, "20250101-080000059-TESSAR+49");
  EXPECT_EQ(backups.back().name, "20250101-080000011-TESSAR") << "the oldest one is left out";
  for (std::size_t i = 1; i < backups.size(); ++i) EXPECT_GT(backups[i - 1].name, backups[i].name);
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(ListRecentBackups(tmp.str("missing")).empty());

  // The listing is passed in separately, and its sizes become texts, 1 byte for a one-byte file.
  const QueueTabView v = MakeQueueTabView(ReadQueueOverview(tmp.str("save"), 24, Clock::now()), m, backups);
  EXPECT_EQ(v.backupColumns, (std::vector<std::string>{"File", "Dimensione"}));
  ASSERT_EQ(v.backupRows.size(), MaxBackupRows);
  EXPECT_EQ(v.backupRows[0].name, "20250101-080000060-TESSAR");
  EXPECT_EQ(v.backupRows[0].size, "1 byte");
  EXPECT_EQ(v.backupSummary, "File inviati, i più recenti per primi (al massimo 50):");
}

TEST(QueueTabButtonsTest, WhatTheSelectionAllows) {
  QueueTabView v;
  // Row 0 is a queued file and row 1 a held one, as their states and held flags show.
  v.rows = {{"q!1!T", "", "", "", "in coda", false}, {"h!1!T", "", "", "", "trattenuto", true}};
  v.backupRows = {{"20250101-080000000-TESSAR", "1 byte"}};
  using Row = std::optional<std::size_t>;
  // Hold needs a queued row, release a held row, show either one, and resend a delivered row. Both
  // lists may be selected at once, an index past either list enables nothing, and when allowed is
  // false every button is off.
  const struct {
    const char* name;
    Row queueRow, backupRow;
    bool allowed;
    bool hold, release, show, resend;
  } cases[] = {
      {"nothing selected", std::nullopt, std::nullopt, true, false, false, false, false},
      {"a queued file", 0, std::nullopt, true, true, false, true, false},
      {"a held file", 1, std::nullopt, true, false, true, true, false},
      {"a delivered file", std::nullopt, 0, true, false, false, false, true},
      {"both lists", 0, 0, true, true, false, true, true},
      {"a row that is gone", 2, 1, true, false, false, false, false},
      {"during a run", 0, 0, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QueueTabButtons b = QueueTabButtonsFor(v, c.queueRow, c.backupRow, c.allowed);
    EXPECT_EQ(b.hold, c.hold);
    EXPECT_EQ(b.release, c.release);
    EXPECT_EQ(b.show, c.show);
    EXPECT_EQ(b.resend, c.resend);
  }
}

TEST(QueueTabTexts, ConfirmationsNameTheFile) {
  DefaultMessages m;
  const std::string name = "20250101080000000!00001!TESSAR";
  const struct {
    QueueTabAction action;
    const char* logName;
    const char* start;
  } cases[] = {{QueueTabAction::Hold, "hold", "Mettere da parte il file \""},
               {QueueTabAction::Release, "release", "Rimettere in coda il file \""},
               {QueueTabAction::Resend, "resend", "Reinviare il file \""}};
  for (const auto& c : cases) {
    const std::string text = QueueTabConfirmation(c.action, name, m);
    // rfind at position 0 checks that the text starts with the action's wording, the name in
    // quotes, a question mark and an empty line with CRLF endings.
    EXPECT_EQ(text.rfind(c.start + name + "\"?\r\n\r\n", 0), 0u) << text;
    // Each action also has a short name: hold, release or resend.
    EXPECT_STREQ(QueueTabActionName(c.action), c.logName);
  }
}

TEST(QueueSaveFolderTest, TypedElseDefaultEndingWithSeparator) {
  MainFormModel model;
  model.edPathSalva.text = "  /srv/tessar  ";
  // The typed folder is trimmed of blanks and given a trailing separator; a blank entry falls back
  // to the given default unchanged.
  EXPECT_EQ(QueueSaveFolder(model, "/var/lib/Vestrando/TESSAR/"), "/srv/tessar/");
  model.edPathSalva.text = " ";
  EXPECT_EQ(QueueSaveFolder(model, "/var/lib/Vestrando/TESSAR/"), "/var/lib/Vestrando/TESSAR/");
}

}  // namespace
}  // namespace tessar::testing
