/*
 * Tests IniFile, the INI store. Loading normalises the text into CRLF sections, and reads find the
 * first matching section and key, ignoring case. Writes replace a value in place or append it.
 * UpdateFile touches the disk only when Modificato reports a real change. The fixture's Invecchia
 * and Riscritto work as a pair: the first stamps a fixed old time on the file, the second checks
 * whether that time moved. Other tests cover file modes, Windows-1252 and byte-order-mark input,
 * and failed writes that must raise Error and leave both the old file and the pending change.
 */
#include "core/settings/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "core/util/error.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

class IniFileTest : public testing::TempDirTest {
 protected:
  // Puts the file's modification time far in the past, so that a rewrite shows.
  void Invecchia(const std::string& path) {
    // Both access and modification time are set to second 1000000000; Riscritto compares only
    // tv_sec against that same number.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  bool Riscritto(const std::string& path) {
    // If stat fails, st stays zeroed, tv_sec 0 differs from the mark and the result is true; the
    // EXPECT still reports the failure.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim.tv_sec != 1000000000;
  }
};

struct LoadCase {
  const char* name;
  std::string file;
  std::string written;
};

TEST_F(IniFileTest, LoadingNormalisesTheText) {
  // Every written section ends with an empty CRLF line, even an empty one such as [empty].
  // Modificato stays false after loading, so normalising alone is not a change to save.
  const LoadCase cases[] = {
      {"comments, blank lines and lines before the first section dropped",
       "before=1\r\n;x\r\n\r\n[a]\r\n; note\r\nk=v\r\n\r\n[empty]\r\n", "[a]\r\nk=v\r\n\r\n[empty]\r\n\r\n"},
      {"blanks around names and values trimmed", "  [ sec ]  \r\n  key  =  some value \t\r\n",
       "[sec]\r\nkey=some value\r\n\r\n"},
      {"LF line ends accepted", "[a]\nx=1\ny=2\n", "[a]\r\nx=1\r\ny=2\r\n\r\n"},
      {"duplicates kept as they were", "[a]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n",
       "[a]\r\nk=1\r\nk=2\r\n\r\n[A]\r\nk=3\r\n\r\n"},
      {"value holding \"=\" split at the first one", "[a]\r\nurl=http://h/?a=b\r\n",
       "[a]\r\nurl=http://h/?a=b\r\n\r\n"},
      {"line without \"=\" is a key without value", "[a]\r\nlonely\r\n", "[a]\r\nlonely=\r\n\r\n"},
  };
  for (const auto& c : cases) {
    IniFile ini(tmp.write("load.ini", c.file));
    EXPECT_EQ(ini.Text(), c.written) << c.name;
    EXPECT_FALSE(ini.Modificato()) << c.name;
  }
}

struct ReadCase {
  const char* section;
  const char* ident;
  const char* expected;
};

TEST_F(IniFileTest, ReadsFindTheFirstOccurrenceIgnoringCase) {
  IniFile ini(tmp.write("r.ini",
                        "[Params]\r\nKey=first\r\nkey=second\r\nempty=\r\n"
                        "[params]\r\nother=hidden\r\n"));
  // Names match ignoring case, but lookup stops at the first matching section. So "other", which
  // sits in the second [params], falls back to "default" even though ReadSections lists both
  // sections.
  const ReadCase cases[] = {
      {"params", "KEY", "first"},     {"PARAMS", "key", "first"},       {"Params", "empty", ""},
      {"Params", "other", "default"},  // only the first of two equal sections is found
      {"missing", "key", "default"},  {"Params", "missing", "default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.ident, "default"), c.expected) << c.section << "." << c.ident;
  EXPECT_TRUE(ini.ValueExists("PARAMS", "Empty"));
  EXPECT_FALSE(ini.ValueExists("params", "other"));
  // Key names come back with their stored case, and both Key and key are listed even though reads
  // see only the first.
  EXPECT_EQ(ini.ReadSection("params"), (std::vector<std::string>{"Key", "key", "empty"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Params", "params"}));
}

struct IntegerCase {
  const char* stored;
  int32_t expected;
};

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexadecimal) {
  // "$1F", "0x1F" and "0X1f" all give 31, and blanks around the number are trimmed. Trailing
  // letters, an empty value, a bare "0x" and 2147483648, one past the largest int32_t, all return
  // the default -99.
  const IntegerCase cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$1F", 31},
      {"  12  ", 12},
      {"abc", -99},
      {"", -99},
      {"12abc", -99},
      {"2147483647", 2147483647},
      {"2147483648", -99},
      {"0x", -99},
  };
  for (const auto& c : cases) {
    IniFile ini(tmp.write("i.ini", std::string("[s]\r\nn=") + c.stored + "\r\n"));
    EXPECT_EQ(ini.ReadInteger("s", "n", -99), c.expected) << c.stored;
  }
  // A missing file loads as empty, so every read returns its default.
  IniFile ini(tmp.str("none.ini"));
  EXPECT_EQ(ini.ReadInteger("s", "n", 8), 8);
}

TEST_F(IniFileTest, ReadBoolIsAnIntegerNotZero) {
  // hex=$10 reads as 16, which is not zero, so it is true.
  IniFile ini(tmp.write("b.ini", "[s]\r\none=1\r\nzero=0\r\nhex=$10\r\nword=yes\r\n"));
  EXPECT_TRUE(ini.ReadBool("s", "one", false));
  EXPECT_FALSE(ini.ReadBool("s", "zero", true));
  EXPECT_TRUE(ini.ReadBool("s", "hex", false));
  // "yes" is not an integer, so the default comes back; that is why the same key reads true or
  // false depending on the default passed.
  EXPECT_TRUE(ini.ReadBool("s", "word", true));
  EXPECT_FALSE(ini.ReadBool("s", "word", false));
  EXPECT_TRUE(ini.ReadBool("s", "missing", true));
}

TEST_F(IniFileTest, WritesGoInPlaceOrAtTheEnd) {
  IniFile ini(tmp.write("w.ini", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n"));
  // "A"/"X" finds [a] x ignoring case and only replaces the value, keeping the stored names. A new
  // key goes at the end of its own section, before the blank line; a new section goes at the end
  // of the file. Integers and booleans are written as decimal text, so true is "1".
  ini.WriteString("A", "X", "10");
  ini.WriteString("a", "new", "n");
  ini.WriteString("c", "k", "v");
  ini.WriteInteger("b", "int", -12);
  ini.WriteBool("b", "flag", true);
  EXPECT_EQ(ini.Text(),
            "[a]\r\nx=10\r\ny=2\r\nnew=n\r\n\r\n[b]\r\nz=3\r\nint=-12\r\nflag=1\r\n\r\n[c]\r\nk=v\r\n\r\n");
}

struct ModifiedCase {
  const char* name;
  void (*action)(IniFile&);
  bool rewritten;
};

TEST_F(IniFileTest, UpdateFileWritesOnlyWhatReallyChanged) {
  // Values are compared exactly and names ignoring case, so only a different value or a new key
  // counts as a change. Deleting a key or erasing a section marks the store modified even when
  // there was nothing to remove.
  const ModifiedCase cases[] = {
      {"same text", [](IniFile& i) { i.WriteString("s", "k", "Value"); }, false},
      {"same text, other case of the names", [](IniFile& i) { i.WriteString("S", "K", "Value"); }, false},
      {"same integer", [](IniFile& i) { i.WriteInteger("s", "n", 5); }, false},
      {"same boolean", [](IniFile& i) { i.WriteBool("s", "b", true); }, false},
      {"nothing at all", [](IniFile&) {}, false},
      {"case of the value only", [](IniFile& i) { i.WriteString("s", "k", "value"); }, true},
      {"new key with empty value", [](IniFile& i) { i.WriteString("s", "new", ""); }, true},
      {"deleting a missing key", [](IniFile& i) { i.DeleteKey("s", "missing"); }, true},
      {"erasing a missing section", [](IniFile& i) { i.EraseSection("missing"); }, true},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.write("m.ini", ";comment\r\n[s]\r\nk=Value\r\nn=5\r\nb=1\r\n");
    Invecchia(path);
    IniFile ini(path);
    c.action(ini);
    EXPECT_EQ(ini.Modificato(), c.rewritten) << c.name;
    ini.UpdateFile();
    EXPECT_FALSE(ini.Modificato()) << c.name;
    EXPECT_EQ(Riscritto(path), c.rewritten) << c.name;
    if (c.rewritten) {
      // The rewritten file comes from the normalised text, so the leading comment is not kept.
      EXPECT_EQ(tmp.read("m.ini").find(";comment"), std::string::npos) << c.name;
    }
  }
}

TEST_F(IniFileTest, MissingFileIsNotCreatedWithoutWrites) {
  IniFile ini(tmp.str("absent.ini"));
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.UpdateFile();
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "absent.ini"));
}

TEST_F(IniFileTest, FileModes) {
  // A file the store creates gets mode 0600. An existing file keeps its own mode across a rewrite,
  // 0644 here.
  IniFile created(tmp.str("new.ini"));
  created.WriteString("s", "passwd", "secret");
  created.UpdateFile();
  struct stat st {};
  ASSERT_EQ(::stat(tmp.str("new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(tmp.read("new.ini"), "[s]\r\npasswd=secret\r\n\r\n");

  const std::string shared = tmp.write("shared.ini", "[s]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  IniFile old(shared);
  old.WriteString("s", "k", "2");
  old.UpdateFile();
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(IniFileTest, Windows1252FileReadsAsUtf8) {
  // The bytes are not valid UTF-8, so the text is read as Windows-1252 and returned as UTF-8, as
  // the expected string shows; valid UTF-8 passes through unchanged.
  IniFile ini(tmp.write("cp.ini", "[s]\r\nk=caff\xe8 \x80\r\n"));
  EXPECT_EQ(ini.ReadString("s", "k", ""), "caffè €");
  IniFile utf8(tmp.write("u.ini", "[s]\r\nk=caffè\r\n"));
  EXPECT_EQ(utf8.ReadString("s", "k", ""), "caffè");
}

// Editors on Windows start UTF-8 files with a byte-order mark; it must not
// hide the first section, and a store never writes one back.
TEST_F(IniFileTest, ByteOrderMarkIsSkippedAndNeverWritten) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string file;
    const char* section;
    const char* expected;
  } cases[] = {
      {"parameters first", bom + "[parameters]\r\nurl=http://portale/\r\n", "parameters", "http://portale/"},
      {"programma first, LF ends", bom + "[programma]\nversione=1.3.0.1000\n", "programma", "1.3.0.1000"},
      {"non-ASCII value", bom + "[s]\r\nk=caffè\r\n", "s", "caffè"},
  };
  for (const auto& c : cases) {
    const std::string path = tmp.write("bom.ini", c.file);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSections().size(), 1u) << c.name;
    // Takes the section's first key name, or an empty name if the mark hid the section, in which
    // case the read yields "<missing>".
    const std::string key = ini.ReadSection(c.section).empty() ? "" : ini.ReadSection(c.section)[0];
    EXPECT_EQ(ini.ReadString(c.section, key, "<missing>"), c.expected) << c.name;
    ini.WriteString(c.section, "added", "1");
    ini.UpdateFile();
    const std::string written = tmp.read("bom.ini");
    // rfind at position 0 checks that the file now starts directly with the section header, so no
    // byte-order mark was written back.
    EXPECT_EQ(written.rfind(std::string("[") + c.section + "]\r\n", 0), 0u) << c.name << ": " << written;
  }
}

TEST_F(IniFileTest, FailedWriteRaisesAndKeepsModificato) {
  tmp.write("blocker", "a file where a folder should be");
  // The folder part of the path is a regular file, so the store loads empty but cannot be saved.
  IniFile ini(tmp.str("blocker/config.ini"));
  ini.WriteString("s", "k", "v");
  EXPECT_THROW(ini.UpdateFile(), Error);
  // The change stays pending after the throw, so a later UpdateFile can try again.
  EXPECT_TRUE(ini.Modificato());
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string original = "[s]\r\nk=old\r\n";
  const std::string path = tmp.write("config.ini", original);
  IniFile ini(path);
  ini.WriteString("s", "big", std::string(64 * 1024, 'x'));
  {
    // Writes past 1 KB fail with EFBIG, even for root.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    EXPECT_THROW(ini.UpdateFile(), Error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_TRUE(ini.Modificato());
  // The failed save left the original bytes exactly as they were.
  EXPECT_EQ(tmp.read("config.ini"), original);
  ini.UpdateFile();
  EXPECT_EQ(IniFile(path).ReadString("s", "big", "").size(), 64u * 1024);
}

TEST_F(IniFileTest, UnreadableFileRaises) {
  std::filesystem::create_directory(tmp.path() / "folder.ini");
  // A folder in place of the file raises at construction, unlike a missing file, which loads
  // empty.
  EXPECT_THROW(IniFile(tmp.str("folder.ini")), Error);
}

}  // namespace
}  // namespace tessar
