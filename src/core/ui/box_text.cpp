#include "core/ui/box_text.h"

#include <vector>

#include "core/util/text.h"

namespace tessar {

namespace {

// The pieces of one line, each at most lineChars characters.
std::vector<std::string> BrokenLine(std::string_view line, std::size_t lineChars) {
  std::vector<std::string> pieces;
  while (text::Utf8Length(line) > lineChars) {
    // Byte offset after lineChars characters, and of the last blank before it.
    std::size_t end = 0;
    std::size_t blank = std::string_view::npos;
    for (std::size_t n = 0; n < lineChars; ++n) {
      if (line[end] == ' ' && n > 0) blank = end;
      end += text::Utf8CharLength(line, end);
    }
    if (line[end] == ' ') blank = end;
    const std::size_t cut = blank != std::string_view::npos ? blank : end;
    pieces.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    // The blank the line was broken at goes with the break.
    if (blank != std::string_view::npos) line.remove_prefix(1);
  }
  pieces.emplace_back(line);
  return pieces;
}

// Whether the line holds a run without blanks longer than lineChars, which
// the box could not wrap.
bool HasUnbreakableRun(std::string_view line, std::size_t lineChars) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < line.size(); i += text::Utf8CharLength(line, i)) {
    run = line[i] == ' ' ? 0 : run + 1;
    if (run > lineChars) return true;
  }
  return false;
}

}  // namespace

BoxExcerpt ExcerptForBox(std::string_view text, const BoxExcerptLimits& limits) {
  const std::size_t lineChars = limits.lineChars ? limits.lineChars : 1;
  const std::vector<std::string> source = text::SplitLines(text);
  std::vector<std::vector<std::string>> broken;
  std::size_t lines = 0;
  std::size_t chars = 0;
  for (const std::string& line : source) {
    broken.push_back(BrokenLine(line, lineChars));
    lines += broken.back().size();
    for (const std::string& piece : broken.back()) chars += text::Utf8Length(piece);
  }

  BoxExcerpt out;
  if (lines <= limits.maxLines && chars <= limits.maxChars) {
    // It fits: the box wraps the words itself; only what it cannot wrap is broken.
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (i > 0) out.shown += '\n';
      if (!HasUnbreakableRun(source[i], lineChars)) {
        out.shown += source[i];
        continue;
      }
      for (std::size_t p = 0; p < broken[i].size(); ++p) out.shown += (p > 0 ? "\n" : "") + broken[i][p];
    }
    return out;
  }

  out.cut = true;
  lines = 0;
  chars = 0;
  for (const auto& pieces : broken) {
    for (const std::string& piece : pieces) {
      if (lines == limits.maxLines || chars >= limits.maxChars) {
        out.shown += "...";
        return out;
      }
      if (lines > 0) out.shown += '\n';
      const std::size_t length = text::Utf8Length(piece);
      out.shown += chars + length > limits.maxChars ? text::Utf8Left(piece, limits.maxChars - chars) : piece;
      ++lines;
      chars += length;
    }
  }
  out.shown += "...";
  return out;
}

}  // namespace tessar
