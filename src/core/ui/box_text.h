#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tessar {

// What a message box shows of a text that may come from anywhere (a portal's
// fault can be many kilobytes): a bounded excerpt, so that the box always
// fits the screen and its buttons stay reachable. The excerpt keeps the
// text's own lines; a line longer than lineChars is broken (at the last blank
// before the limit when there is one), and the excerpt stops after maxLines
// such lines or maxChars characters. When anything was left out, cut is set
// and the shown text ends with "...": the box then offers the whole text
// apart.
struct BoxExcerptLimits {
  std::size_t maxLines = 14;
  std::size_t lineChars = 90;
  std::size_t maxChars = 900;
};

struct BoxExcerpt {
  std::string shown;  // lines separated by "\n"
  bool cut = false;
};

// text: UTF-8, any line breaks (CR LF, LF, lone CR). Characters are counted
// as UTF-8 code points; a line is never broken inside one.
BoxExcerpt ExcerptForBox(std::string_view text, const BoxExcerptLimits& limits = {});

}  // namespace tessar
