/*
 * Lays XML out one tag per line in two passes. The first pass walks the text once and builds a
 * string with a line break and indentation before each opening tag, dropping whitespace that
 * follows a closing tag. The second pass splits that string into its non-blank lines.
 */
#include "core/util/xml_layout.h"

#include <algorithm>

#include "core/util/text.h"

namespace tessar {

void IndentaXml(std::string_view xml, std::vector<std::string>& lines, std::string_view indent) {
  std::string out;
  out.reserve(xml.size() + xml.size() / 4);
  // Starting at -1 puts the first opening tag, which is counted as soon as it is seen, at depth 0
  // with no indentation.
  int depth = -1;
  bool closing = false, declaration = false, inTag = false, afterOpening = false;
  const std::size_t n = xml.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = xml[i];
    const char next = i + 1 < n ? xml[i + 1] : '\0';
    const char prev = i > 0 ? xml[i - 1] : '\0';
    const bool lt = c == '<';
    const bool gt = c == '>';
    if (lt) {
      closing = next == '/';
      declaration = next == '?';
    }
    // A self-closing "<a/>" was counted as opened at its "<". Its "/>" marks it as closing, so the
    // depth falls back.
    if (gt && prev == '/') closing = true;
    if (lt && !closing && !declaration) ++depth;
    if (gt && closing) --depth;
    if (lt) inTag = true;
    if (gt) inTag = false;
    if (gt && !closing) afterOpening = true;
    // A closing tag that directly follows its opening tag's text stays on that line, so "<a>x</a>"
    // is one line. A "</a>" that comes after a child's closing tag starts a new line.
    if (lt && (!closing || !afterOpening)) {
      out += "\r\n";
      // An answer of nothing but "<" would otherwise be laid out in a
      // quadratic number of indents.
      for (int k = 0; k < std::min(depth, IndentaXmlMaxDepth); ++k) out += indent;
    }
    if (lt) afterOpening = false;
    if (lt || gt || afterOpening || inTag || static_cast<unsigned char>(c) > 0x20) out += c;
  }

  // Lines end at CR, LF or CRLF. Only lines holding some character above space are kept.
  lines.clear();
  std::size_t start = 0;
  auto addLine = [&](std::size_t end) {
    std::string_view line(out.data() + start, end - start);
    const bool blank =
        std::all_of(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; });
    if (!blank) lines.emplace_back(line);
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n') {
      addLine(i);
      if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < out.size()) addLine(out.size());
  // This removes the indentation before the first line and any trailing whitespace after the last
  // line.
  if (!lines.empty()) {
    lines.front() = text::TrimLeft(lines.front());
    lines.back() = text::TrimRight(lines.back());
  }
}

}  // namespace tessar
