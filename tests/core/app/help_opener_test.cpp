#include "core/app/help_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tessar {
namespace {

// The cases cover a plain path, `kHelpContents` (which shows as 9999 in the address), a space that
// must become %20, a `#` in a folder name that must become %23 so it is not read as the fragment,
// and a non-ASCII letter written as its UTF-8 bytes.
TEST(HelpOpener, AddressNamesTheGuideAndTheHelpNumberAndReadsBack) {
  struct Case {
    const char* guide;
    int number;
    const char* address;
  } cases[] = {
      {"/opt/tessar/lng/Italiano.html", 1, "file:///opt/tessar/lng/Italiano.html#help-1"},
      {"/opt/tessar/lng/English.html", kHelpContents, "file:///opt/tessar/lng/English.html#help-9999"},
      {"/home/ufficio paghe/lng/Italiano.html", 2, "file:///home/ufficio%20paghe/lng/Italiano.html#help-2"},
      {"/srv/presenze#1/lng/Français.html", 1, "file:///srv/presenze%231/lng/Fran%C3%A7ais.html#help-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guide);
    EXPECT_EQ(HelpAddress(c.guide, c.number), c.address);
    EXPECT_EQ(LocalFileOf(c.address), c.guide);
  }
  EXPECT_EQ(LocalFileOf("https://example.org/guide.html#help-1"), "");
}

// The guide is never written into the temporary folder, so `Open` must fail before any program is
// run.
TEST(HelpOpener, DesktopOpenerRefusesAMissingGuide) {
  testing::TempDir tmp;
  DesktopHelpOpener opener;
  EXPECT_FALSE(opener.Open(HelpAddress(tmp.str("lng/Italiano.html"), 1)));
}

// The environment the desktop opener looks at, pointed into the test's folder
// and restored afterwards.
class DesktopOpenerTest : public testing::TempDirTest {
 protected:
  // Old values are saved first, with nullopt for a variable that was unset, so `TearDown` can
  // unset it again instead of leaving an empty value behind.
  void SetUp() override {
    for (const char* name : {"DISPLAY", "TMPDIR"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("DISPLAY", ":0", 1);
    // Forwarding pages are made under `TMPDIR`, so this empty folder `t` holds only those pages
    // and `Pages()` can count them.
    std::filesystem::create_directories(tmp.path() / "t");
    ::setenv("TMPDIR", tmp.str("t").c_str(), 1);
    guide = tmp.write("lng/Italiano.html", "<html></html>");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

  // An opener that copies what it was given beside the guide, then does what
  // the script's tail says.
  DesktopHelpOpener::Options Opener(const std::string& tail, std::chrono::milliseconds wait) {
    // The counter gives each script its own name, so a second `Opener` call in one test never
    // overwrites a script that is already in use.
    const std::string script = tmp.write("opener-" + std::to_string(++scripts_),
                                         "#!/bin/sh\ncp \"$1\" " + tmp.str("seen") + "\n" + tail + "\n");
    // owner_all includes execute, which the opener needs in order to run the script.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    DesktopHelpOpener::Options o;
    // The first entry names no file, so `Open` can only succeed if it passes over that entry and
    // runs the script.
    o.openers = {tmp.str("missing-opener"), script};
    o.answerWait = wait;
    return o;
  }

  std::vector<std::string> Pages() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "t"))
      out.push_back(e.path().string());
    return out;
  }

  std::string guide;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  int scripts_ = 0;
};

// An opener that ends at once answers at once; one still looking for a
// program when Open returns is watched, and its failure told once.
TEST_F(DesktopOpenerTest, FailureIsToldWhenTheOpenerEndsWhateverItTakes) {
  {
    DesktopHelpOpener opener(Opener("exit 0", std::chrono::seconds(30)));
    EXPECT_TRUE(opener.Open(HelpAddress(guide, 1)));
    EXPECT_FALSE(opener.Watching());
  }
  {
    DesktopHelpOpener opener(Opener("exit 3", std::chrono::seconds(30)));
    EXPECT_FALSE(opener.Open(HelpAddress(guide, 1))) << "nothing could show the page";
  }
  // Still looking when Open returns: it goes on until the test lets it end.
  const std::string release = tmp.str("release");
  // `read` blocks on the FIFO until the test writes to it, so the script is certainly still
  // running when `Open` returns after its zero wait.
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  DesktopHelpOpener opener(Opener("read line < " + release + "\nexit 3", std::chrono::milliseconds(0)));
  EXPECT_TRUE(opener.Open(HelpAddress(guide, 2)));
  EXPECT_TRUE(opener.Watching());
  EXPECT_EQ(opener.LateFailures(), 0);
  { std::ofstream(release) << "\n"; }
  int failures = 0;
  // The loop polls for at most 3000 × 10 ms = 30 s and adds up every report. A total of exactly 1,
  // with a later read of 0, shows that each late failure is reported only once.
  for (int i = 0; i < 3000 && opener.Watching(); ++i) {
    failures += opener.LateFailures();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(opener.Watching());
  EXPECT_EQ(opener.LateFailures(), 0) << "told once";
}

// One forwarding page for the opener's life, to the last address asked,
// removed with the opener unless it is to stay.
TEST_F(DesktopOpenerTest, OneForwardingPagePerSessionRemovedAtTheEnd) {
  {
    DesktopHelpOpener opener(Opener("exit 0", std::chrono::seconds(30)));
    for (int number : {1, 2, 7}) {
      ASSERT_TRUE(opener.Open(HelpAddress(guide, number)));
      const auto pages = Pages();
      ASSERT_EQ(pages.size(), 1u);
      // Only the first page is checked after each `Open`, and the count stays 1 over three
      // numbers, so the same page is rewritten for each address.
      EXPECT_EQ(std::filesystem::path(pages[0]).filename().string().rfind("tessar-guide-", 0), 0u);
      const std::string page = testing::ReadFile(pages[0]);
      EXPECT_NE(page.find("url=" + HelpAddress(guide, number) + "\""), std::string::npos) << page;
      EXPECT_EQ(testing::ReadFile(tmp.str("seen")), page) << "the opener was given the page";
      // Only the owner can read or write the page, mode 0600.
      EXPECT_EQ(std::filesystem::status(pages[0]).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
  }
  // The opener has been destroyed at the end of the block above, which removes its page.
  EXPECT_TRUE(Pages().empty());

  auto options = Opener("exit 0", std::chrono::seconds(30));
  // With `leavePage` set, the page outlives the opener.
  options.leavePage = true;
  {
    DesktopHelpOpener opener(options);
    ASSERT_TRUE(opener.Open(HelpAddress(guide, kHelpContents)));
  }
  EXPECT_EQ(Pages().size(), 1u) << "left for the browser of a program that ends";
}

}  // namespace
}  // namespace tessar
