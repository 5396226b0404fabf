/*
 * Checks the text, version, path, XML and file helpers reached through core/util/helpers.h, most
 * as tables of input and expected output. The file tests use a fresh temporary folder from the
 * TempDirTest fixture and repeat the cases of folders_test.cpp for the same functions. The process
 * test expects the test binary to be named test_util, and the path test changes the current folder
 * and restores it.
 */
#include "core/util/helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>

#include "support/real_faults.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class HelpersFileTest : public testing::TempDirTest {};

struct VersioneCase {
  const char* version;
  const char* expected;
};

// Each of up to four dot-separated parts becomes five zero-padded digits from its leading digits:
// "1.3.0" gives 00001 00003 00000 00000, and "123456.7" keeps 23456.
TEST(NormalizzaVersione, GivesTwentyDigits) {
  const VersioneCase cases[] = {
      {"1.3.0", "00001000030000000000"},      {"", "00000000000000000000"},
      {"1.3.0.1000", "00001000030000001000"}, {"2.1-pre", "00002000010000000000"},
      {"123456.7", "23456000070000000000"},   // last five digits kept
      {"x.1", "00000000010000000000"},        // no leading digits
      {"1.2.3.4.5", "00001000020000300004"},  // parts after the fourth ignored
      {"1..2", "00001000000000200000"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizzaVersione(c.version), c.expected) << c.version;
}

TEST(NormalizzaVersione, ComparesAsText) {
  EXPECT_LT(NormalizzaVersione("1.3.0"), NormalizzaVersione("1.10.0"));
  EXPECT_LT(NormalizzaVersione("1.2.9"), NormalizzaVersione("1.3.0"));
  EXPECT_EQ(NormalizzaVersione("2.1-pre"), NormalizzaVersione("2.1"));
  EXPECT_FALSE(NormalizzaVersione("1.3.0.0") < NormalizzaVersione("1.3.0"));
}

struct NomeFileCase {
  const char* input;
  bool blanks;
  const char* expected;
};

TEST(TestoPerNomeFile, ReplacesEveryUnfitCharacter) {
  // Each unfit character becomes one "~", however many bytes it takes; with blanks true only the
  // space is kept, while tab and newline are still replaced.
  const NomeFileCase cases[] = {
      {"a/b:c d", false, "a~b~c~d"},
      {"a/b:c d", true, "a~b~c d"},
      {"AZaz09!#$%()+-.@[]_{}~", false, "AZaz09!#$%()+-.@[]_{}~"},
      {"\"&'*,;<=>?\\^`|\x7f", true, "~~~~~~~~~~~~~~~"},
      {"caffè", true, "caff~"},  // a two-byte character is one character
      {"€5", true, "~5"},        // three bytes, one "~"
      {"a\xff"
       "b",
       true, "a~b"},  // a stray byte counts one
      {"tab\there\n", true, "tab~here~"},
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TestoPerNomeFile(c.input, c.blanks), c.expected) << c.input;
}

// The same cases as in folders_test.cpp, run through this header.
TEST_F(HelpersFileTest, DimensioneFileCases) {
  EXPECT_EQ(DimensioneFile(tmp.str("missing.txt")), -1);
  EXPECT_EQ(DimensioneFile(tmp.write("empty.txt", "")), 0);
  EXPECT_EQ(DimensioneFile(tmp.write("five.txt", "12345")), 5);
  std::filesystem::create_directory(tmp.path() / "folder");
  EXPECT_EQ(DimensioneFile(tmp.str("folder")), -1);
  ASSERT_EQ(::mkfifo(tmp.str("fifo").c_str(), 0600), 0);
  EXPECT_EQ(DimensioneFile(tmp.str("fifo")), -1);
  // A link is not a file of its own, wherever it points.
  std::filesystem::create_symlink(tmp.str("five.txt"), tmp.str("link"));
  EXPECT_EQ(DimensioneFile(tmp.str("link")), -1);
}

// A successful probe removes $$TEST$$.$$$, and an old probe left at that name is replaced; missing
// folders, plain files and an empty name are refused.
TEST_F(HelpersFileTest, CartellaScrivibileCases) {
  EXPECT_TRUE(CartellaScrivibile(tmp.str()));
  EXPECT_TRUE(CartellaScrivibile(tmp.str({}, true)));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "$$TEST$$.$$$"));
  EXPECT_FALSE(CartellaScrivibile(tmp.str("missing")));
  EXPECT_FALSE(CartellaScrivibile(tmp.write("file.txt", "x")));
  EXPECT_FALSE(CartellaScrivibile(""));
  // An old probe left behind is replaced and removed.
  tmp.write("$$TEST$$.$$$", "old");
  EXPECT_TRUE(CartellaScrivibile(tmp.str()));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "$$TEST$$.$$$"));
}

// Whatever another account put at the probe's name is neither opened nor
// followed nor removed: a linked file keeps its content, a dangling link
// creates nothing, and a pipe is never opened, so nothing waits on it.
TEST_F(HelpersFileTest, CartellaScrivibileLeavesWhatStandsAtTheProbeName) {
  const std::string probe = tmp.str("$$TEST$$.$$$");
  const std::string queued = tmp.write("outside/queued", "0001234 2403150730E12100\r\n");
  const std::string missing = tmp.str("outside/missing");
  for (const char* kind : {"link to a file", "dangling link", "pipe"}) {
    SCOPED_TRACE(kind);
    const std::string k = kind;
    std::unique_ptr<testing::PipeReader> reader;
    std::unique_ptr<testing::OpenWatch> watch;
    if (k == "pipe") {
      ASSERT_EQ(::mkfifo(probe.c_str(), 0666), 0);
      reader = std::make_unique<testing::PipeReader>(probe);
      watch = std::make_unique<testing::OpenWatch>(probe);
      ASSERT_TRUE(reader->Open() && watch->Active());
    } else {
      testing::PlantLink(k == "dangling link" ? missing : queued, probe);
    }
    // The folder still reports writable with a link or pipe at the probe's name.
    EXPECT_TRUE(CartellaScrivibile(tmp.str()));
    const auto st = std::filesystem::symlink_status(probe);
    if (k == "pipe") {
      EXPECT_TRUE(std::filesystem::is_fifo(st));
      EXPECT_FALSE(watch->Opened());
    } else {
      EXPECT_TRUE(std::filesystem::is_symlink(st));
    }
    EXPECT_EQ(testing::ReadFile(queued), "0001234 2403150730E12100\r\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove(probe);
  }
  // Nothing of the probes is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

TEST_F(HelpersFileTest, ElencoFileListsMatchingFilesOnly) {
  tmp.write("English.ini", "");
  tmp.write("Italiano.ini", "");
  tmp.write("notes.txt", "");
  std::filesystem::create_directory(tmp.path() / "sub.ini");
  // The seeded "stale" shows that the list is replaced; the folder "sub.ini" is left out although
  // its name matches.
  std::vector<std::string> list = {"stale"};
  ASSERT_TRUE(ElencoFile(tmp.str(), list, "*.ini"));
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"English.ini", "Italiano.ini"}));

  ASSERT_TRUE(ElencoFile(tmp.str({}, true), list, "*.*"));
  EXPECT_EQ(list.size(), 3u);

  // A failed listing still leaves the list emptied.
  EXPECT_FALSE(ElencoFile(tmp.str("missing"), list, "*.ini"));
  EXPECT_TRUE(list.empty());
}

struct MascheraCase {
  const char* name;
  const char* mask;
  bool match;
};

TEST(MatchesMask, WindowsStyleWildcards) {
  const MascheraCase cases[] = {
      {"a.ini", "*.ini", true}, {"a.INI", "*.ini", true}, {"a.ini.bak", "*.ini", false},
      {"readme", "*.*", true},  {"a.b", "*.*", true},     {"abc", "a?c", true},
      {"ac", "a?c", false},     {"è.x", "?.x", true},     {"x", "*", true},
      {"", "*", true},          {"file", "file.*", true}, {"20240101!00001!tessar", "*!*", true},
      {"abcabd", "*abd", true}, {"abc", "*abd", false},
  };
  // Matching ignores case; "?" takes one whole character, "*.*" needs no dot, and "*abd" on
  // "abcabd" must retry past the first "ab".
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

struct XmlCase {
  const char* name;
  std::string xml;
  std::vector<std::string> lines;
};

// Each tag goes on its own line, indented once per open element. Text right after a start tag
// stays on that line with its end tag, and the line break inside the CDATA splits the output with
// no indent on the second line.
TEST(IndentaXml, LaysOutTags) {
  const XmlCase cases[] = {
      {"nested element with text", "<a><b>x</b></a>", {"<a>", "\t<b>x</b>", "</a>"}},
      {"blanks between tags dropped",
       "<a>\r\n  <b>x</b>\r\n  <c/>\r\n</a>",
       {"<a>", "\t<b>x</b>", "\t<c/>", "</a>"}},
      {"declaration does not indent",
       "<?xml version=\"1.0\"?><e><f>1</f></e>",
       {"<?xml version=\"1.0\"?>", "<e>", "\t<f>1</f>", "</e>"}},
      {"text keeps its blanks after a start tag", "<a> x y </a>", {"<a> x y </a>"}},
      {"end tag after end tag goes to outer depth",
       "<a><b><c>1</c></b></a>",
       {"<a>", "\t<b>", "\t\t<c>1</c>", "\t</b>", "</a>"}},
      {"CDATA counts as a start tag without end",
       "<a><![CDATA[l1\r\nl2]]></a>",
       {"<a>", "\t<![CDATA[l1", "l2]]></a>"}},
      {"empty input", "", {}},
  };
  for (const auto& c : cases) {
    // "stale" shows that the output replaces what the vector held.
    std::vector<std::string> lines = {"stale"};
    IndentaXml(c.xml, lines, "\t");
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(IndentaXml, IndentTextRepeatedPerDepth) {
  std::vector<std::string> lines;
  IndentaXml("<a><b><c/></b></a>", lines, "  ");
  // The indent text is repeated once per level: two spaces at depth 1, four at depth 2.
  EXPECT_EQ(lines, (std::vector<std::string>{"<a>", "  <b>", "    <c/>", "  </b>", "</a>"}));
}

TEST(IndentaXml, DeepNestingIndentsNoFurtherThanTheDeepestLevel) {
  std::string xml;
  for (int i = 0; i < 70; ++i) xml += "<e>";
  xml += "x";
  for (int i = 0; i < 70; ++i) xml += "</e>";
  std::vector<std::string> lines;
  IndentaXml(xml, lines, "\t");
  // 139 = 69 opening lines + one line for the innermost element with its text + 69 closing lines.
  ASSERT_EQ(lines.size(), 139u);
  EXPECT_EQ(lines[10], std::string(10, '\t') + "<e>");
  EXPECT_EQ(lines[69], std::string(IndentaXmlMaxDepth, '\t') + "<e>x</e>");
  EXPECT_EQ(lines[70], std::string(IndentaXmlMaxDepth, '\t') + "</e>");
  EXPECT_EQ(lines.back(), "</e>");
}

TEST(IndentaXml, AnswerOfOnlyOpeningBracketsStaysInProportion) {
  // Laid out before it is judged: a hostile portal's answer of n "<" once
  // took n * n / 2 indents.
  const std::string xml(20000, '<');
  std::vector<std::string> lines;
  IndentaXml(xml, lines, "\t");
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size();
  // Each "<" makes one line.
  EXPECT_EQ(lines.size(), xml.size());
  // Each line holds at most the cap's worth of one-byte indents plus its own byte, so the total
  // grows linearly with the input.
  EXPECT_LE(bytes, xml.size() * (IndentaXmlMaxDepth + 1));
}

TEST(UnisciElenco, JoinsAndQuotes) {
  EXPECT_EQ(UnisciElenco({}, ","), "");
  EXPECT_EQ(UnisciElenco({"a", "b c", "d"}, ","), "a,b c,d");
  // The first character of the quoting text wraps each item and is doubled inside it: it's becomes
  // 'it''s'.
  EXPECT_EQ(UnisciElenco({"it's", "x"}, ";", "'\""), "'it''s';'x'");
  EXPECT_EQ(UnisciTesti({"only"}, ", "), "only");
}

TEST(Helpers, SmallTextOperations) {
  EXPECT_EQ(CodiceCarattere(""), 0);
  EXPECT_EQ(CodiceCarattere("A"), 65);
  // The first byte is read as unsigned: "\xe8" gives 232, not a negative value.
  EXPECT_EQ(CodiceCarattere("\xe8"), 232);
  // The name after the last "/", "\" or drive colon, lowercased.
  EXPECT_EQ(NomeFileMinuscolo("/opt/App/TESSAR.EXE"), "tessar.exe");
  EXPECT_EQ(NomeFileMinuscolo("C:\\Prog\\Tessar.Exe"), "tessar.exe");
  EXPECT_EQ(NomeFileMinuscolo("D:Name"), "name");
  EXPECT_EQ(WithSeparator("/a"), "/a/");
  // The separator is added only when it is missing.
  EXPECT_EQ(WithSeparator("/a/"), "/a/");
}

TEST(Helpers, ProcessAndHostNames) {
  const std::string host = NomeComputer();
  EXPECT_FALSE(host.empty());
  // The host name holds no lowercase letters.
  EXPECT_EQ(host.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(ExecutablePath().front(), '/');
  // Tied to the name of this test binary; renaming the target breaks it.
  EXPECT_EQ(NomeEseguibile(), "test_util");
}

TEST_F(HelpersFileTest, EspandiPercorsoIsAbsoluteAndNormal) {
  const auto old = std::filesystem::current_path();
  // Relative paths now resolve inside tmp; base is read back from current_path so that it matches
  // what ExpandPath sees.
  std::filesystem::current_path(tmp.path());
  const std::string base = std::filesystem::current_path().string();
  EXPECT_EQ(ExpandPath("x/../lng/a.ini"), base + "/lng/a.ini");
  // "." and ".." are resolved even when the folders do not exist.
  EXPECT_EQ(ExpandPath("/a/./b/../c"), "/a/c");
  // EXPECT failures do not stop the test, so the old folder is always restored.
  std::filesystem::current_path(old);
}

TEST(Helpers, TimestampCompattoShape) {
  // Without the flag: 17 digits, and nothing else.
  const std::string t = CompactTimestamp(false);
  ASSERT_EQ(t.size(), 17u);
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }));
  const std::string d = CompactTimestamp(true);
  ASSERT_EQ(d.size(), 18u);
  // With the flag: 18 characters, with a "-" after the first eight.
  EXPECT_EQ(d[8], '-');
}

}  // namespace
}  // namespace tessar
