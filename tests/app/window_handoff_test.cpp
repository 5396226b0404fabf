// The headless tessar program hands a start over to the window program
// beside its folder only where a display is named, and does today's console
// work itself otherwise: run from copies laid out as the packages install
// them, with a stand-in window program that records how it was started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/portal_sim.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tessar/version_info.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWindowStandInCode = 42;
const std::string kSuccess = "chiamata eseguita con successo.";

class WindowHandoffTest : public TempDirTest {
 protected:
  // <layout>/bin/tessar, a copy of the headless program, and, with a
  // window, <layout>/window/tessar: a script that writes its own path and
  // arguments into <layout>/handed-over.txt and ends with 42.
  std::string Layout(const std::string& name, bool window) {
    const fs::path root = tmp.path() / name;
    fs::create_directories(root / "bin");
    fs::copy_file(TESSAR_EXE_PATH, root / "bin/tessar");
    if (window) {
      tmp.write(name + "/window/tessar", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >\"" +
                                             (root / "handed-over.txt").string() + "\"\nexit " +
                                             std::to_string(kWindowStandInCode) + "\n");
      fs::permissions(root / "window/tessar", fs::perms::owner_all);
    }
    return (root / "bin/tessar").string();
  }

  std::string Configuration(const PortalSim& sim) {
    fs::create_directories(tmp.path() / "save");
    return tmp.write("tessar.ini", std::string("[programma]\r\nnome=TESSAR\r\nversione=") +
                                       version::FileVersion +
                                       "\r\n[parameters]\r\nurl=127.0.0.1:" + std::to_string(sim.port()) +
                                       "/WOLDERAN\r\nusername=demo\r\nbackup_path=" + tmp.str("save", true) +
                                       "\r\nfilename=" + tmp.str("in/timbrature.txt") + "\r\n");
  }

  // Runs the program in a clean environment plus the display assignment
  // given; its exit code, standard output and error into Output().
  int Run(const std::string& program, const std::string& display, const std::vector<std::string>& args) {
    for (const char* d : {"home", "lock", "common", "runtime"}) fs::create_directories(tmp.path() / d);
    fs::permissions(tmp.path() / "runtime", fs::perms::owner_all);
    std::vector<std::string> argv{"/usr/bin/env",
                                  "-i",
                                  "PATH=/usr/bin:/bin",
                                  "LC_ALL=C.UTF-8",
                                  "HOME=" + tmp.str("home"),
                                  "XDG_CONFIG_HOME=" + tmp.str("home/config"),
                                  "XDG_DATA_HOME=" + tmp.str("home/data"),
                                  "XDG_RUNTIME_DIR=" + tmp.str("runtime"),
                                  "TESSAR_COMMON_APPDATA=" + tmp.str("common"),
                                  "TESSAR_LOCK_DIR=" + tmp.str("lock")};
    // A sanitizer build meets the same uninstrumented system libraries in
    // the program as in the tests: its options and suppressions go along.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) argv.push_back(std::string(name) + "=" + value);
    if (!display.empty()) argv.push_back(display);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, 60000, tmp.str("output.txt"));
  }

  std::string Output() const { return ReadFile(tmp.path() / "output.txt"); }
};

// Each start: where the display probe of the window program would have a
// display to try, the headless program hands over, with the same arguments
// and the path taken from its own folder; elsewhere it never does.
TEST_F(WindowHandoffTest, HandsOverExactlyWhereADisplayIsNamedAndTheWindowIsInstalled) {
  PortalSim sim;
  const std::string ini = Configuration(sim);
  const std::string withWindow = Layout("both", true);
  const std::string headlessAlone = Layout("nox", false);
  const fs::path marker = tmp.path() / "both/handed-over.txt";
  const struct {
    const char* name;
    const std::string& program;
    const char* display;
    std::vector<std::string> args;
    int code;
    bool handedOver;
    const char* says;  // in the output, when not handed over
  } cases[] = {
      {"offscreen platform, batch",
       withWindow,
       "QT_QPA_PLATFORM=offscreen",
       {"/batch", "/nowait"},
       42,
       true,
       ""},
      {"X display, window", withWindow, "DISPLAY=:97", {"/nosplash"}, 42, true, ""},
      {"Wayland display, window", withWindow, "WAYLAND_DISPLAY=wayland-97", {}, 42, true, ""},
      {"no display, batch", withWindow, "", {"/batch", "/nowait"}, 1, false, kSuccess.c_str()},
      {"no display, window", withWindow, "", {"/nosplash"}, 3, false, "nessun display"},
      {"a display, status (after the run above)",
       withWindow,
       "DISPLAY=:97",
       {"/status"},
       0,
       false,
       "TESSAR OK"},
      {"a display, help", withWindow, "DISPLAY=:97", {"/help", "/batch"}, 0, false, ".html"},
      {"no window part, a display, batch",
       headlessAlone,
       "QT_QPA_PLATFORM=offscreen",
       {"/batch", "/nowait"},
       1,
       false,
       kSuccess.c_str()},
      {"no window part, a display, window",
       headlessAlone,
       "DISPLAY=:97",
       {"/nosplash"},
       3,
       false,
       "la parte grafica non è installata (pacchetto tessar)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tmp.write("in/timbrature.txt", "0001 1 20240115 0800 000123456789 ingresso\r\n");
    fs::remove(marker);
    std::vector<std::string> args = c.args;
    args.push_back("/ini=" + ini);

    EXPECT_EQ(Run(c.program, c.display, args), c.code) << Output();

    EXPECT_EQ(fs::exists(marker), c.handedOver) << Output();
    if (c.handedOver) {
      std::string expected = (fs::canonical(tmp.path()) / "both/window/tessar").string() + "\n";
      for (const auto& a : args) expected += a + "\n";
      EXPECT_EQ(ReadFile(marker), expected);
    } else {
      EXPECT_TRUE(Contains(Output(), c.says)) << Output();
    }
  }
}

// The program built in the tree hands over to the window program built
// beside it, which opens the window: the run goes there, not to the console.
TEST_F(WindowHandoffTest, TreeProgramRunsAnUnattendedRunInTheWindow) {
  PortalSim sim;
  const std::string ini = Configuration(sim);
  tmp.write("in/timbrature.txt", "0001 1 20240115 0800 000123456789 ingresso\r\n");

  EXPECT_EQ(
      Run(TESSAR_EXE_PATH, "QT_QPA_PLATFORM=offscreen", {"/batch", "/nowait", "/nosplash", "/ini=" + ini}), 1)
      << Output();

  EXPECT_EQ(sim.StoredNames().size(), 1u);
  EXPECT_FALSE(Contains(Output(), kSuccess)) << "the console echoes the run log, the window does not:\n"
                                             << Output();
}

}  // namespace
}  // namespace tessar::testing
