/*
 * Tests PercorsoShellWindows, which turns a folder number into a data folder path read from the
 * environment and raises an Error for any number it does not map. The case names pair 28 with the
 * user's local data and 35 with the common data. Each case runs under its own temporary
 * environment. The messages object passed in supplies the error text, so a translated one changes
 * the message.
 */
#include "core/settings/shell_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "core/app/services.h"
#include "core/util/error.h"
#include "support/temporary_environment.h"

namespace tessar {
namespace {

struct ShellCase {
  const char* name;
  int csidl;
  const char* xdgData;
  const char* common;
  std::string expected;
};

TEST(PercorsoShellWindows, MapsTheTwoFolders) {
  // The common default depends on whether /var/lib is writable. If it is, the default is /var/lib.
  // If not, it falls back to the user's data folder: "/data/user" when XDG_DATA_HOME gives it, or
  // "/home/op/.local/share" when that variable is absent.
  const std::string varLibOrUser = ::access("/var/lib", W_OK) == 0 ? "/var/lib" : "/home/op/.local/share";
  const ShellCase cases[] = {
      {"local data from XDG_DATA_HOME", 28, "/data/user/", nullptr, "/data/user"},
      {"local data default", 28, nullptr, nullptr, "/home/op/.local/share"},
      {"relative XDG_DATA_HOME ignored", 28, "rel/dir", nullptr, "/home/op/.local/share"},
      {"common data from TESSAR_COMMON_APPDATA", 35, nullptr, "/srv/tessar/", "/srv/tessar"},
      {"common data default", 35, "/data/user", nullptr,
       varLibOrUser == "/var/lib" ? varLibOrUser : "/data/user"},
      {"empty TESSAR_COMMON_APPDATA is unset", 35, nullptr, "", varLibOrUser},
  };
  for (const auto& c : cases) {
    // HOME is fixed for every case. A null pointer in a case stands for a variable not given,
    // which the "default" cases rely on.
    testing::TemporaryEnvironment env(
        {{"HOME", "/home/op"}, {"XDG_DATA_HOME", c.xdgData}, {"TESSAR_COMMON_APPDATA", c.common}});
    DefaultMessages messages;
    EXPECT_EQ(PercorsoShellWindows(c.csidl, messages), c.expected) << c.name;
  }
}

// Ignores the default text and builds the message from the unit and id it is asked for, so the
// test can see which message the error requests.
class TranslatedMessages : public Messages {
 public:
  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view) override {
    return std::string(unit) + "." + std::string(id) + ": CSIDL %d not found";
  }
};

TEST(PercorsoShellWindows, OtherNumbersRaiseMsg11) {
  DefaultMessages predefiniti;
  // Covers numbers other than the two mapped, a negative one included.
  for (int csidl : {0, 5, 26, -1}) {
    try {
      PercorsoShellWindows(csidl, predefiniti);
      FAIL() << csidl;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "dmUtil.PercorsoShellWindows: CSIDL " + std::to_string(csidl) + " non trovato !");
    }
  }
  TranslatedMessages tradotti;
  try {
    PercorsoShellWindows(7, tradotti);
    FAIL();
  } catch (const Error& e) {
    // The "%d" in the translated text is filled with the number, so 7 gives "CSIDL 7 not found".
    EXPECT_EQ(std::string(e.what()), "dm_util.msg11: CSIDL 7 not found");
  }
}

}  // namespace
}  // namespace tessar
