/*
 * Checks the conversion of one fixed-position transaction line into a 46-character record, mostly
 * through a table of cases. Each case pairs settings, a line and a strict flag with either the
 * record or the failure text it should produce. Every case runs through both entry points:
 * ConvertLine throws Error with a text built from the given messages, and ConvertLineInto must
 * agree by returning false, emptying its output and setting a fault. Separate tests check the
 * record width for full-length lines and that failure texts come from the message catalogue.
 */
#include "core/conversion/convert_line.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util/error.h"
#include "support/conversion_examples.h"

namespace tessar {
namespace {

using testing::Example1;

// Direction 1 with 1/2, badge 3/5, year 9, month 11, day 13, hour 16,
// minute 18, no canteen, reason or terminal.
ConversionSettings Example2() {
  ConversionSettings s;
  s.Valid = true;
  // Positions are 1-based, as the Example2 case shows on "1 04711 231224 1800": five characters
  // from 3 give badge 04711, and year 9, month 11 and day 13 give 23, 12 and 24, written 24/12/23.
  s.RequiredLength = 19;
  s.DirectionPosition = 1;
  s.EntryCharacter = "1";
  s.ExitCharacter = "2";
  s.BadgePosition = 3;
  s.BadgeLength = 5;
  s.YearPosition = 9;
  s.MonthPosition = 11;
  s.DayPosition = 13;
  s.HourPosition = 16;
  s.MinutePosition = 18;
  s.CanteenSequence = "M";
  return s;
}

// One table row: when fails is true, expected holds the error text, otherwise the record; strict
// chooses whether a bad direction or a short line is an error.
struct ConvertCase {
  const char* name;
  ConversionSettings settings;
  std::string line;
  bool strict;
  std::string expected;  // the record, or the message of the failure
  bool fails;
};

// Takes the settings by value, so the change applies to a copy and each case starts from an
// untouched example; captureless lambdas convert to the function pointer.
ConversionSettings With(ConversionSettings s, void (*change)(ConversionSettings&)) {
  change(s);
  return s;
}

// Example1 needs 25 characters, the length of its full line "00012345 2403150730E12003", so every
// short line in strict mode fails with this text.
const std::string kLengthMessage25 =
    "riga di transazione ha una lunghezza inferiore a quella richiesta (25).";

const ConvertCase kConvertCases[] = {
    // The worked examples.
    {"Entry", Example1(), "00012345 2403150730E12003", true, "01 000000000012345 15/03/24 07:30 I 00003 12 P",
     false},
    {"Exit", Example1(), "00012345 2403151215U00003", true, "01 000000000012345 15/03/24 12:15 U 00003 00 P",
     false},
    {"Canteen", Example1(), "00012345 2403151300M00007", true,
     "01 000000000012345 15/03/24 13:00 I 00007 00 M", false},
    {"BadDirection", Example1(), "00012345 2403150730X12003", true,
     "carattere senso transazione (X) non ammesso.", true},
    {"TooShort", Example1(), "00012345 24031507", true, kLengthMessage25, true},
    {"Example2", Example2(), "1 04711 231224 1800", true, "01 000000000004711 24/12/23 18:00 I 00000 00 P",
     false},
    {"Example2BadDirection", Example2(), "3 04711 231224 2215", true,
     "carattere senso transazione (3) non ammesso.", true},
    // Length limits.
    {"OneShorterThanRequired", Example1(), "00012345 2403150730E1200", true, kLengthMessage25, true},
    {"LongerLineExtraIgnored", Example1(), "00012345 2403150730E12003XYZ", true,
     "01 000000000012345 15/03/24 07:30 I 00003 12 P", false},
    // Field widths and padding.
    {"Badge15Unpadded", With(Example1(), [](ConversionSettings& s) { s.BadgeLength = 15; }),
     "123456789ABCDEF0730E12003", true, "01 123456789ABCDEF EF/CD/AB 07:30 I 00003 12 P", false},
    {"Badge1FourteenZeros", With(Example1(), [](ConversionSettings& s) { s.BadgeLength = 1; }),
     "70012345 2403150730E12003", true, "01 000000000000007 15/03/24 07:30 I 00003 12 P", false},
    {"ReasonTerminalAbsent",
     With(Example1(),
          [](ConversionSettings& s) {
            // With zero positions and lengths, reason and terminal are not read and the record
            // fills them with zeros, 00000 and 00.
            s.ReasonPosition = s.ReasonLength = s.TerminalPosition = s.TerminalLength = 0;
          }),
     "00012345 2403150730E12003", true, "01 000000000012345 15/03/24 07:30 I 00000 00 P", false},
    {"Terminal5Unpadded",
     With(Example1(),
          [](ConversionSettings& s) {
            // The terminal takes all five characters after the direction, 12345, while a reason
            // cut to one character reads the 1 and is padded to 01.
            s.TerminalPosition = 21;
            s.TerminalLength = 5;
            s.ReasonLength = 1;
          }),
     "00012345 2403150730E12345", true, "01 000000000012345 15/03/24 07:30 I 12345 01 P", false},
    // Direction and canteen.
    {"CanteenSequenceMustMatchInFull",
     With(Example1(),
          [](ConversionSettings& s) {
            // Characters 19 and 20 of the line are "0E", so "XM" does not match and the flag stays
            // P; the next case sets "0E" and gets M.
            s.CanteenPosition = 19;
            s.CanteenSequence = "XM";
          }),
     "00012345 2403150730E12003", true, "01 000000000012345 15/03/24 07:30 I 00003 12 P", false},
    {"CanteenSequenceOfTwo",
     With(Example1(),
          [](ConversionSettings& s) {
            s.CanteenPosition = 19;
            s.CanteenSequence = "0E";
          }),
     "00012345 2403150730E12003", true, "01 000000000012345 15/03/24 07:30 I 00003 12 M", false},
    {"CanteenWinsOverDirection", With(Example1(), [](ConversionSettings& s) { s.CanteenSequence = "U"; }),
     "00012345 2403151215U00003", true, "01 000000000012345 15/03/24 12:15 I 00003 00 M", false},
    {"CaseSensitive", Example1(), "00012345 2403150730e12003", true,
     "carattere senso transazione (e) non ammesso.", true},
    {"LongEntryNeverMatches", With(Example1(), [](ConversionSettings& s) { s.EntryCharacter = "EE"; }),
     "00012345 2403150730E12003", true, "carattere senso transazione (E) non ammesso.", true},
    // Lenient mode.
    {"LenientUnknownDirection", Example1(), "00012345 2403150730X12003", false,
     "01 000000000012345 15/03/24 07:30 S 00003 12 Q", false},
    {"LenientShortLineKeepsWhatIsThere", Example1(), "00012345 240315073", false,
     "01 000000000012345 15/03/24 07:3 S 00  Q", false},
    {"NotValidGivesEmpty", With(Example1(), [](ConversionSettings& s) { s.Valid = false; }),
     "00012345 2403150730E12003", true, "", false},
};

TEST(ConvertLineTest, Table) {
  DefaultMessages messages;
  for (const ConvertCase& c : kConvertCases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      try {
        ConvertLine(c.settings, c.line, c.strict, messages);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.expected);
      }
      // The output starts non-empty, so the check below proves ConvertLineInto clears it on
      // failure.
      std::string out = "previous";
      ConversionFault fault = ConversionFault::None;
      EXPECT_FALSE(ConvertLineInto(c.settings, c.line, c.strict, out, &fault));
      EXPECT_EQ(out, "");
      EXPECT_NE(fault, ConversionFault::None);
    } else {
      EXPECT_EQ(ConvertLine(c.settings, c.line, c.strict, messages), c.expected);
      std::string out;
      EXPECT_TRUE(ConvertLineInto(c.settings, c.line, c.strict, out));
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST(ConvertLineTest, RecordIsAlways46ForFullLines) {
  DefaultMessages messages;
  // NUL bytes everywhere except E at position 20: even characters other than digits leave the
  // width at 46.
  const std::string lines[] = {"00012345 2403150730E12003", "00012345 2403151300M00007",
                               std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0E\0\0\0\0\0", 25)};
  for (const std::string& line : lines) {
    EXPECT_EQ(ConvertLine(Example1(), line, true, messages).size(), 46u);
  }
}

// Messages are looked up from the catalogue, not taken from the defaults.
class CatalogueStub final : public Messages {
 public:
  // Returns unit.id and one format directive, %d for msg16 and %s otherwise, so the thrown text
  // shows the entry used and the value put into it: the length 25 for msg16 and the character X
  // for msg18.
  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view) override {
    return std::string(unit) + "." + std::string(id) + " %" + (id == "msg16" ? "d" : "s");
  }
};

TEST(ConvertLineTest, FailureMessagesComeFromTheCatalogue) {
  CatalogueStub messages;
  // The catch checks the text and rethrows, so EXPECT_THROW still sees an Error; without the
  // rethrow the outer expectation would fail.
  EXPECT_THROW(
      try { ConvertLine(Example1(), "short", true, messages); } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "TESSARfmMain.msg16 25");
        throw;
      },
      Error);
  EXPECT_THROW(
      try { ConvertLine(Example1(), "00012345 2403150730X12003", true, messages); } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "TESSARfmMain.msg18 X");
        throw;
      },
      Error);
}

}  // namespace
}  // namespace tessar
