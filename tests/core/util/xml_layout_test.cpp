/*
 * Checks IndentaXml, which splits an XML text into one line per tag and indents each line with the
 * indent text, repeated once per nesting depth. The cases show several rules. Blank runs between
 * tags are dropped, and a declaration or a self-closing tag leaves the depth unchanged. Text after
 * a start tag stays on that line together with its end tag. The depth used for indenting stops
 * growing at IndentaXmlMaxDepth.
 */
#include "core/util/xml_layout.h"

#include <gtest/gtest.h>

namespace tessar {
namespace {

struct XmlCase {
  const char* name;
  std::string xml;
  std::vector<std::string> lines;
};

TEST(IndentaXml, LaysOutTags) {
  const XmlCase cases[] = {
      {"nested element with text", "<a><b>x</b></a>", {"<a>", "\t<b>x</b>", "</a>"}},
      {"blanks between tags dropped",
       "<a>\r\n  <b>x</b>\r\n  <c/>\r\n</a>",
       {"<a>", "\t<b>x</b>", "\t<c/>", "</a>"}},
      {"declaration does not indent",
       "<?xml version=\"1.0\"?><e><f>1</f></e>",
       {"<?xml version=\"1.0\"?>", "<e>", "\t<f>1</f>", "</e>"}},
      {"text keeps its blanks after a start tag", "<a> x y </a>", {"<a> x y </a>"}},
      {"end tag after end tag goes to outer depth",
       "<a><b><c>1</c></b></a>",
       {"<a>", "\t<b>", "\t\t<c>1</c>", "\t</b>", "</a>"}},
      {"CDATA counts as a start tag without end",
       "<a><![CDATA[l1\r\nl2]]></a>",
       {"<a>", "\t<![CDATA[l1", "l2]]></a>"}},
      {"empty input", "", {}},
  };
  for (const auto& c : cases) {
    // Seeding the vector with a stale entry shows that IndentaXml replaces the vector's contents
    // instead of appending to them.
    std::vector<std::string> lines = {"stale"};
    IndentaXml(c.xml, lines, "\t");
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(IndentaXml, IndentTextRepeatedPerDepth) {
  std::vector<std::string> lines;
  IndentaXml("<a><b><c/></b></a>", lines, "  ");
  EXPECT_EQ(lines, (std::vector<std::string>{"<a>", "  <b>", "    <c/>", "  </b>", "</a>"}));
}

TEST(IndentaXml, DeepNestingIndentsNoFurtherThanTheDeepestLevel) {
  std::string xml;
  for (int i = 0; i < 70; ++i) xml += "<e>";
  xml += "x";
  for (int i = 0; i < 70; ++i) xml += "</e>";
  std::vector<std::string> lines;
  IndentaXml(xml, lines, "\t");
  // The count is 69 lines of opening tags, one line for the innermost element with its text and
  // end tag, and 69 lines of closing tags, 139 in all.
  ASSERT_EQ(lines.size(), 139u);
  EXPECT_EQ(lines[10], std::string(10, '\t') + "<e>");
  EXPECT_EQ(lines[69], std::string(IndentaXmlMaxDepth, '\t') + "<e>x</e>");
  EXPECT_EQ(lines[70], std::string(IndentaXmlMaxDepth, '\t') + "</e>");
  EXPECT_EQ(lines.back(), "</e>");
}

TEST(IndentaXml, AnswerOfOnlyOpeningBracketsStaysInProportion) {
  // Laid out before it is judged: a hostile portal's answer of n "<" once
  // took n * n / 2 indents.
  const std::string xml(20000, '<');
  std::vector<std::string> lines;
  IndentaXml(xml, lines, "\t");
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size();
  EXPECT_EQ(lines.size(), xml.size());
  // Each of the n lines is one bracket plus at most IndentaXmlMaxDepth indents of one character,
  // so the total grows linearly with n.
  EXPECT_LE(bytes, xml.size() * (IndentaXmlMaxDepth + 1));
}

}  // namespace
}  // namespace tessar
