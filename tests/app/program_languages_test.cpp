// The programs built in the tree find the language files and guides beside
// their folders, and an operator who chose English reads English from the
// program's entry, the display probe and a file error of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/i18n/message_catalogue.h"
#include "core/settings/user_store.h"
#include "core/util/paths.h"
#include "support/portal_sim.h"
#include "support/process.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tessar/version_info.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

TEST(BuiltPrograms, FindBothLanguagesAndTheirGuides) {
  for (const std::string program : {TESSAR_EXE_PATH, TESSAR_WINDOW_EXE_PATH}) {
    SCOPED_TRACE(program);
    const std::string folder = fs::path(program).parent_path().string() + "/";
    UserStore unused;
    RecordingMessages boxes;
    MessageCatalogue catalogue(
        folder, false, [&unused]() -> UserStore& { return unused; }, boxes);
    const std::vector<std::string>& languages = catalogue.ElencoLingue();
    for (const std::string language : {"English", "Italiano"}) {
      EXPECT_NE(std::find(languages.begin(), languages.end(), language), languages.end()) << language;
      // The guide the start-up hands to the help opener (HelpFile).
      EXPECT_TRUE(fs::is_regular_file(ExpandPath(folder + "../lng/" + language + ".html"))) << language;
    }
  }
}

class ProgramLanguageTest : public TempDirTest {
 protected:
  void SetUp() override {
    for (const char* d : {"home", "lock", "common", "runtime", "in", "save"})
      fs::create_directories(tmp.path() / d);
    fs::permissions(tmp.path() / "runtime", fs::perms::owner_all);
    UserStore r(tmp.str("home/config/vestrando-registry"));
    r.OpenKey("\\SOFTWARE\\Vestrando\\TESSAR\\{default}", true);
    r.WriteString("localization", "language", "English");
  }

  // Runs a program in a clean environment plus the variables given; its
  // exit code, standard output and error into Output().
  int Run(const std::string& program, const std::vector<std::string>& variables,
          const std::vector<std::string>& args) {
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
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, 60000, tmp.str("output.txt"));
  }

  std::string Output() const { return ReadFile(tmp.path() / "output.txt"); }

  std::string Configuration() {
    return tmp.write("tessar.ini",
                     std::string("[programma]\r\nnome=TESSAR\r\nversione=") + version::FileVersion +
                         "\r\n[parameters]\r\nurl=127.0.0.1:9/WOLDERAN\r\nusername=demo\r\n"
                         "backup_path=" +
                         tmp.str("save", true) + "\r\nfilename=" + tmp.str("in/timbrature.txt") + "\r\n");
  }
};

// Where no window can open, both programs say why in English.
TEST_F(ProgramLanguageTest, WhyTheWindowCannotOpenIsInTheChosenLanguage) {
  const std::string ini = Configuration();
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> variables;
    const char* reason;
  } cases[] = {
      {"headless, no display", TESSAR_EXE_PATH, {}, "no display (DISPLAY, WAYLAND_DISPLAY)"},
      {"window, X without DISPLAY", TESSAR_WINDOW_EXE_PATH, {"QT_QPA_PLATFORM=xcb"}, "DISPLAY is not set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.program, c.variables, {"/nosplash", "/ini=" + ini}), 3) << Output();
    EXPECT_TRUE(
        Contains(Output(), std::string("TESSAR: the program's window cannot be opened: ") + c.reason + ".\n"))
        << Output();
    EXPECT_TRUE(Contains(Output(), "For a transmission without the window use: tessar /batch")) << Output();
    EXPECT_FALSE(Contains(Output(), "finestra")) << Output();
  }
}

// A run whose log folder is blocked by a plain file: the error of the file
// operation is English, the system's reason as the system gives it.
TEST_F(ProgramLanguageTest, AFileErrorOfARunIsInTheChosenLanguage) {
  tmp.write("in/timbrature.txt", "0001 1 20240115 0800 000123456789 ingresso\r\n");
  tmp.write("save/logs", "not a folder\n");
  EXPECT_EQ(Run(TESSAR_EXE_PATH, {}, {"/batch", "/nowait", "/ini=" + Configuration()}), 2) << Output();
  EXPECT_TRUE(Contains(Output(), "ERROR: cannot write the file \"" + tmp.str("save/logs/last-request.xml") +
                                     "\": Not a directory (errno=20)"))
      << Output();
  EXPECT_FALSE(Contains(Output(), "impossibile")) << Output();
}

}  // namespace
}  // namespace tessar::testing
