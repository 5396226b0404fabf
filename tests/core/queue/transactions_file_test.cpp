#include "core/queue/transactions_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/error.h"
#include "segmentation_support.h"

namespace tessar {
namespace {

namespace fs = std::filesystem;
using testing::SegmentationFolders;

TEST(NextMillisecondTest, CarriesThroughTheCalendar) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"20251211140509357", "20251211140509358"},
      {"20251211140509999", "20251211140510000"},
      {"20251211145959999", "20251211150000000"},
      {"20251211235959999", "20251212000000000"},
      {"20251130235959999", "20251201000000000"},
      {"20251231235959999", "20260101000000000"},
      {"20240228235959999", "20240229000000000"},
      {"20250228235959999", "20250301000000000"},
      // No valid time (a minute of 60): still the next in sort order.
      {"20251211146099999", "20251211146100000"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextMillisecond(c.from), c.to) << c.from;
}

TEST(QueueTimestampAfterTest, RisesPastQueuedFilesAndLeftoverWorkingFiles) {
  const struct {
    const char* name;
    std::vector<std::string> queue;  // names in the queue folder
    std::vector<std::string> input;  // names in the input folder
    const char* expected;            // for the run timestamp 20251211140509357
  } cases[] = {
      {"empty queue", {}, {}, "20251211140509357"},
      {"older files only", {"20251211090000000!00000!TESSAR"}, {}, "20251211140509357"},
      {"the same millisecond", {"20251211140509357!00002!TESSAR"}, {}, "20251211140509358"},
      {"a later file",
       {"20251211090000000!00000!TESSAR", "20251211150000000!00001!TESSAR"},
       {},
       "20251211150000001"},
      {"names that are no queue files",
       {"20251211150000000.txt", "2025121115000000!00000!TESSAR", "x20251211150000000!00000!TESSAR"},
       {},
       "20251211140509357"},
      {"a later working file", {}, {".timbrature.txt-20251211160000000.tessar-cut"}, "20251211160000001"},
      {"another transactions file's working file",
       {},
       {".altro.txt-20251211160000000.tessar-cut"},
       "20251211140509357"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SegmentationFolders f(dir.path());
    for (const auto& name : c.queue) testing::WriteFile(f.settings.queueFolder + name, "x");
    for (const auto& name : c.input) testing::WriteFile(f.settings.inputFolder + name, "x");
    EXPECT_EQ(QueueTimestampAfter(f.settings, "20251211140509357"), c.expected);
  }
}

TEST(LeftoverWorkingInputsTest, OldestFirstOnlyOfThisTransactionsFile) {
  testing::TempDir dir;
  SegmentationFolders f(dir.path());
  for (const char* name :
       {".timbrature.txt-20251211160000000.tessar-cut", ".timbrature.txt-20251211090000000.tessar-cut",
        ".timbrature.txt-2025121109000000.tessar-cut", ".altro.txt-20251211090000000.tessar-cut",
        "timbrature.txt"})
    testing::WriteFile(f.settings.inputFolder + name, "x");
  const auto found = LeftoverWorkingInputs(f.settings);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].timestamp, "20251211090000000");
  EXPECT_EQ(found[0].path, f.settings.inputFolder + WorkingInputName("timbrature.txt", "20251211090000000"));
  EXPECT_EQ(found[1].timestamp, "20251211160000000");
}

// What may stand at the transactions file's name: only a regular file, or a
// link of the program's user or of root to one, is ever read; a missing or
// empty file is no error.
TEST(InspectTransactionsFileTest, RegularFilesAndTrustedLinksOnly) {
  const bool root = ::geteuid() == 0;
  enum class Expect { Nothing, Read, NotRegular, ForeignLink };
  const struct {
    const char* name;
    Expect expect;
    std::function<bool(const std::string& path, const std::string& target)> make;  // false: cannot here
  } cases[] = {
      {"missing", Expect::Nothing, [](const std::string&, const std::string&) { return true; }},
      {"empty file", Expect::Nothing,
       [](const std::string& path, const std::string&) {
         testing::WriteFile(path, "");
         return true;
       }},
      {"regular file", Expect::Read,
       [](const std::string& path, const std::string&) {
         testing::WriteFile(path, "riga\r\n");
         return true;
       }},
      {"own link", Expect::Read,
       [](const std::string& path, const std::string& target) {
         fs::create_symlink(target, path);
         return true;
       }},
      {"link of another user", Expect::ForeignLink,
       [root](const std::string& path, const std::string& target) {
         fs::create_symlink(target, path);
         return root && ::lchown(path.c_str(), 65534, 65534) == 0;
       }},
      {"link leading nowhere", Expect::Nothing,
       [](const std::string& path, const std::string&) {
         fs::create_symlink(path + ".missing", path);
         return true;
       }},
      {"pipe", Expect::NotRegular,
       [](const std::string& path, const std::string&) { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"own link to a pipe", Expect::NotRegular,
       [](const std::string& path, const std::string&) {
         if (::mkfifo((path + ".fifo").c_str(), 0600) != 0) return false;
         fs::create_symlink(path + ".fifo", path);
         return true;
       }},
      {"folder", Expect::NotRegular,
       [](const std::string& path, const std::string&) { return fs::create_directory(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.str("timbrature.txt");
    const std::string target = dir.write("segreto.ini", "password=segreta\r\n");
    if (!c.make(path, target)) {
      std::cout << "skipped: " << c.name << " cannot be arranged here\n";
      continue;
    }
    DefaultMessages messages;
    try {
      const auto entry = InspectTransactionsFile(path, messages);
      ASSERT_TRUE(c.expect == Expect::Nothing || c.expect == Expect::Read) << "no error";
      EXPECT_EQ(entry.has_value(), c.expect == Expect::Read);
      if (entry) {
        const int fd = OpenTransactionsFile(path, *entry, path, messages);
        ASSERT_GE(fd, 0);
        ::close(fd);
      }
    } catch (const Error& e) {
      const std::string expected =
          c.expect == Expect::ForeignLink
              ? "il file transazioni \"" + path +
                    "\" è un collegamento di un altro utente: non viene letto né spostato."
              : "il file transazioni \"" + path + "\" non è un file regolare: non viene letto né spostato.";
      EXPECT_TRUE(c.expect == Expect::ForeignLink || c.expect == Expect::NotRegular) << e.what();
      EXPECT_EQ(e.what(), expected);
    }
  }
}

// The name turned to something else between the look and the opening (a
// link turned elsewhere, a pipe put in its place): not opened, not waited on.
TEST(InspectTransactionsFileTest, NameChangedSinceTheLookIsNotOpened) {
  testing::TempDir dir;
  DefaultMessages messages;
  const std::string path = dir.str("timbrature.txt");
  dir.write("a.txt", "riga\r\n");
  dir.write("b.txt", "altra\r\n");
  fs::create_symlink(dir.str("a.txt"), path);
  const auto entry = InspectTransactionsFile(path, messages);
  ASSERT_TRUE(entry);
  fs::remove(path);
  fs::create_symlink(dir.str("b.txt"), path);
  EXPECT_THROW(OpenTransactionsFile(path, *entry, path, messages), Error);
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_THROW(OpenTransactionsFile(path, *entry, path, messages), Error);
}

}  // namespace
}  // namespace tessar
