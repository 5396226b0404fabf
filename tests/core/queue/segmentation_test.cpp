#include "core/queue/segmentation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <regex>
#include <thread>

#include "core/queue/transactions_file.h"
#include "core/util/error.h"
#include "segmentation_support.h"
#include "support/conversion_examples.h"
#include "support/real_faults.h"

namespace tessar {
namespace {

using testing::DeniedReads;
using testing::ExpectedLines;
using testing::ExpectedSegments;
using testing::SegmentationFolders;
using testing::SmallTmpfs;

std::string Repeat(std::size_t n, char c) {
  return std::string(n, c);
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

TEST(QueueFileNameTest, FiveDigitsAtLeast) {
  EXPECT_EQ(QueueFileName("20251211140509357", 2, "TESSAR"), "20251211140509357!00002!TESSAR");
  EXPECT_EQ(QueueFileName("20251211140509357", 0, "TESSAR"), "20251211140509357!00000!TESSAR");
  EXPECT_EQ(QueueFileName("20251211140509357", 12, "TESSAR"), "20251211140509357!00012!TESSAR");
  EXPECT_EQ(QueueFileName("20251211140509357", 123456, "TESSAR"), "20251211140509357!123456!TESSAR");
  // The temporary name never matches the delivery's listing.
  EXPECT_FALSE(MatchesMask(QueueTempFileName("20251211140509357", 3), "*!*!*.*"));
}

using testing::Example1;

struct SegmentCase {
  const char* name;
  std::string input;
  int32_t kb;
  std::map<int, std::string> files;  // segment number -> content
};

const std::string kLine510(510, 'a');
const std::string kOverlong(1023, 'X');
const std::string kHuge(3 << 20, 'H');  // longer than the reader's buffer

const SegmentCase kSegmentCases[] = {
    {"ThreeLinesOf10",
     CrLf({"0123456789", "abcdefghij", "ABCDEFGHIJ"}),
     1,
     {{0, CrLf({"0123456789", "abcdefghij", "ABCDEFGHIJ"})}}},
    {"Exactly1024StaysInFirst",
     CrLf({kLine510, kLine510, kLine510}),
     1,
     {{0, CrLf({kLine510, kLine510})}, {1, CrLf({kLine510})}}},
    {"Line1022FillsASegment",
     CrLf({Repeat(1022, 'b'), "z"}),
     1,
     {{0, CrLf({Repeat(1022, 'b')})}, {1, "z\r\n"}}},
    {"OverlongLinesSitAlone",
     CrLf({kOverlong, "ab", Repeat(3000, 'Y'), "cd"}),
     1,
     {{0, ""}, {1, CrLf({kOverlong})}, {2, "ab\r\n"}, {3, CrLf({Repeat(3000, 'Y')})}, {4, "cd\r\n"}}},
    {"LineLongerThanReadBuffer",
     CrLf({"a", kHuge}) + "tail",
     1,
     {{0, "a\r\n"}, {1, CrLf({kHuge})}, {2, "tail\r\n"}}},
    {"LineLongerThanReadBufferAtEnd", kHuge, 2047, {{0, ""}, {1, CrLf({kHuge})}}},
    {"LimitAboveReadBuffer",
     CrLf({"a", Repeat(5 << 20, 'J'), "b"}),
     8000,
     {{0, CrLf({"a", Repeat(5 << 20, 'J'), "b"})}}},
    {"LfOnly", "ab\ncd\n", 1, {{0, "ab\r\ncd\r\n"}}},
    {"LastLineWithoutEnd", "ab\r\ncd", 1, {{0, "ab\r\ncd\r\n"}}},
    {"LoneCrDropped", "a\rb\r\nc\r", 1, {{0, "ab\r\nc\r\n"}}},
    {"CtrlZEndsInput",
     "ab\r\ncd\x1a"
     "ef\r\n",
     1,
     {{0, "ab\r\ncd\r\n"}}},
    {"CtrlZFirst",
     "\x1a"
     "ab\r\n",
     1,
     {}},
    {"EmptyLines", "\r\n\n", 1, {{0, "\r\n\r\n"}}},
    {"NulAndInvalidUtf8",
     std::string("a\0b\xff\xc3(\r\n\0\n", 10),
     1,
     {{0, std::string("a\0b\xff\xc3(\r\n\0\r\n", 11)}}},
};

class SegmentationTest : public testing::TempDirTest {
 protected:
  DefaultMessages messages;
  RunLog log{messages};
};

TEST_F(SegmentationTest, Boundaries) {
  for (const SegmentCase& c : kSegmentCases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SegmentationFolders f(dir.path(), c.kb);
    f.WriteInput(c.input);
    log.Clear();
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
    EXPECT_EQ(f.QueueFiles(), c.files);
    EXPECT_TRUE(f.OtherQueueNames().empty());
    // The plain reading of the same input agrees.
    const auto segments = ExpectedSegments(ExpectedLines(c.input), c.kb);
    std::map<int, std::string> expected;
    for (std::size_t i = 0; i < segments.size(); ++i) expected[static_cast<int>(i)] = segments[i];
    EXPECT_TRUE(f.QueueFiles() == expected);

    EXPECT_FALSE(f.InputInPlace());
    const auto backups = f.Names(f.settings.backupOrigFolder);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(\d{8}-\d{9}-timbrature\.txt)"))) << backups[0];
    EXPECT_TRUE(testing::ReadFile(f.settings.backupOrigFolder + backups[0]) == c.input);

    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\d\d/\d\d/\d{4};\d\d:\d\d:\d\d\.\d{3} : caricamento file in corso \.\.\.)")))
        << lines[0];
  }
}

// Random mixes of the bytes that matter, against the plain reading.
TEST_F(SegmentationTest, RandomInputsAgreeWithThePlainReading) {
  std::mt19937 random(20251211);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\n', '\0', '\xff', '\x1a'};
  for (int round = 0; round < 40; ++round) {
    std::string input;
    const std::size_t size = random() % 6000;
    for (std::size_t i = 0; i < size; ++i) {
      // Ctrl-Z rarely, so that most inputs run to their end.
      char c = alphabet[random() % sizeof alphabet];
      if (c == '\x1a' && random() % 50 != 0) c = 'c';
      input += c;
    }
    const int32_t kb = 1 + static_cast<int32_t>(random() % 3);
    testing::TempDir dir;
    SegmentationFolders f(dir.path(), kb);
    f.WriteInput(input);
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
    const auto segments =
        input.empty() ? std::vector<std::string>{} : ExpectedSegments(ExpectedLines(input), kb);
    std::map<int, std::string> expected;
    for (std::size_t i = 0; i < segments.size(); ++i) expected[static_cast<int>(i)] = segments[i];
    EXPECT_TRUE(f.QueueFiles() == expected) << "round " << round;
  }
}

TEST_F(SegmentationTest, MissingOrEmptyInputDoesNothing) {
  for (bool exists : {false, true}) {
    testing::TempDir dir;
    SegmentationFolders f(dir.path());
    if (exists) f.WriteInput("");
    log.Clear();
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
    EXPECT_TRUE(f.Names(f.settings.backupOrigFolder).empty());
    EXPECT_EQ(f.InputInPlace(), exists);
  }
}

TEST_F(SegmentationTest, ConversionWritesRecordsAndLogsRefusals) {
  SegmentationFolders f(tmp.path());
  f.WriteInput(
      "00012345 2403150730E12003\r\n"
      "00012345 2403150730X12003\r\n"
      "00012345 24031507\n"
      "00012345 2403151300M00007");
  const ConversionSettings conversion = Example1();
  SegmentInputFile(f.settings, &conversion, "TESSAR", log, messages);
  EXPECT_EQ(f.QueueFiles(),
            (std::map<int, std::string>{{0,
                                         "01 000000000012345 15/03/24 07:30 I 00003 12 P\r\n"
                                         "01 000000000012345 15/03/24 13:00 I 00007 00 M\r\n"}}));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].ends_with(" : conversione file in corso ...")) << lines[0];
  EXPECT_EQ(lines[1], ">00012345 2403150730X12003");
  EXPECT_EQ(lines[2], "carattere senso transazione (X) non ammesso.");
  EXPECT_EQ(lines[3], ">00012345 24031507");
  EXPECT_EQ(lines[4], "riga di transazione ha una lunghezza inferiore a quella richiesta (25).");
  EXPECT_FALSE(f.InputInPlace());
}

TEST_F(SegmentationTest, ConvertedRecordsFillSegmentsOf48Bytes) {
  SegmentationFolders f(tmp.path(), 1);
  std::string input;
  for (int i = 0; i < 22; ++i) input += "00012345 2403150730E12003\r\n";
  f.WriteInput(input);
  const ConversionSettings conversion = Example1();
  SegmentInputFile(f.settings, &conversion, "TESSAR", log, messages);
  const auto files = f.QueueFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.at(0).size(), 21u * 48);  // a 22nd record would make 1056 bytes
  EXPECT_EQ(files.at(1), "01 000000000012345 15/03/24 07:30 I 00003 12 P\r\n");
}

TEST_F(SegmentationTest, EveryLineRefusedLeavesNoQueueFileButMovesTheInput) {
  SegmentationFolders f(tmp.path());
  f.WriteInput("short\r\n00012345 2403150730X12003\r\n");
  const ConversionSettings conversion = Example1();
  SegmentInputFile(f.settings, &conversion, "TESSAR", log, messages);
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_FALSE(f.InputInPlace());
  EXPECT_EQ(f.Names(f.settings.backupOrigFolder).size(), 1u);
  EXPECT_EQ(log.Count(), 5u);
}

// Lines of 26 bytes (24 characters and CR LF), numbered.
std::string NumberedLines(int count) {
  std::string s;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%08d 2403150730E1200\r\n", i);
    s += line;
  }
  return s;
}

void ExpectFailureMessage(const std::function<void()>& run, const std::vector<std::string>& parts) {
  try {
    run();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    for (const std::string& part : parts) {
      EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << " lacks " << part;
    }
  }
}

TEST_F(SegmentationTest, QueueFolderThatCannotBeWritten) {
  SegmentationFolders f(tmp.path());
  const std::string input = NumberedLines(100);
  f.WriteInput(input);
  testing::WriteFile(tmp.path() / "plainfile", "x");
  f.settings.queueFolder = tmp.str("plainfile") + "/";
  ExpectFailureMessage(
      [&] { SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages); },
      {f.settings.queueFolder + QueueFileName(testing::kRunTimestamp, 0, "TESSAR"), "Not a directory"});
  EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
  EXPECT_TRUE(f.Names(f.settings.backupOrigFolder).empty());
}

// Writes of one run: every write(2) of a queue file goes through the hook.
int CountWrites(const RunSettings& settings, RunLog& log, Messages& messages) {
  std::atomic<int> calls = 0;
  SegmentationHooks hooks;
  hooks.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    ++calls;
    return ::write(fd, data, size);
  };
  SegmentInputFile(settings, nullptr, "TESSAR", log, messages, hooks);
  return calls;
}

TEST_F(SegmentationTest, WriteFailureKeepsCompleteFilesAndTheInput) {
  // Small segments written from the queue file's buffer; large ones straight
  // from the reader's.
  const std::pair<int32_t, std::string> configurations[] = {
      {1, NumberedLines(200) + "a line without end"},
      {64, NumberedLines(9000)},
  };
  for (const auto& [kb, input] : configurations) {
    testing::TempDir dir;
    const auto segments = ExpectedSegments(ExpectedLines(input), kb);
    ASSERT_GE(segments.size(), 4u);
    int writes;
    {
      SegmentationFolders counting(dir.path() / "counting", kb);
      counting.WriteInput(input);
      writes = CountWrites(counting.settings, log, messages);
      ASSERT_GE(writes, static_cast<int>(segments.size()));
    }
    SegmentationFolders f(dir.path(), kb);
    f.WriteInput(input);
    for (int failAt = 1; failAt <= writes; ++failAt) {
      for (int err : {ENOSPC, EIO}) {
        SCOPED_TRACE(std::to_string(kb) + " KB, failing write " + std::to_string(failAt));
        std::atomic<int> calls = 0;
        std::string failedFile;  // the temporary name of the file whose write failed
        SegmentationHooks hooks;
        hooks.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
          if (++calls == failAt) {
            failedFile = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename();
            errno = err;
            return -1;
          }
          return ::write(fd, data, size);
        };
        std::string message;
        try {
          SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages, hooks);
          ADD_FAILURE() << "no error";
        } catch (const Error& e) {
          message = e.what();
        }
        // The file being written when the write failed is named, and gone;
        // so are the files of this run written before it, which the next
        // run makes again from the same lines.
        const std::smatch number = [&] {
          std::smatch m;
          EXPECT_TRUE(std::regex_match(failedFile, m, std::regex(R"(\.seg-\d{17}-(\d{5})\.tmp)")))
              << failedFile;
          return m;
        }();
        const auto failed = static_cast<int32_t>(std::stoi(number.size() > 1 ? number[1].str() : "0"));
        EXPECT_NE(
            message.find(f.settings.queueFolder + QueueFileName(testing::kRunTimestamp, failed, "TESSAR")),
            std::string::npos)
            << message;
        EXPECT_NE(message.find(std::strerror(err)), std::string::npos) << message;
        testing::ExpectQueueConsistent(f, segments, false);
        EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
        EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
        std::filesystem::remove_all(f.settings.queueFolder);
        std::filesystem::create_directories(f.settings.queueFolder);
      }
    }
  }
}

// A short write followed by a full disk, as write(2) reports it.
TEST_F(SegmentationTest, ShortWriteThenFullDisk) {
  SegmentationFolders f(tmp.path(), 1);
  f.WriteInput(NumberedLines(100));
  SegmentationHooks hooks;
  hooks.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
    return size > 10 ? ::write(fd, data, 10) : (errno = ENOSPC, -1);
  };
  EXPECT_THROW(SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages, hooks), Error);
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_TRUE(f.InputInPlace());
}

// A real file system filling up while a queue file is written.
TEST_F(SegmentationTest, DiskFullOnARealFileSystem) {
  SegmentationFolders f(tmp.path(), 16);
  SmallTmpfs full(tmp.str("small"));
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  f.settings.queueFolder = tmp.str("small/queue", true);
  std::filesystem::create_directories(f.settings.queueFolder);
  const std::string input = NumberedLines(12000);  // 312000 bytes
  f.WriteInput(input);
  ExpectFailureMessage([&] { SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages); },
                       {"No space left on device"});
  // The files written before the disk filled up are taken back with the
  // rest: the next run cuts the same lines again.
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
  EXPECT_TRUE(f.Names(f.settings.backupOrigFolder).empty());
}

TEST_F(SegmentationTest, UnreadableTransactionsFile) {
  SegmentationFolders f(tmp.path());
  const std::string input = NumberedLines(100);
  f.WriteInput(input);
  {
    DeniedReads denied(f.InputPath());
    if (!denied.Active()) GTEST_SKIP() << "fanotify permission events not available";
    ExpectFailureMessage([&] { SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages); },
                         {"\"" + f.InputPath() + "\"", "Operation not permitted"});
  }
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
}

TEST_F(SegmentationTest, TransactionsFileThatCannotBeOpenedIsAnErrorNotAMissingFile) {
  SegmentationFolders f(tmp.path());
  const std::string input = NumberedLines(10);
  f.WriteInput(input);
  {
    DeniedReads denied(f.InputPath(), FAN_OPEN_PERM);
    if (!denied.Active()) GTEST_SKIP() << "fanotify permission events not available";
    ExpectFailureMessage([&] { SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages); },
                         {"\"" + f.InputPath() + "\""});
  }
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
}

TEST_F(SegmentationTest, FailedMoveRaisesMsg12AfterAllQueueFiles) {
  SegmentationFolders f(tmp.path(), 1);
  const std::string input = NumberedLines(100);
  f.WriteInput(input);
  f.settings.backupOrigFolder = tmp.str("missing-folder", true);
  try {
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "non riuscito spostamento file \"" + f.InputPath() +
            "\". verificare che non sia aperto da un'altra applicazione e che l'utente corrente abbia i "
            "diritti di scrittura sul file.");
  }
  // The queue files are taken back: the next run cuts the same lines again.
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
  EXPECT_TRUE(f.WorkingFiles().empty());
}

TEST_F(SegmentationTest, MoveAcrossFileSystemsNeverReplaces) {
  SmallTmpfs other(tmp.str("other"));
  if (!other.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  SegmentationFolders f(tmp.path(), 1);
  f.settings.backupOrigFolder = tmp.str("other", true);
  const std::string input = NumberedLines(10);
  f.WriteInput(input);
  SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
  EXPECT_FALSE(f.InputInPlace());
  const auto names = f.Names(f.settings.backupOrigFolder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(testing::ReadFile(f.settings.backupOrigFolder + names[0]), input);
}

// The file after an overlong line is the place of the next line, however
// long: no empty file between two overlong lines.
TEST_F(SegmentationTest, OverlongLinesInARowLeaveNoEmptyFileBetween) {
  const std::string a(1100, 'a'), b(1100, 'b'), c(3000, 'c');
  const std::map<int, std::string> expected = {
      {0, ""}, {1, CrLf({a})}, {2, CrLf({b})}, {3, CrLf({c})}, {4, "d\r\n"}};
  for (const char* lineEnd : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    testing::TempDir dir;
    SegmentationFolders f(dir.path(), 1);
    f.WriteInput(a + lineEnd + b + lineEnd + c + lineEnd + "d" + lineEnd);
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
    EXPECT_EQ(f.QueueFiles(), expected);
  }
}

// The same lines written with other line ends: LF only, LF and CR LF by
// turns, CRs inside the lines (dropped), junk after a Ctrl-Z.
std::string WithLineEnds(const std::vector<std::string>& lines, const std::string& form) {
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (form == "CrLf") {
      s += lines[i] + "\r\n";
    } else if (form == "Lf") {
      s += lines[i] + "\n";
    } else if (form == "Mixed") {
      s += lines[i] + (i % 3 == 1 ? "\r\n" : "\n");
    } else if (form == "LoneCrs") {
      std::string line = lines[i];
      line.insert(line.size() * (i % 4) / 4, "\r");
      s += line + (i % 2 == 0 ? "\n" : "\r\r\n");
    } else if (form == "CtrlZThenJunk") {
      s += lines[i] + "\n";
      if (i + 1 == lines.size())
        s += "\x1a"
             "junk\r\nmore junk\n";
    }
  }
  return s;
}

// Lines of the given lengths, numbered so that a misplaced line shows.
std::vector<std::string> LinesOf(const std::vector<std::size_t>& lengths, std::size_t times) {
  std::vector<std::string> lines;
  for (std::size_t t = 0; t < times; ++t) {
    for (std::size_t length : lengths) {
      std::string line = std::to_string(lines.size()) + " ";
      line.resize(std::max(length, line.size()), static_cast<char>('a' + lines.size() % 26));
      line.resize(length);
      lines.push_back(line);
    }
  }
  return lines;
}

struct LineEndCase {
  const char* name;
  std::vector<std::string> lines;
  int32_t kb;
};

// Varied lengths, so that runs end anywhere in the 16-byte steps of the copy.
std::vector<std::string> VariedLines(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::size_t> lengths;
  for (std::size_t total = 0; total < bytes; total += lengths.back() + 2) lengths.push_back(random() % 120);
  return LinesOf(lengths, 1);
}

const LineEndCase kLineEndCases[] = {
    {"ShortLines", LinesOf({24}, 3000), 1},
    {"LinesExactlyAtTheLimit", LinesOf({1022, 24, 1022, 1022, 0, 1022}, 3), 1},
    {"LinesOneByteOverTheLimit", LinesOf({1023, 24, 1023, 1021, 1023}, 3), 1},
    {"OverlongLinesInARow", LinesOf({1100, 1100, 3000, 24, 1023, 1023}, 2), 1},
    {"EmptyLineAfterAnOddFill", LinesOf({1021, 0, 0, 5}, 4), 1},
    {"EmptyLines", LinesOf({0}, 2000), 1},
    {"RunsCrossTheReadBuffer", VariedLines(700 << 10, 5), 64},
    {"LimitAboveTheReadBuffer", VariedLines(1300 << 10, 6), 1024},
    {"LineLongerThanTheReadBuffer", LinesOf({24, 300 << 10, 24, 24}, 3), 1},
    {"LineLongerThanTheReadBufferWithinTheLimit", LinesOf({24, 300 << 10, 24, 24}, 3), 512},
};

// The queue files do not depend on how the lines end: LF, CR LF, both, CRs
// inside the lines or a Ctrl-Z give byte for byte the same files, those of
// the plain reading, wherever the size limit cuts.
TEST_F(SegmentationTest, LineEndsGiveIdenticalQueueFiles) {
  for (const LineEndCase& c : kLineEndCases) {
    const auto segments = ExpectedSegments(c.lines, c.kb);
    std::map<int, std::string> expected;
    for (std::size_t i = 0; i < segments.size(); ++i) expected[static_cast<int>(i)] = segments[i];
    for (const char* form : {"CrLf", "Lf", "Mixed", "LoneCrs", "CtrlZThenJunk"}) {
      SCOPED_TRACE(std::string(c.name) + " with " + form);
      testing::MemoryTempDir dir;
      SegmentationFolders f(dir.path(), c.kb);
      f.WriteInput(WithLineEnds(c.lines, form));
      SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
      const auto files = f.QueueFiles();
      EXPECT_EQ(files.size(), expected.size());
      EXPECT_TRUE(files == expected);
      EXPECT_TRUE(f.OtherQueueNames().empty());
      EXPECT_FALSE(f.InputInPlace());
    }
  }
}

// With conversion as well; refused lines are logged alike.
TEST_F(SegmentationTest, LineEndsGiveIdenticalConvertedQueueFiles) {
  ConversionSettings conversion = Example1();
  conversion.TerminalLength = 2;
  conversion.RequiredLength = 24;
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%08d 2403150730%c1200", i, i % 7 == 3 ? 'X' : "EUM"[i % 3]);
    lines.push_back(line);
  }
  std::map<int, std::string> crLfFiles;
  std::vector<std::string> crLfLog;
  for (const char* form : {"CrLf", "Lf", "Mixed", "LoneCrs"}) {
    SCOPED_TRACE(form);
    testing::MemoryTempDir dir;
    SegmentationFolders f(dir.path(), 1);
    f.WriteInput(WithLineEnds(lines, form));
    log.Clear();
    SegmentInputFile(f.settings, &conversion, "TESSAR", log, messages);
    const auto files = f.QueueFiles();
    auto logged = log.Lines();
    ASSERT_FALSE(logged.empty());
    logged.erase(logged.begin());  // the time stamp
    if (crLfFiles.empty()) {
      ASSERT_EQ(files.size(), 9u);  // 171 records of 48 bytes, 21 a file
      crLfFiles = files;
      crLfLog = logged;
      continue;
    }
    EXPECT_TRUE(files == crLfFiles);
    EXPECT_EQ(logged, crLfLog);
  }
}

// Lines a collector writes through a descriptor it opened before the cut
// began, while the queue files are written: they are queued too, after the
// others, and none is left only in backup-orig.
TEST_F(SegmentationTest, LinesWrittenThroughAnOpenDescriptorDuringTheCutAreQueued) {
  SegmentationFolders f(tmp.path(), 1);
  const std::string input = NumberedLines(100);
  f.WriteInput(input);
  const int collector = ::open(f.InputPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(collector, 0);
  std::string added;  // written on the thread that writes the queue files
  SegmentationHooks hooks;
  hooks.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    if (added.size() < 20 * 26) {
      char line[48];
      std::snprintf(line, sizeof line, "%08zu 2403150730E1200\r\n", 100 + added.size() / 26);
      if (::write(collector, line, 26) == 26) added += line;
    }
    return ::write(fd, data, size);
  };
  SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages, hooks);
  ::close(collector);
  ASSERT_EQ(added.size(), 20u * 26);

  std::string queued;
  for (const auto& [n, content] : f.QueueFiles()) queued += content;
  EXPECT_TRUE(queued == input + added) << queued.size() << " bytes queued of " << input.size() + added.size();
  EXPECT_TRUE(f.Names(f.settings.inputFolder).empty());
  const auto backups = f.Names(f.settings.backupOrigFolder);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(testing::ReadFile(f.settings.backupOrigFolder + backups[0]) == input + added);
}

// A collector that keeps the file open and writes under the file's lock:
// the cut waits for the lock before its last look, so a line written while
// the collector held it is queued, however late it comes.
TEST_F(SegmentationTest, LineWrittenUnderTheFileLockBeforeTheMoveIsQueued) {
  SegmentationFolders f(tmp.path(), 1);
  const std::string input = NumberedLines(100);
  f.WriteInput(input);
  const int collector = ::open(f.InputPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(collector, 0);
  ASSERT_EQ(::flock(collector, LOCK_EX), 0);
  std::thread cut([&] { SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages); });
  // Every line there so far queued: the cut is at its last look.
  while (f.QueueFiles().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string late = "00000100 2403150730E1200\r\n";
  EXPECT_EQ(::write(collector, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  ::flock(collector, LOCK_UN);
  cut.join();
  ::close(collector);

  std::string queued;
  for (const auto& [n, content] : f.QueueFiles()) queued += content;
  EXPECT_TRUE(queued == input + late) << queued.size() << " bytes queued";
  EXPECT_TRUE(f.Names(f.settings.inputFolder).empty());
}

// Two cuts stamped with the same millisecond (or a clock set back between
// them): the later one's files are named after every file already queued,
// and none replaces another.
TEST_F(SegmentationTest, LaterCutSortsAfterEveryQueuedFileWhateverItsClock) {
  const struct {
    const char* name;
    const char* queued;    // a file already in the queue
    const char* expected;  // the name the new cut's file gets
  } cases[] = {
      {"same millisecond", "20251211140509357!00000!TESSAR", "20251211140509358!00000!TESSAR"},
      {"clock set back an hour", "20251211150509357!00003!TESSAR", "20251211150509358!00000!TESSAR"},
      {"end of a year", "20251231235959999!00000!TESSAR", "20260101000000000!00000!TESSAR"},
      {"queued earlier", "20251211140509356!00000!TESSAR", "20251211140509357!00000!TESSAR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SegmentationFolders f(dir.path(), 1);
    testing::WriteFile(f.settings.queueFolder + c.queued, "older\r\n");
    f.WriteInput("newer\r\n");
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
    EXPECT_EQ(f.Names(f.settings.queueFolder), (std::vector<std::string>{c.queued, c.expected}));
    EXPECT_EQ(testing::ReadFile(f.settings.queueFolder + c.queued), "older\r\n");
    EXPECT_EQ(testing::ReadFile(f.settings.queueFolder + c.expected), "newer\r\n");
  }
}

// A file that takes a queue name while the cut runs is never replaced: the
// cut fails, takes its own files back and leaves the transactions file.
TEST_F(SegmentationTest, QueueFileNeverReplacesAFileOfItsName) {
  SegmentationFolders f(tmp.path(), 1);
  const std::string input = NumberedLines(100);
  f.WriteInput(input);
  const std::string planted = f.settings.queueFolder + QueueFileName(testing::kRunTimestamp, 1, "TESSAR");
  SegmentationHooks hooks;
  hooks.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
    if (!std::filesystem::exists(planted)) testing::WriteFile(planted, "planted\r\n");
    return ::write(fd, data, size);
  };
  ExpectFailureMessage([&] { SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages, hooks); },
                       {planted, "File exists"});
  EXPECT_EQ(f.Names(f.settings.queueFolder),
            std::vector<std::string>{QueueFileName(testing::kRunTimestamp, 1, "TESSAR")});
  EXPECT_EQ(testing::ReadFile(planted), "planted\r\n");
  EXPECT_EQ(testing::ReadFile(f.InputPath()), input);
  EXPECT_TRUE(f.WorkingFiles().empty());
  EXPECT_TRUE(f.Names(f.settings.backupOrigFolder).empty());
}

// A run stopped while the collector had already begun a new transactions
// file: the file being cut waits under its working name, and the next run
// queues it first, with the time stamp it was cut with, then the new one;
// each line once, in the order written.
TEST_F(SegmentationTest, WorkingFileLeftByAStoppedRunIsQueuedFirst) {
  SegmentationFolders f(tmp.path(), 1);
  const std::string older = NumberedLines(100);
  f.WriteInput(older);
  StopToken stop;
  SegmentationHooks hooks;
  hooks.stop = &stop;
  hooks.progress = [&](const RunProgress& p) {
    if (p.done == 0 || stop.StopRequested()) return;
    testing::WriteFile(f.InputPath(), "newer\r\n");
    stop.RequestStop();
  };
  EXPECT_THROW(SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages, hooks), RunStopped);
  EXPECT_TRUE(f.Names(f.settings.queueFolder).empty());
  EXPECT_EQ(testing::ReadFile(f.InputPath()), "newer\r\n");
  const auto working = f.WorkingFiles();
  ASSERT_EQ(working.size(), 1u);
  EXPECT_EQ(testing::ReadFile(working[0]), older);

  f.settings.runTimestamp = "20251211150000000";
  SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);
  const auto names = f.Names(f.settings.queueFolder);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], QueueFileName(testing::kRunTimestamp, 0, "TESSAR"));
  EXPECT_EQ(names[3], QueueFileName("20251211150000000", 0, "TESSAR"));
  std::string queued;
  for (const std::string& name : names) queued += testing::ReadFile(f.settings.queueFolder + name);
  EXPECT_EQ(queued, older + "newer\r\n");
  EXPECT_TRUE(f.Names(f.settings.inputFolder).empty());
  EXPECT_EQ(f.Names(f.settings.backupOrigFolder).size(), 2u);
}

// A file under a working name is recut with its timestamp, taking the files
// queued under it away, only when the cut record names it. Here it does not:
// another account put it there under the timestamp of files still queued.
// Those stay; it is cut as new input, after them; a record whose working
// file is gone goes too.
TEST_F(SegmentationTest, WorkingNameWithoutItsCutRecordTakesNoQueuedFileAway) {
  const std::string queued0 = QueueFileName(testing::kRunTimestamp, 0, "TESSAR");
  const std::string queued1 = QueueFileName(testing::kRunTimestamp, 1, "TESSAR");
  const struct {
    const char* name;
    // Writes what stands in the save folder for the planted file's timestamp.
    std::function<void(const SegmentationFolders&, const std::string& planted)> record;
  } cases[] = {
      {"no record", [](const SegmentationFolders&, const std::string&) {}},
      {"a record of another file",
       [this](const SegmentationFolders& f, const std::string&) {
         const std::string other = f.settings.inputFolder + "other";
         testing::WriteFile(other, "other\r\n");
         const auto entry = InspectTransactionsFile(other, messages);
         ASSERT_TRUE(entry);
         WriteCutRecord(f.settings, testing::kRunTimestamp, other, *entry, other, messages);
         std::filesystem::remove(other);
       }},
      {"a record cut short",
       [](const SegmentationFolders& f, const std::string&) {
         testing::WriteFile(CutRecordPath(f.settings, testing::kRunTimestamp), "2049 1");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SegmentationFolders f(dir.path(), 1);
    testing::WriteFile(f.settings.queueFolder + queued0, "queued 0\r\n");
    testing::WriteFile(f.settings.queueFolder + queued1, "queued 1\r\n");
    const std::string planted =
        f.settings.inputFolder + WorkingInputName(f.settings.inputFileName, testing::kRunTimestamp);
    testing::WriteFile(planted, "planted\r\n");
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    c.record(f, planted);
    testing::WriteFile(CutRecordPath(f.settings, "20251211130000000"), "1 2 0 0\n");  // its file gone
    f.WriteInput("newer\r\n");
    f.settings.runTimestamp = "20251211150000000";
    SegmentInputFile(f.settings, nullptr, "TESSAR", log, messages);

    const std::string plantedCut = QueueFileName("20251211150000000", 0, "TESSAR");
    const std::string newerCut = QueueFileName("20251211150000001", 0, "TESSAR");
    EXPECT_EQ(f.Names(f.settings.queueFolder),
              (std::vector<std::string>{queued0, queued1, plantedCut, newerCut}));
    EXPECT_EQ(testing::ReadFile(f.settings.queueFolder + queued0), "queued 0\r\n");
    EXPECT_EQ(testing::ReadFile(f.settings.queueFolder + queued1), "queued 1\r\n");
    EXPECT_EQ(testing::ReadFile(f.settings.queueFolder + plantedCut), "planted\r\n");
    EXPECT_EQ(testing::ReadFile(f.settings.queueFolder + newerCut), "newer\r\n");
    EXPECT_TRUE(f.Names(f.settings.inputFolder).empty());
    EXPECT_EQ(f.Names(f.settings.backupOrigFolder).size(), 2u);
    EXPECT_EQ(f.Names(f.settings.saveFolder), (std::vector<std::string>{"backup-orig", "queue"}))
        << "a cut record left";
  }
}

}  // namespace
}  // namespace tessar
