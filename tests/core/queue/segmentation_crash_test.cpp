#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "core/queue/segmentation.h"
#include "segmentation_support.h"

// Segmentation killed at many moments: afterwards every line of the
// transactions file is still in it (or in the working file the run cut it
// under) or in a complete queue file, and no file under a final name is
// partial; the next run then queues every line exactly once.
namespace tessar {
namespace {

using testing::ExpectedLines;
using testing::ExpectedSegments;
using testing::MemoryTempDir;
using testing::SegmentationFolders;

// Numbered lines of varied length, CR LF or LF, so that a misplaced or lost
// line shows.
std::string VariedInput(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    s += std::to_string(i) + " " + std::string(random() % 120, static_cast<char>('a' + i % 26));
    s += random() % 4 == 0 ? "\n" : "\r\n";
  }
  return s;
}

// Runs SegmentInputFile in a child process; killAt is called before each
// write(2) of a queue file with the write's number and may kill the child.
pid_t StartChild(const RunSettings& settings, int killAtWrite) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int code = 0;
  try {
    DefaultMessages messages;
    RunLog log(messages);
    SegmentationHooks hooks;
    std::atomic<int> calls = 0;
    hooks.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      if (++calls == killAtWrite) {
        // Half of the bytes reach the file, then the process dies.
        (void)!::write(fd, data, size / 2);
        ::raise(SIGKILL);
      }
      return ::write(fd, data, size);
    };
    SegmentInputFile(settings, nullptr, "TESSAR", log, messages, hooks);
  } catch (...) {
    code = 3;
  }
  ::_exit(code);
}

void ExpectNothingLost(const SegmentationFolders& f, const std::string& input,
                       const std::vector<std::string>& segments) {
  testing::ExpectQueueConsistent(f, segments, true);
  const auto working = f.WorkingFiles();
  ASSERT_LE(working.size() + f.InputInPlace(), 1u) << "the transactions file in two places";
  if (f.InputInPlace()) {
    EXPECT_TRUE(testing::ReadFile(f.InputPath()) == input) << "the transactions file changed";
  } else if (!working.empty()) {
    EXPECT_TRUE(testing::ReadFile(working[0]) == input) << "the working file changed";
    EXPECT_TRUE(f.Names(f.settings.backupOrigFolder).empty());
  } else {
    const auto backups = f.Names(f.settings.backupOrigFolder);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(testing::ReadFile(f.settings.backupOrigFolder + backups[0]) == input);
  }
}

// The run after a kill, at a later time: whatever the killed run had queued
// or not, every segment is queued once, whole, in order, and the
// transactions file is archived.
void ExpectTheNextRunQueuesEachLineOnce(const SegmentationFolders& f, const std::string& input,
                                        const std::vector<std::string>& segments) {
  DefaultMessages messages;
  RunLog log(messages);
  RunSettings later = f.settings;
  later.runTimestamp = "20251211150000000";
  SegmentInputFile(later, nullptr, "TESSAR", log, messages);
  std::vector<std::string> queued;
  for (const std::string& name : f.Names(f.settings.queueFolder))
    queued.push_back(testing::ReadFile(f.settings.queueFolder + name));
  EXPECT_EQ(queued.size(), segments.size());
  EXPECT_TRUE(queued == segments) << "the queue does not hold each segment once, in order";
  EXPECT_TRUE(f.Names(f.settings.inputFolder).empty());
  EXPECT_EQ(f.Names(f.settings.saveFolder), (std::vector<std::string>{"backup-orig", "queue"}))
      << "a cut record left";
  const auto backups = f.Names(f.settings.backupOrigFolder);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(testing::ReadFile(f.settings.backupOrigFolder + backups[0]) == input);
}

// Kills the segmentation of input at its first write, then its second, and
// so on until a run completes.
void KillAtEveryWrite(const std::string& input) {
  const auto segments = ExpectedSegments(ExpectedLines(input), 8);
  ASSERT_GT(segments.size(), 30u);
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    MemoryTempDir dir;
    SegmentationFolders f(dir.path(), 8);
    f.WriteInput(input);
    const pid_t pid = StartChild(f.settings, k);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ExpectNothingLost(f, input, segments);
    if (WIFEXITED(status)) {
      // Fewer writes than k: the run went to its end.
      ASSERT_EQ(WEXITSTATUS(status), 0);
      EXPECT_FALSE(f.InputInPlace());
      EXPECT_GT(k, static_cast<int>(segments.size()));
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(f.InputInPlace()) << "the file is cut under its working name";
    EXPECT_EQ(f.WorkingFiles().size(), 1u);
    ExpectTheNextRunQueuesEachLineOnce(f, input, segments);
  }
}

TEST(SegmentationCrashTest, KilledDuringEachWrite) {
  KillAtEveryWrite(VariedInput(300 << 10, 7));
}

// Lines ending in LF only go into the queue files through the copy that
// adds the CRs: killed at each write, nothing is lost either.
TEST(SegmentationCrashTest, KilledDuringEachWriteOfLfLines) {
  std::string input = VariedInput(300 << 10, 13);
  input.erase(std::remove(input.begin(), input.end(), '\r'), input.end());
  KillAtEveryWrite(input);
}

TEST(SegmentationCrashTest, KilledAtRandomMoments) {
  const std::string input = VariedInput(3 << 20, 11);
  const auto segments = ExpectedSegments(ExpectedLines(input), 8);

  // How long an uninterrupted run takes here, to spread the kills over it.
  std::chrono::microseconds full;
  {
    MemoryTempDir dir;
    SegmentationFolders f(dir.path(), 8);
    f.WriteInput(input);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = StartChild(f.settings, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectNothingLost(f, input, segments);
    ASSERT_FALSE(f.InputInPlace());
  }

  std::mt19937 random(20251211);
  int partial = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    MemoryTempDir dir;
    SegmentationFolders f(dir.path(), 8);
    f.WriteInput(input);
    const auto delay = std::chrono::microseconds(random() % (full.count() * 11 / 10 + 1));
    const pid_t pid = StartChild(f.settings, 0);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ExpectNothingLost(f, input, segments);
    const std::size_t done = f.QueueFiles().size();
    if (done > 0 && done < segments.size()) ++partial;
    ExpectTheNextRunQueuesEachLineOnce(f, input, segments);
  }
  RecordProperty("roundsKilledMidway", partial);
}

}  // namespace
}  // namespace tessar
