#include "core/util/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace tessar {
namespace {

TEST(FormattaTest, PlaceholdersWidthsAndPrecisions) {
  const struct {
    const char* format;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"file \"%s\" non trovato.", {"a.txt"}, "file \"a.txt\" non trovato."},
      {"%s di %d", {"3", "7"}, "3 di 7"},
      {"[%5s]", {"ab"}, "[   ab]"},
      {"[%-5s]", {"ab"}, "[ab   ]"},
      {"[%2s]", {"abcd"}, "[abcd]"},  // a width never cuts
      {"[%.2s]", {"abcd"}, "[ab]"},
      {"[%5.2s]", {"abcd"}, "[   ab]"},
      {"[%5.5d]", {"42"}, "[00042]"},
      {"[%5.5d]", {"-42"}, "[-00042]"},
      {"[%8.5d]", {"42"}, "[   00042]"},
      {"[%-8.5d]", {"42"}, "[00042   ]"},
      {"[%.2d]", {"12345"}, "[12345]"},  // a number's precision is a minimum
      {"[%4d]", {"-7"}, "[  -7]"},
      // Widths and cuts count characters: a cut never splits one.
      {"[%5s]", {"è€"}, "[   è€]"},
      {"[%-4s]", {"città"}, "[città]"},
      {"[%.3s]", {"èèèè"}, "[èèè]"},
      {"[%-4.1s]", {"€uro"}, "[€   ]"},
      // What is not a placeholder stays as it stands.
      {"100%% sicuro", {}, "100% sicuro"},
      {"100%", {}, "100%"},
      {"%x %-y %5", {"unused"}, "%x %-y %5"},
      // Arguments missing are empty; extra ones are ignored.
      {"%s-%s-%s", {"a"}, "a--"},
      {"%s", {"a", "b"}, "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::Formatta(c.format, c.args), c.expected) << c.format;
}

TEST(FormattaTest, HugeWidthsAndPrecisionsFromALanguageFileStayBounded) {
  const std::string most(text::kMaxFormatWidth, ' ');
  const struct {
    const char* format;
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {"[%99999999999999999999s]", {"ab"}, "[" + most.substr(2) + "ab]"},
      {"[%-5000s]", {"ab"}, "[ab" + most.substr(2) + "]"},
      // 2^64 + 1 digits: a width that wrapped round would give "[7]".
      {"[%.18446744073709551617d]", {"7"}, "[" + std::string(text::kMaxFormatWidth - 1, '0') + "7]"},
      {"[%.99999999999s]", {"abc"}, "[abc]"},
      {"[%4096s]", {"ab"}, "[" + most.substr(2) + "ab]"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::Formatta(c.format, c.args), c.expected) << c.format;
}

TEST(ParseIntegerLooseTest, DecimalAndHexadecimal) {
  const struct {
    const char* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"0", 0},
      {"+7", 7},
      {"  -12", -12},
      {"\t42", 42},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$ff", 255},
      {"$FF", 255},
      {"0x1f", 31},
      {"0X1F", 31},
      {"-$10", -16},
      // Hexadecimal covers the whole 32-bit pattern.
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"-$80000000", INT32_MIN},
      {"$100000000", std::nullopt},
      {"-$FFFFFFFF", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$G", std::nullopt},
      {"12 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x-1", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::ParseIntegerLoose(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(ParseDecimalTest, TheWholeTextIsOneNumber) {
  const struct {
    const char* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+15", 15},
      {"2047", 2047},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"$10", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text::ParseDecimal(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(Cp1252Test, EveryRangeDecodes) {
  const struct {
    std::string in;
    std::string expected;
  } cases[] = {
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"\x80", "€"},
      {"\x8A\x9A", "Šš"},
      {"\x93virgolette\x94", "“virgolette”"},
      {"\x96\x97", "–—"},
      {"\x99", "™"},
      {"\x9F", "Ÿ"},
      // Positions that Windows-1252 leaves undefined keep their code.
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"\xA0", "\u00A0"},
      {"\xE0\xE8\xEC\xF2\xF9", "àèìòù"},
      {"\xFF", "ÿ"},
      // A password enciphered from Windows-1252 text.
      {"\xE4\xF6\x80", "äö€"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::Cp1252ToUtf8(c.in), c.expected) << c.expected;
}

TEST(Cp1252Test, LenientReadingKeepsValidUtf8) {
  EXPECT_EQ(text::ToUtf8Lenient("città €"), "città €");
  EXPECT_EQ(text::ToUtf8Lenient("citt\xE0"), "città");
  // One invalid byte makes the whole text Windows-1252, the valid pairs too.
  EXPECT_EQ(text::ToUtf8Lenient("\xC3\xA8 \xE8"), "Ã¨ è");
}

TEST(Utf8Test, SequenceLengthsFollowOneRule) {
  const struct {
    const char* name;
    std::string s;
    std::size_t length;  // of the character at 0
    bool valid;
  } cases[] = {
      {"ASCII", "a", 1, true},
      {"NUL", std::string(1, '\0'), 1, true},
      {"two bytes", "è", 2, true},
      {"lowest two bytes", "\xC2\x80", 2, true},
      {"three bytes", "€", 3, true},
      {"lowest three bytes", "\xE0\xA0\x80", 3, true},
      {"last before the surrogates", "\xED\x9F\xBF", 3, true},
      {"four bytes", "\xF0\x9D\x84\x9E", 4, true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, true},
      {"stray continuation", "\x80", 1, false},
      {"overlong two bytes", "\xC0\x80", 1, false},
      {"overlong C1", "\xC1\xBF", 1, false},
      {"overlong three bytes", "\xE0\x80\x80", 1, false},
      {"overlong four bytes", "\xF0\x80\x80\x80", 1, false},
      {"surrogate", "\xED\xA0\x80", 1, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, false},
      {"F5 lead", "\xF5\x80\x80\x80", 1, false},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", 1, false},
      {"cut at the end", "\xE2\x82", 1, false},
      {"continuation missing",
       "\xC3"
       "a",
       1, false},
      {"Windows-1252 text", "\xE4\xF6\x80", 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Utf8CharLength(c.s, 0), c.length) << c.name;
    EXPECT_EQ(text::IsValidUtf8(c.s), c.valid) << c.name;
  }
}

TEST(Utf8Test, CountingAndCuttingStepOverInvalidBytesOneByOne) {
  const struct {
    std::string s;
    std::size_t characters;
    std::string firstTwo;
  } cases[] = {
      {"", 0, ""},
      {"ab", 2, "ab"},
      {"aè€x", 4, "aè"},
      {"€€", 2, "€€"},
      {"\xC0\x80z", 3, "\xC0\x80"},
      {"\xE2\x82", 2, "\xE2\x82"},
      {"\xE4\xF6\x80", 3, "\xE4\xF6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Utf8Length(c.s), c.characters) << c.s;
    EXPECT_EQ(text::Utf8Left(c.s, 2), c.firstTwo) << c.s;
  }
  EXPECT_EQ(text::Utf8Left("aè€", 0), "");
  EXPECT_EQ(text::Utf8Left("aè€", 10), "aè€");
}

TEST(OneLineExcerptTest, FlatShortAndMarkedWhenCut) {
  const struct {
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"false", 200, "false"},
      {" errore:\r\n\tbadge\n", 200, " errore:   badge "},
      {"abcdef", 3, "abc..."},
      {"abc", 3, "abc"},
      // Cut between characters, never inside one.
      {"àèìòù", 2, "àè..."},
      {"", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::OneLineExcerpt(c.text, c.max), c.expected) << c.text;
}

TEST(PercentDecodeTest, TwoHexDigitsMakeAByteAnyOtherPercentStays) {
  const struct {
    std::string in;
    std::string decoded;
  } cases[] = {
      {"", ""},
      {"p%40ss%21", "p@ss!"},
      {"%2f%2F", "//"},
      {"%41", "A"},  // at the very end
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"%00", std::string(1, '\0')},
      {"%C3%A8", "è"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::PercentDecode(c.in), c.decoded) << c.in;
  EXPECT_EQ(text::HexDigitValue('f'), 15);
  EXPECT_EQ(text::HexDigitValue('F'), 15);
  EXPECT_EQ(text::HexDigitValue('g'), -1);
}

TEST(JsonQuoteTest, EscapesWhatJsonRequiresAndCopiesTheRest) {
  const struct {
    const char* name;
    std::string in;
    std::string quoted;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "TESSAR 1.0", R"("TESSAR 1.0")"},
      {"quote", "a\"b", R"("a\"b")"},
      {"backslash", "C:\\dati\\", R"("C:\\dati\\")"},
      {"line end, return, tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
      {"backspace and form feed", "\b\f", R"("\u0008\u000c")"},
      {"last control character", "\x1f", R"("\u001f")"},
      {"DEL is no control character for JSON", "\x7f", "\"\x7f\""},
      {"UTF-8 kept", "città €", R"("città €")"},
      {"four-byte UTF-8 kept", "\xF0\x9D\x84\x9E", "\"\xF0\x9D\x84\x9E\""},
      {"stray byte copied", "\xE8 x", "\"\xE8 x\""},
      {"overlong form copied", "\xC0\x80", "\"\xC0\x80\""},
      {"cut sequence copied", "\xE2\x82", "\"\xE2\x82\""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::JsonQuote(c.in), c.quoted) << c.name;
}

TEST(XmlEscapeTest, EscapesWhatTheOptionsSayAndCopiesTheRest) {
  using Options = text::XmlEscapeOptions;
  const std::string markup = "a&b<c>\"d'";
  const struct {
    const char* name;
    std::string in;
    Options options;
    std::string escaped;
  } cases[] = {
      {"default: text and attribute", markup, {}, "a&amp;b&lt;c&gt;&quot;d'"},
      {"ampersand and less-than only", markup, {.greater = false, .quote = false}, "a&amp;b&lt;c>\"d'"},
      {"greater-than too", markup, {.quote = false}, "a&amp;b&lt;c&gt;\"d'"},
      {"apostrophe too", markup, {.apostrophe = true}, "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {"an entity is escaped again", "&amp;", {}, "&amp;amp;"},
      {"controls kept by default", "a\x01\tb\n\r", {}, "a\x01\tb\n\r"},
      {"controls XML cannot hold dropped",
       std::string("a\x01\x1f\0b\t\n\r<", 10),
       {.dropControls = true},
       "ab\t\n\r&lt;"},
      {"DEL kept", "\x7f", {.dropControls = true}, "\x7f"},
      {"UTF-8 kept", "città € \xF0\x9D\x84\x9E", {}, "città € \xF0\x9D\x84\x9E"},
      {"invalid UTF-8 copied", "\xE8<\xC0\x80", {.dropControls = true}, "\xE8&lt;\xC0\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::XmlEscape(c.in, c.options), c.escaped) << c.name;
}

// What the default escaping gives reads back as it was, in a quoted
// attribute and between elements alike.
TEST(XmlEscapeTest, ParserReadsBackTheText) {
  for (const std::string s : {"a&b<c>\"d'", "]]>", "&amp;&#38;", "città €", "x"}) {
    const std::string e = text::XmlEscape(s);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(("<v a=\"" + e + "\">" + e + "</v>").c_str())) << e;
    EXPECT_EQ(std::string(doc.child("v").attribute("a").value()), s);
    EXPECT_EQ(std::string(doc.child("v").text().get()), s);
  }
}

}  // namespace
}  // namespace tessar
