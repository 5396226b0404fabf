/*
 * Checks the window layout helpers against worked numbers. It covers measures scaled from 96 dpi
 * with a 2% margin and truncated, centring on a work area, and restoring a saved position or size
 * within one. It also covers parsing stored measures as decimal text, and ApplyLayout, which
 * combines these steps for a LayoutRequest according to its fixedSize, fixedPosition and resizable
 * flags and its saved rectangle.
 */
#include "core/forms/window_layout.h"

#include <gtest/gtest.h>

namespace tessar::layout {
namespace {

// A 1920 × 1040 work area at the origin; centring the designed 709 × 497 window in it gives left
// 605 and top 271.
const Rect kWorkArea{0, 0, 1920, 1040};

// Each expected value is value × resolution / 96 × 1.02 with the fraction dropped, as the trailing
// comments show: 497 at 120 is 621.25 × 1.02 = 633.675, so 633. At 96 the value comes back as is,
// and 0 stays 0.
TEST(WindowLayoutTest, MeasuresScaleByResolutionAndTwoPercentTruncated) {
  const struct {
    int value, resolution, expected;
  } cases[] = {
      {497, 120, 633},                // 633.675
      {709, 120, 903},                // 903.975
      {600, 120, 765},                // 765.0 exactly
      {497, 96, 497},                 // untouched, not 506.94
      {709, 144, 1084}, {0, 120, 0},  // no limit stays no limit
      {497, 72, 380},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleMeasure(c.value, c.resolution), c.expected) << c.value << " at " << c.resolution;
}

// At 96 the limits come back equal; at 120 each non-zero field goes through the same scaling, 600
// to 765 and 497 to 633, while zero fields stay zero.
TEST(WindowLayoutTest, LimitsScaleOnlyAwayFromNinetySix) {
  const SizeLimits designed{600, 497, 0, 0};
  EXPECT_EQ(ScaleLimits(designed, 96), designed);
  EXPECT_EQ(ScaleLimits(designed, 120), (SizeLimits{765, 633, 0, 0}));
}

TEST(WindowLayoutTest, CentringTruncatesAndIsPulledBackWhenTheWindowIsLarger) {
  // Rect fields read as left, top, width, height: (1920 − 709) / 2 = 605.5 gives 605 and (1040 −
  // 497) / 2 = 271.5 gives 271.
  EXPECT_EQ(CenterOnWorkArea({0, 0, 709, 497}, {0, 0, 1920, 1040}), (Rect{605, 271, 709, 497}));
  // The work area's own origin is added: 10 + (1001 − 708) / 2 = 156.5 gives 156, and 30 + (501 −
  // 496) / 2 = 32.5 gives 32.
  EXPECT_EQ(CenterOnWorkArea({0, 0, 708, 496}, {10, 30, 1001, 501}), (Rect{156, 32, 708, 496}));
  // Larger than the work area: the centre would be left of and above it.
  EXPECT_EQ(CenterOnWorkArea({0, 0, 900, 700}, {0, 24, 800, 576}), (Rect{0, 24, 900, 700}));
}

// Only a saved left or top lying before the work area is moved to its edge. A position past the
// right or bottom is kept, and a missing one keeps the window's current 30, 40.
TEST(WindowLayoutTest, SavedPositionIsPulledBackOnlyAtTheLeftAndTop) {
  const Rect work{0, 24, 1280, 776};
  const struct {
    std::optional<int> left, top;
    Rect expected;
  } cases[] = {
      {100, 200, {100, 200, 709, 497}},
      {-50, 10, {0, 24, 709, 497}},        // off the left and above the top bar
      {1500, 900, {1500, 900, 709, 497}},  // off right and bottom: stays
      {std::nullopt, std::nullopt, {30, 40, 709, 497}},
  };
  for (const auto& c : cases) EXPECT_EQ(RestorePosition({30, 40, 709, 497}, c.left, c.top, work), c.expected);
}

// Saved width and height replace the window's. When both are missing, the window takes the work
// area less 2 pixels on each side: 1280 × 776 at 0, 24 becomes 1276 × 772 at 2, 26. A width of −1
// is handled like a missing one for that axis alone, so height 600 and top 40 stay.
TEST(WindowLayoutTest, MissingSavedSizeFillsTheWorkAreaButForTwoPixels) {
  const Rect work{0, 24, 1280, 776};
  EXPECT_EQ(RestoreSize({30, 40, 709, 497}, 800, 600, work), (Rect{30, 40, 800, 600}));
  EXPECT_EQ(RestoreSize({30, 40, 709, 497}, std::nullopt, std::nullopt, work), (Rect{2, 26, 1276, 772}));
  EXPECT_EQ(RestoreSize({30, 40, 709, 497}, -1, 600, work), (Rect{2, 40, 1276, 600}));
}

// Only whole decimal text with an optional minus sign parses; a unit, a leading blank, letters or
// a value beyond int range all give nullopt.
TEST(WindowLayoutTest, StoredMeasuresAreDecimalTextOnly) {
  EXPECT_EQ(ParseMeasure("633"), 633);
  EXPECT_EQ(ParseMeasure("-12"), -12);
  for (const char* bad : {"", "12px", " 12", "abc", "99999999999"})
    EXPECT_EQ(ParseMeasure(bad), std::nullopt) << bad;
}

// With fixedSize the saved left and top are used, but the size is the designed one scaled for the
// resolution: 709 × 497 at 120 becomes 903 × 633, and the limits scale alongside.
TEST(WindowLayoutTest, MainWindowWithFixedSizeKeepsItsDesignedSizeScaled) {
  LayoutRequest r;
  r.window = {0, 0, 709, 497};
  r.limits = {600, 497, 0, 0};
  r.workArea = kWorkArea;
  r.fixedSize = true;
  r.saved = {100, 50, 1000, 800};  // the saved size is not read back

  r.resolution = 96;
  auto out = ApplyLayout(r);
  EXPECT_EQ(out.window, (Rect{100, 50, 709, 497}));
  EXPECT_EQ(out.limits, r.limits);

  r.resolution = 120;
  out = ApplyLayout(r);
  EXPECT_EQ(out.window, (Rect{100, 50, 903, 633}));
  EXPECT_EQ(out.limits, (SizeLimits{765, 633, 0, 0}));
}

// With nothing saved and fixedSize set, the window is centred on the work area at its designed
// size.
TEST(WindowLayoutTest, FirstStartIsCentredAtTheDesignedSize) {
  LayoutRequest r;
  r.window = {0, 0, 709, 497};
  r.workArea = kWorkArea;
  r.fixedSize = true;
  EXPECT_EQ(ApplyLayout(r).window, (Rect{605, 271, 709, 497}));
}

// With fixedPosition the window keeps 7, 9 and takes the saved 640 × 480; once resizable is false
// it keeps 400 × 300 even at resolution 120.
TEST(WindowLayoutTest, ResizableWindowGetsItsSavedSizeAndFixedPositionStaysPut) {
  LayoutRequest r;
  r.window = {7, 9, 400, 300};
  r.workArea = kWorkArea;
  r.fixedPosition = true;
  r.saved = {100, 50, 640, 480};
  EXPECT_EQ(ApplyLayout(r).window, (Rect{7, 9, 640, 480}));

  r.resizable = false;  // a dialog of fixed border keeps its size whatever is saved
  r.resolution = 120;
  EXPECT_EQ(ApplyLayout(r).window, (Rect{7, 9, 400, 300}));
}

}  // namespace
}  // namespace tessar::layout
