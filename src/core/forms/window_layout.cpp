/*
 * Computes where a window is shown and how large it is, as plain functions over rectangles with no
 * toolkit calls. ApplyLayout runs the steps in a fixed order: centre on the work area, apply any
 * saved left and top, scale the size limits, then keep, restore or scale the size. Each placement
 * step ends in ClampToWorkArea, which only pulls the left and top edges inside.
 */
#include "core/forms/window_layout.h"

#include <charconv>
#include <cstdint>

namespace tessar::layout {

int ScaleMeasure(int value, int resolution) {
  if (resolution == DesignResolution) return value;
  // In integers, so that 633.675 cannot come out as 633.674999 or 634.
  const std::int64_t scaled = std::int64_t{resolution} * value * 102 / (std::int64_t{DesignResolution} * 100);
  return static_cast<int>(scaled);
}

SizeLimits ScaleLimits(SizeLimits limits, int resolution) {
  if (resolution == DesignResolution) return limits;
  limits.maxHeight = ScaleMeasure(limits.maxHeight, resolution);
  limits.maxWidth = ScaleMeasure(limits.maxWidth, resolution);
  limits.minHeight = ScaleMeasure(limits.minHeight, resolution);
  limits.minWidth = ScaleMeasure(limits.minWidth, resolution);
  return limits;
}

Rect ClampToWorkArea(Rect window, const Rect& workArea) {
  if (window.left < workArea.left) window.left = workArea.left;
  if (window.top < workArea.top) window.top = workArea.top;
  return window;
}

Rect CenterOnWorkArea(Rect window, const Rect& workArea) {
  // A window wider than the work area gets a negative offset. Width 1200 on a 1000-wide area at
  // left 0 gives left -100, which the clamp turns into 0.
  window.left = workArea.left + (workArea.width - window.width) / 2;
  window.top = workArea.top + (workArea.height - window.height) / 2;
  return ClampToWorkArea(window, workArea);
}

Rect RestorePosition(Rect window, std::optional<int> savedLeft, std::optional<int> savedTop,
                     const Rect& workArea) {
  if (savedLeft) window.left = *savedLeft;
  if (savedTop) window.top = *savedTop;
  return ClampToWorkArea(window, workArea);
}

Rect RestoreSize(Rect window, std::optional<int> savedWidth, std::optional<int> savedHeight,
                 const Rect& workArea) {
  if (savedWidth && *savedWidth >= 0) {
    window.width = *savedWidth;
  } else {
    // A work area at left 0 and width 1920 gives left 2 and width 1916. In ApplyLayout this also
    // overwrites a left already set by RestorePosition.
    window.left = workArea.left + 2;
    window.width = workArea.width - 4;
  }
  if (savedHeight && *savedHeight >= 0) {
    window.height = *savedHeight;
  } else {
    window.top = workArea.top + 2;
    window.height = workArea.height - 4;
  }
  return ClampToWorkArea(window, workArea);
}

std::optional<int> ParseMeasure(const std::string& text) {
  int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a leading minus but not a plus, so one plus is skipped here. "+" alone, "",
  // "12px" and out-of-range text all give nullopt.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

LayoutResult ApplyLayout(const LayoutRequest& r) {
  LayoutResult out{r.window, r.limits};
  if (!r.fixedPosition) {
    out.window = CenterOnWorkArea(out.window, r.workArea);
    out.window = RestorePosition(out.window, r.saved.left, r.saved.top, r.workArea);
  }
  out.limits = ScaleLimits(out.limits, r.resolution);
  if (!r.resizable) return out;
  if (!r.fixedSize) {
    out.window = RestoreSize(out.window, r.saved.width, r.saved.height, r.workArea);
    return out;
  }
  out.window.width = ScaleMeasure(out.window.width, r.resolution);
  out.window.height = ScaleMeasure(out.window.height, r.resolution);
  return out;
}

}  // namespace tessar::layout
