#include "core/ui/box_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util/text.h"

namespace tessar {
namespace {

std::size_t Lines(const std::string& s) {
  return text::SplitLines(s).size();
}

std::size_t LongestLine(const std::string& s) {
  std::size_t longest = 0;
  for (const auto& l : text::SplitLines(s)) longest = std::max(longest, text::Utf8Length(l));
  return longest;
}

// A text that fits keeps its lines and words as they are; the box wraps them.
TEST(BoxExcerptTest, TextThatFitsIsShownWhole) {
  const BoxExcerptLimits limits{4, 10, 40};
  const struct {
    std::string text, shown;
  } cases[] = {
      {"uno\r\ndue", "uno\ndue"},
      {"a\rb\n\nc", "a\nb\n\nc"},
      {"parole brevi ma tante", "parole brevi ma tante"},  // 21 characters: the box wraps it
      {"abcdefghijklmnop", "abcdefghij\nklmnop"},          // no blank: broken where the box could not
      {"", ""},
  };
  for (const auto& c : cases) {
    const BoxExcerpt e = ExcerptForBox(c.text, limits);
    EXPECT_EQ(e.shown, c.shown) << c.text;
    EXPECT_FALSE(e.cut) << c.text;
  }
}

// A long text is cut to the limits, whatever its shape, and says so.
TEST(BoxExcerptTest, LongTextIsCutToTheLimits) {
  std::string words;
  while (words.size() < 12 * 1024) words += "errore grave del portale ";
  std::string shortLines;
  while (shortLines.size() < 12 * 1024) shortLines += "x\r\n";
  const std::string markup = "<h1 style=\"color:green\">" + std::string(12 * 1024, 'A') + "</h1>";
  std::string accents;
  while (accents.size() < 12 * 1024) accents += "è";
  const BoxExcerptLimits limits;
  for (const std::string& text : {words, shortLines, markup, accents}) {
    SCOPED_TRACE(text.substr(0, 20));
    const BoxExcerpt e = ExcerptForBox(text, limits);
    EXPECT_TRUE(e.cut);
    EXPECT_LE(Lines(e.shown), limits.maxLines);
    EXPECT_LE(LongestLine(e.shown), limits.lineChars + 3);  // "..." after the last
    EXPECT_LE(text::Utf8Length(e.shown), limits.maxChars + limits.maxLines + 3);
    EXPECT_TRUE(e.shown.ends_with("...")) << e.shown;
    EXPECT_TRUE(text::IsValidUtf8(e.shown));
    EXPECT_TRUE(text.starts_with(text::SplitLines(e.shown).front())) << "it starts as the text does";
  }
  // Broken at a blank where one comes before the limit.
  const BoxExcerpt e = ExcerptForBox(words, limits);
  for (const auto& line : text::SplitLines(e.shown)) EXPECT_NE(line.front(), ' ') << line;
}

}  // namespace
}  // namespace tessar
