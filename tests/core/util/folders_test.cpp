/*
 * Checks the folder helpers against a fresh temporary folder that the TempDirTest fixture provides
 * as tmp: file sizes, a probe for whether a folder is writable, listing files by a mask, and the
 * wildcard matcher itself. The probe tests use links and pipes from real_faults to show that a
 * file already at the probe's name is neither opened, followed nor removed. A PipeReader holds the
 * pipe's other end, and an OpenWatch reports whether the probe opened the pipe.
 */
#include "core/util/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <memory>

#include "support/real_faults.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class FoldersTest : public testing::TempDirTest {};

TEST_F(FoldersTest, DimensioneFileCases) {
  // -1 stands for every case that is not a regular file (missing, folder, pipe, link), so an empty
  // file's 0 is never taken for a missing one.
  EXPECT_EQ(DimensioneFile(tmp.str("missing.txt")), -1);
  EXPECT_EQ(DimensioneFile(tmp.write("empty.txt", "")), 0);
  EXPECT_EQ(DimensioneFile(tmp.write("five.txt", "12345")), 5);
  std::filesystem::create_directory(tmp.path() / "folder");
  EXPECT_EQ(DimensioneFile(tmp.str("folder")), -1);
  ASSERT_EQ(::mkfifo(tmp.str("fifo").c_str(), 0600), 0);
  EXPECT_EQ(DimensioneFile(tmp.str("fifo")), -1);
  // A link is not a file of its own, wherever it points.
  std::filesystem::create_symlink(tmp.str("five.txt"), tmp.str("link"));
  EXPECT_EQ(DimensioneFile(tmp.str("link")), -1);
}

TEST_F(FoldersTest, CartellaScrivibileCases) {
  EXPECT_TRUE(CartellaScrivibile(tmp.str()));
  // The second form of the folder's name that tmp.str gives must probe the same as the plain one.
  EXPECT_TRUE(CartellaScrivibile(tmp.str({}, true)));
  // A successful probe deletes its own file.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "$$TEST$$.$$$"));
  EXPECT_FALSE(CartellaScrivibile(tmp.str("missing")));
  EXPECT_FALSE(CartellaScrivibile(tmp.write("file.txt", "x")));
  // An empty name is refused outright.
  EXPECT_FALSE(CartellaScrivibile(""));
  // An old probe left behind is replaced and removed.
  tmp.write("$$TEST$$.$$$", "old");
  EXPECT_TRUE(CartellaScrivibile(tmp.str()));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "$$TEST$$.$$$"));
}

// Whatever another account put at the probe's name is neither opened nor
// followed nor removed: a linked file keeps its content, a dangling link
// creates nothing, and a pipe is never opened, so nothing waits on it.
TEST_F(FoldersTest, CartellaScrivibileLeavesWhatStandsAtTheProbeName) {
  const std::string probe = tmp.str("$$TEST$$.$$$");
  const std::string queued = tmp.write("outside/queued", "0001234 2403150730E12100\r\n");
  const std::string missing = tmp.str("outside/missing");
  for (const char* kind : {"link to a file", "dangling link", "pipe"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    std::unique_ptr<testing::PipeReader> reader;
    std::unique_ptr<testing::OpenWatch> watch;
    if (k == "pipe") {
      ASSERT_EQ(::mkfifo(probe.c_str(), 0666), 0);
      reader = std::make_unique<testing::PipeReader>(probe);
      watch = std::make_unique<testing::OpenWatch>(probe);
      ASSERT_TRUE(reader->Open() && watch->Active());
    } else {
      testing::PlantLink(k == "dangling link" ? missing : queued, probe);
    }
    // The folder still reports writable while something foreign stands at the probe's name.
    EXPECT_TRUE(CartellaScrivibile(tmp.str()));
    const auto st = std::filesystem::symlink_status(probe);
    if (k == "pipe") {
      EXPECT_TRUE(std::filesystem::is_fifo(st));
      EXPECT_FALSE(watch->Opened());
    } else {
      EXPECT_TRUE(std::filesystem::is_symlink(st));
    }
    EXPECT_EQ(testing::ReadFile(queued), "0001234 2403150730E12100\r\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Removed here so that the next kind can be planted at the same name.
    std::filesystem::remove(probe);
  }
  // Nothing of the probes is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

TEST_F(FoldersTest, ElencoFileListsMatchingFilesOnly) {
  tmp.write("English.ini", "");
  tmp.write("Italiano.ini", "");
  tmp.write("notes.txt", "");
  std::filesystem::create_directory(tmp.path() / "sub.ini");
  // The seeded "stale" shows that the list is replaced, not appended to; the folder "sub.ini"
  // matches the mask but is left out.
  std::vector<std::string> list = {"stale"};
  ASSERT_TRUE(ElencoFile(tmp.str(), list, "*.ini"));
  // Sorted because the order of a directory listing is not fixed.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"English.ini", "Italiano.ini"}));

  ASSERT_TRUE(ElencoFile(tmp.str({}, true), list, "*.*"));
  // "*.*" also matches names without a dot, so all three files count, and the folder still does
  // not.
  EXPECT_EQ(list.size(), 3u);

  EXPECT_FALSE(ElencoFile(tmp.str("missing"), list, "*.ini"));
  // A failed listing still leaves the list emptied.
  EXPECT_TRUE(list.empty());
}

struct MaskCase {
  const char* name;
  const char* mask;
  bool match;
};

TEST(MatchesMask, WindowsStyleWildcards) {
  const MaskCase cases[] = {
      {"a.ini", "*.ini", true}, {"a.INI", "*.ini", true}, {"a.ini.bak", "*.ini", false},
      {"readme", "*.*", true},  {"a.b", "*.*", true},     {"abc", "a?c", true},
      {"ac", "a?c", false},     {"è.x", "?.x", true},     {"x", "*", true},
      {"", "*", true},          {"file", "file.*", true}, {"20240101!00001!tessar", "*!*", true},
      {"abcabd", "*abd", true}, {"abc", "*abd", false},
  };
  // Matching ignores case; "?" takes one character even when it is the two bytes of "è"; "*abd" on
  // "abcabd" must retry past the first "ab".
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

}  // namespace
}  // namespace tessar
