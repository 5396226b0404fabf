#include "core/util/line_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/util/error.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

using Lines = std::vector<std::string>;

Lines ReadAll(const std::string& path, std::size_t bufferSize) {
  LineReader reader(path, bufferSize);
  Lines lines;
  std::string_view line;
  while (reader.NextLine(line)) lines.emplace_back(line);
  return lines;
}

struct LineCase {
  const char* name;
  std::string input;
  Lines expected;
};

const LineCase kLineCases[] = {
    {"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"LfOnly", "ab\ncd\n", {"ab", "cd"}},
    {"LastLineWithoutEnd", "ab\r\ncd", {"ab", "cd"}},
    {"Empty", "", {}},
    {"EmptyLines", "\r\n\n\r\n", {"", "", ""}},
    {"LoneCrDropped", "a\rb\r\n", {"ab"}},
    {"CrBeforeCrLf", "a\r\r\nb\n", {"a", "b"}},
    {"TrailingCrAtEnd", "ab\r", {"ab"}},
    {"CrAfterLastLineEnd", "ab\n\r", {"ab", ""}},
    {"CtrlZEndsInput",
     "ab\r\n\x1a"
     "cd\r\n",
     {"ab"}},
    {"CtrlZInsideLine",
     "ab\x1a"
     "cd\r\n",
     {"ab"}},
    {"CtrlZFirst",
     "\x1a"
     "ab\r\n",
     {}},
    {"CrThenCtrlZ", "ab\r\x1a\n", {"ab"}},
    {"NulAndInvalidUtf8",
     std::string("a\0b\xff\xfe\xc3\r\n\0\n", 10),
     {std::string("a\0b\xff\xfe\xc3", 6), std::string(1, '\0')}},
    {"Latin1Byte", "caff\xe8\r\n", {"caff\xe8"}},
};

class LineReaderTest : public testing::TempDirTest {};

// Reads the whole input as runs of at most random() % maxRoom bytes, each
// followed by a single line when the run stopped short, into got; checks
// that no run writes past its room, that every run ends with CR LF, and
// that "full" is claimed only when the next line cannot fit.
void ReadByRuns(LineReader& reader, std::mt19937& random, std::size_t maxRoom, std::string& got) {
  constexpr std::size_t kGuard = 64;
  for (;;) {
    const std::size_t maxBytes = random() % maxRoom;
    bool full = false;
    std::string run(maxBytes + kGuard, '#');
    const std::size_t length = reader.ReadCrLfRunInto(run.data(), maxBytes, full);
    ASSERT_LE(length, maxBytes);
    ASSERT_EQ(run.substr(maxBytes), std::string(kGuard, '#'));
    run.resize(length);
    if (!run.empty()) {
      ASSERT_TRUE(run.size() >= 2 && run.substr(run.size() - 2) == "\r\n");
    }
    got += run;
    if (!run.empty() && !full) continue;
    std::string_view line;
    if (!reader.NextLine(line)) break;
    if (full) {
      ASSERT_GT(line.size() + 2, maxBytes - run.size());
    }
    got += std::string(line) + "\r\n";
  }
}

// Every buffer size gives the same lines: a CR LF, a lone CR or a Ctrl-Z split
// across two reads is handled as when read at once.
TEST_F(LineReaderTest, LinesDoNotDependOnBufferSize) {
  for (const LineCase& c : kLineCases) {
    const std::string path = tmp.write(std::string(c.name) + ".txt", c.input);
    for (std::size_t bufferSize : {1, 2, 3, 4, 7, 64, 1 << 20}) {
      EXPECT_EQ(ReadAll(path, bufferSize), c.expected) << c.name << " with buffer " << bufferSize;
    }
  }
}

TEST_F(LineReaderTest, CrAsLastByteOfABufferBeforeLf) {
  // 7 content bytes then CR LF: with a buffer of 8 the CR ends the first read.
  const std::string path = tmp.write("t.txt", "1234567\r\nabc\r\n");
  EXPECT_EQ(ReadAll(path, 8), (Lines{"1234567", "abc"}));
  // A lone CR ending a read is dropped, the line goes on.
  const std::string lone = tmp.write("u.txt", "1234567\rX\r\n");
  EXPECT_EQ(ReadAll(lone, 8), (Lines{"1234567X"}));
}

TEST_F(LineReaderTest, LineLongerThanTheBufferComesInPieces) {
  const std::string longLine(25, 'x');
  const std::string path = tmp.write("t.txt", longLine + "\r\nab\r\n" + std::string(20, 'y'));
  LineReader reader(path, 10);
  std::vector<std::pair<std::string, bool>> pieces;
  std::string_view piece;
  bool complete;
  while (reader.Next(piece, complete)) pieces.emplace_back(std::string(piece), complete);
  const std::vector<std::pair<std::string, bool>> expected = {
      {std::string(10, 'x'), false},
      {std::string(10, 'x'), false},
      {std::string(5, 'x'), true},
      {"ab", true},
      {std::string(10, 'y'), false},
      {std::string(10, 'y'), false},
      {"", true},
  };
  EXPECT_EQ(pieces, expected);
}

// Runs of lines taken as they stand, mixed with single lines, give the same
// text as the lines one by one each followed by CR LF; a run never exceeds
// its limit and always ends with a line end. A run read into the caller's
// memory says "full" only when the line after it cannot fit in what is left.
TEST_F(LineReaderTest, CrLfRunsMatchTheLines) {
  std::mt19937 random(42);
  const char* pieces[] = {"ab", "\r\n", "\r\n", "\r\n", "\n", "\r", "x", "\r\r\n"};
  const std::string longPiece(70, 'z');
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) {
      const std::size_t k = random() % 9;
      input += k == 8 ? longPiece : std::string(pieces[k]);
    }
    if (round % 4 == 3 && !input.empty()) input.insert(random() % input.size(), "\x1a");
    const std::string path = tmp.write("r.txt", input);
    std::string expected;
    for (const std::string& line : ReadAll(path, 1 << 20)) expected += line + "\r\n";

    const std::size_t bufferSize = 1 + random() % 200;
    LineReader reader(path, bufferSize);
    std::string got;
    ReadByRuns(reader, random, 150, got);
    ASSERT_EQ(got, expected) << "round " << round << " buffer " << bufferSize;
  }
}

struct RunCase {
  const char* name;
  std::string input;
  std::size_t bufferSize;
  std::size_t maxBytes;
  std::string run;  // the first run
  bool full;
};

std::string Repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

const std::string kLine24 = "00012345 2403150730E1200";

const RunCase kRunCases[] = {
    {"LfLines", "ab\ncd\n", 64, 100, "ab\r\ncd\r\n", false},
    {"MixedLineEnds", "ab\r\ncd\nef\r\n\n", 64, 100, "ab\r\ncd\r\nef\r\n\r\n", false},
    {"LoneCrsDropped", "a\rb\nc\r\r\n\rd\n", 64, 100, "ab\r\nc\r\nd\r\n", false},
    {"LfLineExactlyFillsTheRoom", "1234\nxy\n", 64, 6, "1234\r\n", true},
    {"CrLfLineExactlyFillsTheRoom", "1234\r\nxy\r\n", 64, 6, "1234\r\n", true},
    {"LfLineOneByteOverTheRoom", "12345\nxy\n", 64, 6, "", true},
    {"LoneCrDoesNotCountInTheRoom", "12\r34\nxy\n", 64, 6, "1234\r\n", true},
    {"CtrlZInsideTheRun",
     "ab\ncd\x1a"
     "ef\n",
     64, 100, "ab\r\n", false},
    // Long enough for the vector copy, which works 16 bytes at a time: lines
    // of 25 bytes end anywhere in them.
    {"ManyLfLines", Repeated(kLine24 + "\n", 40), 4096, 2000, Repeated(kLine24 + "\r\n", 40), false},
    {"ManyLfLinesUpToTheRoom", Repeated(kLine24 + "\n", 40), 4096, 26 * 20 + 25,
     Repeated(kLine24 + "\r\n", 20), true},
    {"LfLinesAcrossTheBuffer", Repeated(kLine24 + "\n", 40), 100, 2000, Repeated(kLine24 + "\r\n", 4), false},
    // 15 bytes and CR LF: the CR falls on the last byte of 16 at times.
    {"CrLfAcrossSixteenBytes", Repeated("abcdefghijklmno\r\n", 30), 4096, 2000,
     Repeated("abcdefghijklmno\r\n", 30), false},
    {"LoneCrAcrossSixteenBytes", Repeated("abcdefghijklmno\rp\n", 30), 4096, 2000,
     Repeated("abcdefghijklmnop\r\n", 30), false},
    {"LfAfterLfLines", Repeated(kLine24 + "\n", 3) + "\n" + Repeated("a\nb\r\n", 20), 4096, 2000,
     Repeated(kLine24 + "\r\n", 3) + "\r\n" + Repeated("a\r\nb\r\n", 20), false},
};

// The first run of lines as a queue file holds them, for lines ending in LF,
// in CR LF or in both, with CRs elsewhere and a Ctrl-Z among them.
TEST_F(LineReaderTest, RunsWriteEveryLineWithCrLf) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.write("r.txt", c.input);
    LineReader reader(path, c.bufferSize);
    std::string run(c.maxBytes, '#');
    bool full = false;
    run.resize(reader.ReadCrLfRunInto(run.data(), c.maxBytes, full));
    EXPECT_EQ(run, c.run);
    EXPECT_EQ(full, c.full);
  }
}

// Random lines ending in LF, CR LF or with CRs inside, long enough for the
// vector copy, read as runs into rooms of every size up to a few thousand
// bytes: the runs together are the lines, each followed by CR LF; nothing is
// written past a run's room; "full" only when the next line cannot fit.
TEST_F(LineReaderTest, RunsOfMixedLinesMatchTheLines) {
  std::mt19937 random(20251213);
  for (int round = 0; round < 200; ++round) {
    std::string input;
    const int lines = static_cast<int>(random() % 400);
    for (int i = 0; i < lines; ++i) {
      std::string line(random() % 8 == 0 ? random() % 300 : random() % 40, 'a');
      for (char& ch : line) ch = static_cast<char>('a' + random() % 26);
      if (!line.empty() && random() % 10 == 0) line[random() % line.size()] = '\r';
      const unsigned end = random() % 8;
      input += line + (end < 4 ? "\n" : end < 7 ? "\r\n" : "\r\r\n");
    }
    if (round % 5 == 4 && !input.empty()) input.insert(random() % input.size(), "\x1a");
    if (round % 3 == 2) input += "tail";
    const std::string path = tmp.write("m.txt", input);
    std::string expected;
    for (const std::string& line : ReadAll(path, 1 << 20)) expected += line + "\r\n";

    const std::size_t bufferSizes[] = {17, 64, 1000, 4096, 1 << 16};
    const std::size_t bufferSize = bufferSizes[random() % 5];
    LineReader reader(path, bufferSize);
    std::string got;
    ReadByRuns(reader, random, 3000, got);
    ASSERT_EQ(got, expected) << "round " << round << " buffer " << bufferSize;
  }
}

TEST_F(LineReaderTest, FailuresNameTheFile) {
  const std::string missing = tmp.str("missing.txt");
  try {
    LineReader reader(missing);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + missing + "\""), std::string::npos) << e.what();
  }
  // A folder opens but cannot be read.
  LineReader reader(tmp.str());
  std::string_view line;
  try {
    reader.NextLine(line);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
}

// Bytes added to the file after its end was reached are read once the
// reader resumes; after a Ctrl-Z nothing is, whatever follows it.
TEST_F(LineReaderTest, ResumesAfterTheEndUnlessACtrlZEndedTheInput) {
  for (const std::size_t bufferSize : {std::size_t{4}, LineReader::DefaultBufferSize}) {
    SCOPED_TRACE(bufferSize);
    const std::string path = tmp.write("grows.txt", "ab\r\n");
    LineReader reader(path, bufferSize);
    std::string_view line;
    ASSERT_TRUE(reader.NextLine(line));
    EXPECT_EQ(line, "ab");
    EXPECT_FALSE(reader.NextLine(line));
    testing::WriteFile(path, "ab\r\ncd\nef\r\n");
    EXPECT_FALSE(reader.NextLine(line)) << "read on without resuming";
    ASSERT_TRUE(reader.Resume());
    ASSERT_TRUE(reader.NextLine(line));
    EXPECT_EQ(line, "cd");
    ASSERT_TRUE(reader.NextLine(line));
    EXPECT_EQ(line, "ef");
    EXPECT_FALSE(reader.NextLine(line));
    EXPECT_EQ(reader.InputOffset(), 11u);

    const std::string ended = tmp.write("ended.txt", "ab\n\x1a" + std::string(100, 'z') + "\n");
    LineReader stopped(ended, bufferSize);
    ASSERT_TRUE(stopped.NextLine(line));
    EXPECT_FALSE(stopped.NextLine(line));
    EXPECT_FALSE(stopped.Resume());
    EXPECT_FALSE(stopped.NextLine(line));
  }
}

}  // namespace
}  // namespace tessar
