#include "core/queue/run_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings/ini_file.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

using RunSettingsIni = TempDirTest;

TEST_F(RunSettingsIni, CallTimeoutFromTheConfigurationWithTheDefaultForNonsense) {
  struct Case {
    const char* ini;
    int32_t seconds;
  };
  for (const Case& c :
       {Case{"", 600}, Case{"[system]\ncall-timeout-seconds=30\n", 30},
        Case{"[system]\ncall-timeout-seconds=0\n", 600}, Case{"[system]\ncall-timeout-seconds=-5\n", 600},
        Case{"[system]\ncall-timeout-seconds=dieci\n", 600}, Case{"[system]\ncall-timeout-seconds=\n", 600},
        Case{"[parameters]\ncall-timeout-seconds=30\n", 600}}) {
    IniFile ini(tmp.write("t.ini", c.ini));
    EXPECT_EQ(CallTimeoutSeconds(ini), c.seconds) << c.ini;
  }
}

TEST_F(RunSettingsIni, CaFileFromTheConfigurationTrimmedAndAbsolute) {
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string ini;
    std::string path;
  };
  for (const Case& c : {Case{"", ""}, Case{"[system]\nca-file=  \n", ""},
                        Case{"[system]\nca-file= /etc/tessar/ca.pem \n", "/etc/tessar/ca.pem"},
                        Case{"[system]\nca-file=ca/privata.pem\n", here + "/ca/privata.pem"}}) {
    IniFile ini(tmp.write("t.ini", c.ini));
    EXPECT_EQ(CaFile(ini), c.path) << c.ini;
  }
}

}  // namespace
}  // namespace tessar::testing
