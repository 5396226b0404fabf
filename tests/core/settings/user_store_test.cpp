/*
 * UserStore keeps registry-style keys as folders under a root directory: each backslash-separated
 * component of a key becomes a folder, and a key's values live in a ".values" file with mode 0600.
 * OpenKey must succeed before anything can be stored. Without an open key, reads return the
 * defaults they are given, while writes, deletes and section erases raise Error. Key, section and
 * value names compare without regard to case and keep their first spelling. Awkward names are
 * escaped so they stay inside their folder. DefaultRoot picks the root from XDG_CONFIG_HOME or
 * HOME.
 */
#include "core/settings/user_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/util/error.h"
#include "support/temp_dir.h"
#include "support/temporary_environment.h"

namespace tessar {
namespace {

// Key path used by most tests: a leading backslash, then components separated by backslashes.
constexpr const char* kChiave = "\\SOFTWARE\\Vestrando\\tessar\\{default}";

class UserStoreTest : public testing::TempDirTest {
 protected:
  // The root lies in the test's temporary folder, so each test starts with no store at all.
  std::string Root() const { return tmp.str("registry"); }
};

TEST_F(UserStoreTest, KeyPathsAreFolders) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  // Opening with creation makes the key's folders at once, before any value is written.
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/SOFTWARE/Vestrando/tessar/{default}"));
  // A section is a subkey path relative to the open key, so "login\\ini" becomes the nested
  // folders login/ini.
  reg.WriteString("login\\ini", "filename", "/etc/tessar/a.ini");
  EXPECT_TRUE(std::filesystem::exists(Root() + "/SOFTWARE/Vestrando/tessar/{default}/login/ini/.values"));
  struct stat st {};
  ASSERT_EQ(::stat((Root() + "/SOFTWARE/Vestrando/tessar/{default}/login/ini/.values").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(UserStoreTest, MissingKeyWithoutCreationLeavesReadsAtDefaultsAndWritesRaise) {
  UserStore reg(Root());
  // Without creation, a key that does not exist fails to open and leaves the store closed.
  EXPECT_FALSE(reg.OpenKey(kChiave, false));
  EXPECT_FALSE(reg.Aperta());
  EXPECT_EQ(reg.ReadString("localization", "language", "Italiano"), "Italiano");
  EXPECT_EQ(reg.ReadInteger("layout", "Left", 7), 7);
  EXPECT_TRUE(reg.ValueNames("parameters").empty());
  EXPECT_THROW(reg.WriteString("localization", "language", "English"), Error);
  EXPECT_THROW(reg.DeleteKey("localization", "language"), Error);
  EXPECT_THROW(reg.EraseSection("parameters"), Error);
  // Neither the failed opening nor the rejected writes left anything on disk.
  EXPECT_FALSE(std::filesystem::exists(Root()));
}

TEST_F(UserStoreTest, RootThatCannotBeMadeFailsTheOpening) {
  // A plain file stands where a folder of the root must be, so the root cannot be created.
  tmp.write("blocker", "x");
  UserStore reg(tmp.str("blocker/registry"));
  EXPECT_FALSE(reg.OpenKey(kChiave, true));
  EXPECT_EQ(reg.ReadString("", "v", "d"), "d");
  EXPECT_THROW(reg.WriteString("", "v", "x"), Error);
}

TEST_F(UserStoreTest, FailedOpeningClosesThePreviousKey) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  reg.WriteString("", "v", "1");
  // Failing to open another key also closes the one opened before, so the read falls back to its
  // default instead of finding "1".
  EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\Other", false));
  EXPECT_EQ(reg.ReadString("", "v", "none"), "none");
}

TEST_F(UserStoreTest, ValuesSurviveAsWritten) {
  // Blanks, line ends, backslashes, "=" and ";" in names and values, an empty value and multibyte
  // UTF-8 must all come back unchanged.
  const std::pair<std::string, std::string> values[] = {
      {"language", "English"},
      {"blanks", "  around  "},
      {"lines", "one\r\ntwo\nthree"},
      {"backslash", "C:\\dir\\x41\\"},
      {"a=b", "c=d"},
      {";semi", ";value"},
      {"empty", ""},
      {"utf8", "perché €"},
  };
  {
    // Written in its own scope and read through a fresh instance, which shows the values reached
    // disk.
    UserStore reg(Root());
    ASSERT_TRUE(reg.OpenKey(kChiave, true));
    for (const auto& [name, value] : values) reg.WriteString("parameters", name, value);
  }
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, false));
  for (const auto& [name, value] : values) EXPECT_EQ(reg.ReadString("parameters", name, "?"), value) << name;
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.first);
  // Names are listed in the order they were first written.
  EXPECT_EQ(reg.ValueNames("parameters"), names);
}

// A values file that cannot be read is reported, never taken for an empty key
// whose other values a write would then drop.
TEST_F(UserStoreTest, UnreadableValuesFileIsReportedNotTakenForEmpty) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  const std::string values = Root() + "/SOFTWARE/Vestrando/tessar/{default}/login/.values";
  // A folder in its place opens, but every read of it fails.
  std::filesystem::create_directories(values);
  // Checks that the message starts with the read error naming the values file; rfind with position
  // 0 is a prefix test.
  const auto raisesReadError = [&](const char* operation, const auto& call) {
    try {
      call();
      ADD_FAILURE() << operation << " raised nothing";
    } catch (const Error& e) {
      const std::string expected = "impossibile leggere il file \"" + values + "\"";
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << operation << ": " << e.what();
    }
  };
  raisesReadError("WriteString", [&] { reg.WriteString("login", "filename", "/etc/tessar/a.ini"); });
  raisesReadError("DeleteKey", [&] { reg.DeleteKey("login", "filename"); });
  // Reads do not raise here; they give the default.
  EXPECT_EQ(reg.ReadString("login", "filename", "none"), "none");
  // Neither failed call replaced the folder standing at the file's name.
  EXPECT_TRUE(std::filesystem::is_directory(values));
}

TEST_F(UserStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  reg.WriteString("Localization", "Language", "English");
  // A second spelling updates the same value, yet ValueNames keeps the first spelling, "Language".
  reg.WriteString("LOCALIZATION", "LANGUAGE", "Deutsch");
  EXPECT_EQ(reg.ValueNames("localization"), (std::vector<std::string>{"Language"}));
  EXPECT_EQ(reg.ReadString("localization", "language", ""), "Deutsch");
  UserStore other(Root());
  // Key paths ignore case too, also across separate instances.
  ASSERT_TRUE(other.OpenKey("\\software\\VESTRANDO\\Tessar\\{DEFAULT}", false));
  EXPECT_EQ(other.ReadString("Localization", "language", ""), "Deutsch");
}

TEST_F(UserStoreTest, TypedValues) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  // Numbers and booleans are stored as text: -15 reads back as "-15" and true as "1".
  reg.WriteInteger("layout", "Left", -15);
  reg.WriteBool("layout", "Max", true);
  reg.WriteString("layout", "Bad", "wide");
  EXPECT_EQ(reg.ReadString("layout", "Left", ""), "-15");
  EXPECT_EQ(reg.ReadInteger("layout", "Left", 0), -15);
  EXPECT_EQ(reg.ReadString("layout", "Max", ""), "1");
  EXPECT_TRUE(reg.ReadBool("layout", "Max", false));
  // Text that is not a number gives the default, just as a missing value does.
  EXPECT_EQ(reg.ReadInteger("layout", "Bad", 3), 3);
  EXPECT_EQ(reg.ReadInteger("layout", "Missing", 4), 4);
  EXPECT_TRUE(reg.ValueExists("LAYOUT", "max"));
}

TEST_F(UserStoreTest, EraseSectionRemovesTheSubkeyWithEverythingUnderIt) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  reg.WriteString("parameters", "url", "http://x/");
  reg.WriteString("parameters\\deep", "k", "v");
  reg.WriteString("localization", "language", "English");
  // The section name ignores case, and the nested subkey "parameters\\deep" goes with it, while
  // sibling sections stay.
  reg.EraseSection("Parameters");
  EXPECT_TRUE(reg.ValueNames("parameters").empty());
  EXPECT_EQ(reg.ReadString("parameters\\deep", "k", "gone"), "gone");
  EXPECT_EQ(reg.ReadString("localization", "language", ""), "English");
  // Erasing a section that is absent does nothing, but an empty name, which is the open key
  // itself, raises.
  reg.EraseSection("never-there");
  EXPECT_THROW(reg.EraseSection(""), Error);
}

TEST_F(UserStoreTest, DeleteKeyRemovesOneValue) {
  UserStore reg(Root());
  ASSERT_TRUE(reg.OpenKey(kChiave, true));
  reg.WriteString("", "a", "1");
  reg.WriteString("", "b", "2");
  // The value name ignores case. A missing value or missing subkey is passed over without error.
  reg.DeleteKey("", "A");
  reg.DeleteKey("", "missing");
  reg.DeleteKey("no-subkey", "x");
  EXPECT_EQ(reg.ValueNames(""), (std::vector<std::string>{"b"}));
}

TEST_F(UserStoreTest, AwkwardKeyNamesStayInsideTheirFolder) {
  UserStore reg(Root());
  // The slash inside the component "a/b" is escaped in the folder name, "a%2Fb", so it does not
  // add a folder level.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Vestrando\\tessar\\a/b", true));
  // Each of these names needs its own folder: ".." must not climb out, ".values" must not collide
  // with the values file, and "%41" must not be read as an escape.
  reg.WriteString("..", "v", "dots");
  reg.WriteString(".values", "v", "hidden");
  reg.WriteString("%41", "v", "percent");
  EXPECT_TRUE(std::filesystem::is_directory(Root() + "/SOFTWARE/Vestrando/tessar/a%2Fb"));
  UserStore other(Root());
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\Vestrando\\tessar\\a/b", false));
  EXPECT_EQ(other.ReadString("..", "v", ""), "dots");
  EXPECT_EQ(other.ReadString(".values", "v", ""), "hidden");
  EXPECT_EQ(other.ReadString("%41", "v", ""), "percent");
  // "%41" kept its own folder, so "A" is a different, empty subkey.
  EXPECT_EQ(other.ReadString("A", "v", "none"), "none");
  // ".." wrote nothing above the open key.
  EXPECT_FALSE(std::filesystem::exists(Root() + "/SOFTWARE/Vestrando/v"));
}

TEST_F(UserStoreTest, DefaultRootFollowsXdgConfigHome) {
  {
    testing::TemporaryEnvironment xdg({{"XDG_CONFIG_HOME", "/srv/conf/"}});
    // The trailing slash of XDG_CONFIG_HOME is not doubled when the folder name is appended.
    EXPECT_EQ(UserStore::DefaultRoot(), "/srv/conf/vestrando-registry");
  }
  testing::TemporaryEnvironment home({{"HOME", "/home/op"}});
  // An XDG_CONFIG_HOME that is unset, empty or relative is ignored, and the root falls back to
  // HOME's .config folder.
  for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/conf"}) {
    testing::TemporaryEnvironment xdg({{"XDG_CONFIG_HOME", unusable}});
    EXPECT_EQ(UserStore::DefaultRoot(), "/home/op/.config/vestrando-registry");
  }
}

}  // namespace
}  // namespace tessar
