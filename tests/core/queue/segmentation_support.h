#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/queue/run_settings.h"
#include "core/queue/segmentation.h"
#include "core/util/folders.h"
#include "support/temp_dir.h"

namespace tessar::testing {

inline constexpr char kRunTimestamp[] = "20251211140509357";
inline constexpr char kProgram[] = "TESSAR";

// A fresh folder in memory when the system has one: the properties tested
// with it (kills, contents) hold whatever the medium, and hundreds of queue
// files synced to a disk would make the tests slow.
class MemoryTempDir {
 public:
  MemoryTempDir() {
    std::error_code ec;
    std::string templ = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                            ? "/dev/shm/tessar-test-XXXXXX"
                            : (std::filesystem::temp_directory_path() / "tessar-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~MemoryTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Input, save, queue and backup-orig folders of one segmentation.
struct SegmentationFolders {
  explicit SegmentationFolders(const std::filesystem::path& root, int32_t kb = 1) {
    settings.inputFolder = (root / "in").string() + "/";
    settings.inputFileName = "timbrature.txt";
    settings.saveFolder = (root / "save").string() + "/";
    settings.queueFolder = settings.saveFolder + "queue/";
    settings.backupOrigFolder = settings.saveFolder + "backup-orig/";
    settings.runTimestamp = kRunTimestamp;
    settings.maxSegmentSizeKb = kb;
    std::filesystem::create_directories(settings.inputFolder);
    std::filesystem::create_directories(settings.queueFolder);
    std::filesystem::create_directories(settings.backupOrigFolder);
  }

  std::string InputPath() const { return settings.inputFolder + settings.inputFileName; }
  void WriteInput(const std::string& bytes) const { WriteFile(InputPath(), bytes); }
  bool InputInPlace() const { return std::filesystem::exists(InputPath()); }
  // Names in the input folder other than the transactions file: working
  // files a run left under their hidden names.
  std::vector<std::string> WorkingFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : Names(settings.inputFolder)) {
      if (name != settings.inputFileName) names.push_back(settings.inputFolder + name);
    }
    return names;
  }

  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Final queue files: segment number -> content.
  std::map<int, std::string> QueueFiles() const {
    std::map<int, std::string> files;
    for (const std::string& name : Names(settings.queueFolder)) {
      if (!MatchesMask(name, "*!*!*.*")) continue;
      const auto first = name.find('!');
      const int n = std::stoi(name.substr(first + 1, name.find('!', first + 1) - first - 1));
      EXPECT_EQ(name, QueueFileName(kRunTimestamp, n, kProgram));
      files[n] = ReadFile(settings.queueFolder + name);
    }
    return files;
  }
  // Names in the queue folder that the delivery would not list.
  std::vector<std::string> OtherQueueNames() const {
    std::vector<std::string> names;
    for (const std::string& name : Names(settings.queueFolder)) {
      if (!MatchesMask(name, "*!*!*.*")) names.push_back(name);
    }
    return names;
  }

  RunSettings settings;
};

// The lines of a transactions file, read the plain way.
inline std::vector<std::string> ExpectedLines(std::string input) {
  input = input.substr(0, input.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t lf = input.find('\n', start);
    const bool last = lf == std::string::npos;
    if (last) lf = input.size();
    std::string line = input.substr(start, lf - start);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

// Queue file contents the lines make with a limit of kb kilobytes; the last
// one is left out when empty.
inline std::vector<std::string> ExpectedSegments(const std::vector<std::string>& lines, int64_t kb) {
  std::vector<std::string> segments(1);
  for (const std::string& line : lines) {
    if (static_cast<int64_t>(line.size() + segments.back().size() + 2) > kb * 1024) segments.emplace_back();
    segments.back() += line + "\r\n";
  }
  if (segments.back().empty()) segments.pop_back();
  return segments;
}

// After any ending, complete or not: every file under a final name is whole
// and holds exactly its segment; final files form a prefix of the segments;
// when the transactions file has gone, every segment is there.
inline void ExpectQueueConsistent(const SegmentationFolders& f, const std::vector<std::string>& segments,
                                  bool tempFilesAllowed) {
  const auto files = f.QueueFiles();
  int expectedN = 0;
  for (const auto& [n, content] : files) {
    EXPECT_EQ(n, expectedN++) << "a gap before segment " << n;
    ASSERT_LT(static_cast<std::size_t>(n), segments.size()) << "segment " << n << " should not exist";
    EXPECT_TRUE(content == segments[static_cast<std::size_t>(n)])
        << "segment " << n << " is not whole: " << content.size() << " bytes instead of "
        << segments[static_cast<std::size_t>(n)].size();
  }
  for (const std::string& name : f.OtherQueueNames()) {
    EXPECT_TRUE(tempFilesAllowed) << "left behind: " << name;
    EXPECT_EQ(name.rfind(".seg-", 0), 0u) << name;
  }
  if (!f.InputInPlace() && f.WorkingFiles().empty()) {
    EXPECT_EQ(files.size(), segments.size())
        << "the transactions file moved before every segment was complete";
  }
}

}  // namespace tessar::testing
