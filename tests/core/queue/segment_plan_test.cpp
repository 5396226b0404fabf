// The plan of a dry run's segmentation against what the segmentation makes.
#include "core/queue/segment_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/i18n/messages.h"
#include "core/queue/run_log.h"
#include "core/queue/segmentation.h"
#include "segmentation_support.h"
#include "support/conversion_examples.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

// The plan must say what the real segmentation then makes.
struct PlanCase {
  const char* name;
  std::string input;
  int32_t kb;
  bool convert;
};

const std::string kValid = "00001234 2512111430E01001";
const PlanCase kPlanCases[] = {
    {"OneSmallFile", "a\r\nb\r\n", 1, false},
    {"ExactlyAtTheLimit", std::string(510, 'a') + "\r\n" + std::string(510, 'b') + "\r\n" + "c\r\n", 1,
     false},
    {"OverlongFirstAndMiddle", std::string(1500, 'X') + "\r\nab\r\n" + std::string(3000, 'Y') + "\r\ncd\r\n",
     1, false},
    {"LfOnlyAndNoLastEnd", "ab\ncd\nef", 1, false},
    {"EmptyLinesCount", "\r\n\n", 1, false},
    {"ManySegments",
     [] {
       std::string s;
       for (int i = 0; i < 300; ++i) s += "riga numero " + std::to_string(i) + "\r\n";
       return s;
     }(),
     1, false},
    {"ConversionWithRefusals",
     kValid + "\r\ncorta\r\n" + kValid.substr(0, 19) + "X" + kValid.substr(20) + "\r\n" + kValid + "\r\n", 1,
     true},
};

class SegmentPlanTest : public TempDirTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(SegmentPlanTest, SaysWhatTheSegmentationMakes) {
  const PlanCase& c = GetParam();
  SegmentationFolders folders(tmp.path(), c.kb);
  folders.WriteInput(c.input);
  DefaultMessages messages;
  const ConversionSettings conversion = Example1();
  const ConversionSettings* conv = c.convert ? &conversion : nullptr;

  RunLog planLog(messages);
  const SegmentPlan plan = PlanSegments(folders.settings, conv, planLog, messages);
  // Nothing written, nothing moved.
  EXPECT_TRUE(folders.InputInPlace());
  EXPECT_TRUE(folders.QueueFiles().empty());

  RunLog runLog(messages);
  SegmentInputFile(folders.settings, conv, kProgram, runLog, messages);
  const auto files = folders.QueueFiles();
  ASSERT_TRUE(plan.input);
  ASSERT_FALSE(files.empty());
  ASSERT_EQ(plan.segments.size(), files.size());
  int i = 0;
  for (const auto& [n, content] : files) {
    EXPECT_EQ(n, i);
    EXPECT_EQ(plan.segments[static_cast<std::size_t>(i)].size, static_cast<std::int64_t>(content.size()))
        << n;
    std::int64_t lines = 0;
    for (char ch : content) lines += ch == '\n';
    EXPECT_EQ(plan.segments[static_cast<std::size_t>(i)].lines, lines) << n;
    ++i;
  }
  EXPECT_EQ(plan.firstSegment, files.begin()->second);
  // The refusals, as the run logs them (the run adds its start line first).
  auto runLines = runLog.Lines();
  runLines.erase(runLines.begin());
  EXPECT_EQ(planLog.Lines(), runLines);
  if (c.convert) {
    EXPECT_EQ(planLog.Count(), 4u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentPlanTest, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempDirTest, PlanOfAMissingOrEmptyFile) {
  SegmentationFolders folders(tmp.path());
  DefaultMessages messages;
  RunLog log(messages);
  EXPECT_FALSE(PlanSegments(folders.settings, nullptr, log, messages).input);
  folders.WriteInput("");
  EXPECT_FALSE(PlanSegments(folders.settings, nullptr, log, messages).input);
  EXPECT_EQ(log.Count(), 0u);
}

}  // namespace
}  // namespace tessar::testing
