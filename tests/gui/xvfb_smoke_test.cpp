// The real tessar executable on a real X server (Xvfb).
#include <unistd.h>

#include "support/process.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// The program's full path, or empty when it is not installed.
std::string Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return std::string(dir) + program;
  return {};
}

class XvfbSmokeTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (const char* tool : {"xvfb-run", "Xvfb", "xauth", "xwininfo"})
      if (Installed(tool).empty())
        GTEST_SKIP() << tool << " is not installed (packages xvfb, xauth, x11-utils)";
    env.Set("TESSAR_LOCK_DIR", tmp.str("lock"));
    // A sanitizer build of the program meets the same uninstrumented Qt.
    for (const auto& [name, file] : {std::pair{"LSAN_OPTIONS", "lsan.supp"}, {"TSAN_OPTIONS", "tsan.supp"}}) {
      const char* old = std::getenv(name);
      env.Set(name, std::string(old ? std::string(old) + ":" : std::string()) +
                        "suppressions=" + TESSAR_SOURCE_DIR + "/tests/gui/" + file);
    }
  }

  // Runs the shell script on a fresh X server, with the offscreen platform
  // of the test run taken away so that the program meets the server, and
  // returns the script's exit code. xvfb-run's own code is not used: it may
  // fail to clean up its temporary folder after the script ended well.
  int OnXvfb(const std::string& script, const std::vector<std::string>& args) const {
    // Tests run side by side: each searches its free server number from a
    // start of its own, or two would race for the first free one.
    const std::string start = std::to_string(100 + ::getpid() % 800);
    const std::string codeFile = tmp.str("code.txt");
    std::vector<std::string> argv{Installed("xvfb-run"), "-a", "-n", start, "-s", "-screen 0 1280x800x24",
                                  "env", "-u", "QT_QPA_PLATFORM",
                                  // No session bus: a desktop's dbus-x11 would start one for the
                                  // program, whose own thread the sanitizers cannot see.
                                  "DBUS_SESSION_BUS_ADDRESS=disabled:", "sh", "-c",
                                  // The server may still be starting on a loaded machine: the
                                  // program is started once it answers.
                                  "f=$1; shift; i=0; until xwininfo -root >/dev/null 2>&1; do "
                                  "i=$((i+1)); [ $i -ge 100 ] && break; sleep 0.1; done; (" +
                                      script + "); echo $? >\"$f\"",
                                  "sh", codeFile};
    argv.insert(argv.end(), args.begin(), args.end());
    RunProcess(argv, 60000, tmp.str("out.txt"));
    std::error_code ec;
    if (!std::filesystem::exists(codeFile, ec)) return -1;
    return std::stoi(ReadFile(codeFile));
  }
};

TEST_F(XvfbSmokeTest, InteractiveStartShowsTheMainWindow) {
  const std::string ini = WriteConfiguration("127.0.0.1:9/WOLDERAN");
  // The window's title appears among the server's windows; SIGTERM then
  // ends the program without the close question.
  const std::string script =
      std::string("\"$1\" /ini=\"$2\" & pid=$!; ") +
      "for i in $(seq 150); do "
      "if xwininfo -root -tree | grep -q '\"" +
      version::FileDescription +
      "\"'; then "
      "kill -TERM $pid; wait $pid; exit $?; fi; sleep 0.1; done; kill -KILL $pid; exit 99";
  const int code = OnXvfb(script, {TESSAR_EXE_PATH, ini});
  EXPECT_EQ(code, 0) << ReadFile(tmp.path() / "out.txt");
}

TEST_F(XvfbSmokeTest, UnattendedRunInTheWindowDeliversAndExitsWithOne) {
  PortalSim sim;
  WriteInput();
  const std::string ini = WriteConfiguration(UrlOf(sim));
  const int code = OnXvfb("\"$1\" /batch /nowait \"/ini=$2\"", {TESSAR_EXE_PATH, ini});
  EXPECT_EQ(code, 1) << ReadFile(tmp.path() / "out.txt");
  EXPECT_EQ(sim.StoredNames().size(), 1u);
  // The console front would have echoed the run log on standard output.
  EXPECT_EQ(ReadFile(tmp.path() / "out.txt").find("chiamata eseguita"), std::string::npos)
      << "the window ran it, not the console";
}

}  // namespace
}  // namespace tessar::testing
