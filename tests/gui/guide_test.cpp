// F1 with the desktop's opener: a failure the opener finds only after a
// while (xdg-open trying every browser it knows) is still told, with the
// guide's place.
#include <sys/stat.h>

#include <QTest>
#include <fstream>

#include "core/app/help_opener.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

class GuideTest : public WindowTest {};

TEST_F(GuideTest, OpenerThatFindsNothingLaterIsTold) {
  env.Set("DISPLAY", ":0");
  std::filesystem::create_directories(tmp.path() / "t");
  env.Set("TMPDIR", tmp.str("t"));
  const std::string guide = tmp.write("lng/Italiano.html", "<html></html>");
  const std::string release = tmp.str("release");
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  // Looks for a program until the test lets it give up, as xdg-open does.
  const std::string script = tmp.write("opener", "#!/bin/sh\nread line < " + release + "\nexit 3\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  DesktopHelpOpener::Options options;
  options.openers = {script};
  options.answerWait = std::chrono::milliseconds(0);
  DesktopHelpOpener opener(options);
  context.helpOpener = &opener;
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});

  BoxAnswerer boxes;
  QTest::keyClick(window.get(), Qt::Key_F1);
  ASSERT_TRUE(opener.Watching());
  QTest::qWait(50);
  EXPECT_TRUE(boxes.seen().empty()) << "nothing to tell while it looks";
  { std::ofstream(release) << "\n"; }
  ASSERT_TRUE(WaitFor([&] { return !boxes.seen().empty(); }));
  EXPECT_EQ(
      boxes.seen()[0].text,
      "Nessun programma del desktop ha potuto aprire la guida in linea.\nLa guida è il file:\n" + guide);
  EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Warning);
  EXPECT_FALSE(opener.Watching());
  window.reset();
  context.helpOpener = nullptr;
}

}  // namespace
}  // namespace tessar::testing
