#pragma once
#include <optional>
#include <string>

// Where a window goes and how large it is, without any widget toolkit: the
// base window reads the screen and the per-user store, asks these functions
// and applies the answer.
namespace tessar::layout {

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// A limit of 0 means none.
struct SizeLimits {
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  bool operator==(const SizeLimits&) const = default;
};

inline constexpr int DesignResolution = 96;

// The whole part of resolution x value x 1.02 / 96; the value itself at 96.
int ScaleMeasure(int value, int resolution);
SizeLimits ScaleLimits(SizeLimits limits, int resolution);

// Pulled back to the work area's left and top edges; the right and bottom
// edges are left alone.
Rect ClampToWorkArea(Rect window, const Rect& workArea);
Rect CenterOnWorkArea(Rect window, const Rect& workArea);
// Saved values replace the current ones where present.
Rect RestorePosition(Rect window, std::optional<int> savedLeft, std::optional<int> savedTop,
                     const Rect& workArea);
// A missing (or negative) saved width or height fills the work area but for
// a 2-pixel margin.
Rect RestoreSize(Rect window, std::optional<int> savedWidth, std::optional<int> savedHeight,
                 const Rect& workArea);

// A stored measure: decimal text, else nothing.
std::optional<int> ParseMeasure(const std::string& text);

struct SavedLayout {
  std::optional<int> left, top, width, height;
};

struct LayoutRequest {
  Rect window;  // designed place and size
  SizeLimits limits;
  Rect workArea;
  int resolution = DesignResolution;
  bool fixedPosition = false;
  bool fixedSize = false;
  bool resizable = true;
  SavedLayout saved;
};

struct LayoutResult {
  Rect window;
  SizeLimits limits;
};

// The whole placement of a window as it is shown: centred and restored
// position unless fixed, limits scaled, then the saved size (resizable and not
// fixed) or the designed size scaled (resizable and fixed).
LayoutResult ApplyLayout(const LayoutRequest& request);

}  // namespace tessar::layout
