#include "core/app/help_opener.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessar {
namespace {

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

TEST(HelpOpener, DesktopOpenerRefusesAMissingGuide) {
  testing::TempDir tmp;
  DesktopHelpOpener opener;
  EXPECT_FALSE(opener.Open(HelpAddress(tmp.str("lng/Italiano.html"), 1)));
}

}  // namespace
}  // namespace tessar
