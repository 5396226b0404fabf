// The main window's size on screens of 96, 120 and 144 dots per inch. Qt
// reads the screen's resolution (QT_FONT_DPI on the offscreen platform) once,
// when QApplication starts: each resolution is measured by this test program
// started again with it, which opens the real main window and writes what the
// screen shows.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <fstream>
#include <sstream>

#include "window_fixture.h"

namespace tessar::testing {
namespace {

constexpr const char* kReportVariable = "TESSAR_WINDOW_SCALING_REPORT";

struct Measured {
  int dpi = 0;
  std::string size, minimum;
};

// Measures in the screen's pixels: what a screenshot of the window holds.
class WindowScalingChild : public WindowTest {};

TEST_F(WindowScalingChild, WritesTheMainWindowsMeasures) {
  const char* report = std::getenv(kReportVariable);
  if (!report || !*report) GTEST_SKIP() << "runs in the program WindowScalingTest starts";
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  const qreal ratio = window->devicePixelRatioF();
  QScreen* screen = window->screen();
  std::ofstream out(report);
  out << qRound(screen->logicalDotsPerInch()) << ' ' << window->grab().width() << ' '
      << window->grab().height() << ' ' << qRound(window->minimumWidth() * ratio) << ' '
      << qRound(window->minimumHeight() * ratio) << '\n';
}

Measured MeasureAt(int dpi, const TempDir& tmp) {
  const std::string report = tmp.str("measures-" + std::to_string(dpi) + ".txt");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(dpi));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QString::fromLatin1(kReportVariable), QString::fromStdString(report));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WindowScalingChild.WritesTheMainWindowsMeasures")});
  EXPECT_TRUE(child.waitForFinished(120000));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  Measured m;
  std::istringstream in(ReadFile(report));
  int width = 0, height = 0, minWidth = 0, minHeight = 0;
  in >> m.dpi >> width >> height >> minWidth >> minHeight;
  m.size = std::to_string(width) + "x" + std::to_string(height);
  m.minimum = std::to_string(minWidth) + "x" + std::to_string(minHeight);
  return m;
}

class WindowScalingTest : public TempDirTest {};

// The whole part of dpi x measure x 1.02 / 96, nothing changed at 96: the
// designed 709 x 497 with its minimum of 600 x 497.
TEST_F(WindowScalingTest, MainWindowFollowsTheRuleAtTheScreensResolution) {
  const struct {
    int dpi;
    const char *size, *minimum;
  } cases[] = {
      {96, "709x497", "600x497"},
      {120, "903x633", "765x633"},
      {144, "1084x760", "918x760"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    const Measured m = MeasureAt(c.dpi, tmp);
    EXPECT_EQ(m.dpi, c.dpi) << "the resolution the window's rule reads";
    EXPECT_EQ(m.size, c.size);
    EXPECT_EQ(m.minimum, c.minimum);
  }
}

}  // namespace
}  // namespace tessar::testing
