/*
 * Tests for the conversion tab. Text fields say where each part of a fixed-position record sits,
 * and they are validated into a settings record. That record then drives a preview, the tab's
 * enabled state, saving to an ini store and a trial conversion of a file. Validation reads the
 * fields in a fixed order and stops at the first bad one, keeping what it read before. The preview
 * shows a template of placeholders and the converted line it would give, capped in length. The
 * trial run converts each source line into the work folder, writes question marks for lines it
 * cannot convert, and reports refusals through a callback or a message.
 */
#include "core/conversion/conversion_tab.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/util/error.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

// The tab filled with badge 1/8, year 10, month 12, day 14, hour 16,
// minute 18, direction 20 E/U, canteen 20 "M", reason 21/2, terminal 23/3.
ConversionFields Example1Fields() {
  // The terminal at 23 with length 3 ends at 25, the farthest field, so this setup requires lines
  // of 25 characters.
  ConversionFields f;
  f.cbConv = true;
  f.edConvBadgePos = "1";
  f.edConvBadgeLun = "8";
  f.edConvAnnoPos = "10";
  f.edConvMesePos = "12";
  f.edConvGiorPos = "14";
  f.edConvOrePos = "16";
  f.edConvMinPos = "18";
  f.edConvSensoPos = "20";
  f.edConvSensoE = "E";
  f.edConvSensoU = "U";
  f.edConvMensaPos = "20";
  f.edConvMensaSeq = "M";
  f.edConvCausPos = "21";
  f.edConvCausLun = "2";
  f.edConvTermPos = "23";
  f.edConvTermLun = "3";
  return f;
}

// Leading blanks and a sign are accepted. A trailing blank, any other character, an empty text or
// a value beyond 32 bits gives -1. The 32-bit maximum itself is read.
TEST(ReadConversionNumberTest, OnlyLeadingBlanksAreSkipped) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12},  {"  12", 12}, {"007", 7},  {"-3", -3}, {"+4", 4},           {"0", 0},
      {"12 ", -1}, {"", -1},     {"   ", -1}, {"1a", -1}, {"99999999999", -1}, {"2147483647", 2147483647},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ReadConversionNumber(text), expected) << '"' << text << '"';
}

// Each case changes the example fields through its function pointer; the required length is
// compared only for valid cases.
struct ValidationCase {
  const char* name;
  void (*change)(ConversionFields&);
  bool valid;
  int32_t requiredLength;  // checked when valid
};

// The required length is the end of the farthest field. Worked examples: badge 1000 with length 8
// gives 1007, terminal length 5 gives 23+5-1=27, a canteen sequence of 2 at 25 gives 26. Badge
// length must be 1 to 15 and terminal length at most 5. Reason and terminal are either both zero
// or both set.
const ValidationCase kValidationCases[] = {
    {"Example", [](ConversionFields&) {}, true, 25},
    {"Badge15", [](ConversionFields& f) { f.edConvBadgeLun = "15"; }, true, 25},
    {"Badge16", [](ConversionFields& f) { f.edConvBadgeLun = "16"; }, false, 0},
    {"Badge0", [](ConversionFields& f) { f.edConvBadgeLun = "0"; }, false, 0},
    {"BadgePos0", [](ConversionFields& f) { f.edConvBadgePos = "0"; }, false, 0},
    {"BadgeEndsLast",
     [](ConversionFields& f) {
       // The badge now covers 20..34 and overlaps the direction and reason, which is still valid;
       // the end moves to 34.
       f.edConvBadgePos = "20";
       f.edConvBadgeLun = "15";
     },
     true, 34},
    {"Reason00",
     [](ConversionFields& f) {
       f.edConvCausPos = "0";
       f.edConvCausLun = "0";
     },
     true, 25},
    {"Terminal00",
     [](ConversionFields& f) {
       // Without a terminal the farthest field is the reason: 21+2-1=22.
       f.edConvTermPos = "0";
       f.edConvTermLun = "0";
     },
     true, 22},
    {"ReasonPos5Len0",
     [](ConversionFields& f) {
       f.edConvCausPos = "5";
       f.edConvCausLun = "0";
     },
     false, 0},
    {"ReasonPos0Len1",
     [](ConversionFields& f) {
       f.edConvCausPos = "0";
       f.edConvCausLun = "1";
     },
     false, 0},
    {"ReasonLen3", [](ConversionFields& f) { f.edConvCausLun = "3"; }, false, 0},
    {"ReasonLenNotANumber", [](ConversionFields& f) { f.edConvCausLun = "x"; }, false, 0},
    {"TerminalLen5", [](ConversionFields& f) { f.edConvTermLun = "5"; }, true, 27},
    {"TerminalLen6", [](ConversionFields& f) { f.edConvTermLun = "6"; }, false, 0},
    {"EntryEqualsExit", [](ConversionFields& f) { f.edConvSensoU = "E"; }, false, 0},
    {"ExitDiffersInCase", [](ConversionFields& f) { f.edConvSensoU = "e"; }, true, 25},
    {"BlankEntry", [](ConversionFields& f) { f.edConvSensoE = "  "; }, false, 0},
    {"BlankExit", [](ConversionFields& f) { f.edConvSensoU = "\t"; }, false, 0},
    {"EntryTrimmed",
     [](ConversionFields& f) {
       // Entry and exit are compared after trimming blanks and tabs, so " E\t" equals "E"; the
       // comparison is case-sensitive, as the "e" case shows.
       f.edConvSensoE = " E\t";
       f.edConvSensoU = "E";
     },
     false, 0},
    {"BlankCanteenWithPosition", [](ConversionFields& f) { f.edConvMensaSeq = " "; }, false, 0},
    {"BlankCanteenWithoutPosition",
     [](ConversionFields& f) {
       // A blank canteen sequence is refused only while a canteen position is set.
       f.edConvMensaSeq = " ";
       f.edConvMensaPos = "0";
     },
     true, 25},
    {"CanteenMinus1", [](ConversionFields& f) { f.edConvMensaPos = "-1"; }, false, 0},
    {"CanteenSequenceExtends",
     [](ConversionFields& f) {
       f.edConvMensaPos = "25";
       f.edConvMensaSeq = "MM";
     },
     true, 26},
    {"TrailingBlankInNumber", [](ConversionFields& f) { f.edConvBadgePos = "7 "; }, false, 0},
    {"LeadingBlankInNumber", [](ConversionFields& f) { f.edConvAnnoPos = "  10"; }, true, 25},
    {"MinutePosNotANumber", [](ConversionFields& f) { f.edConvMinPos = "1O"; }, false, 0},
    {"DirectionPos0", [](ConversionFields& f) { f.edConvSensoPos = "0"; }, false, 0},
    {"PositionAbove999", [](ConversionFields& f) { f.edConvBadgePos = "1000"; }, true, 1007},
    {"EndBeyond32Bits", [](ConversionFields& f) { f.edConvAnnoPos = "2147483647"; }, false, 0},
    {"AllZero",
     [](ConversionFields& f) {
       // With no fields filled, the badge length of zero already fails.
       f = ConversionFields{};
       f.cbConv = true;
     },
     false, 0},
};

TEST(ValidateConversionSettingsTest, Table) {
  for (const ValidationCase& c : kValidationCases) {
    ConversionFields fields = Example1Fields();
    c.change(fields);
    ConversionSettings settings;
    // The return value and the record's Valid flag must agree in every case.
    EXPECT_EQ(ValidateConversionSettings(fields, settings), c.valid) << c.name;
    EXPECT_EQ(settings.Valid, c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(settings.RequiredLength, c.requiredLength) << c.name;
    }
  }
}

// The record keeps the entry, exit and canteen texts with surrounding blanks and tabs removed.
TEST(ValidateConversionSettingsTest, FillsTheRecordWithTrimmedTexts) {
  ConversionFields fields = Example1Fields();
  fields.edConvSensoE = " I ";
  fields.edConvSensoU = "O\t";
  fields.edConvMensaSeq = "\tMM ";
  ConversionSettings s;
  ASSERT_TRUE(ValidateConversionSettings(fields, s));
  EXPECT_EQ(s.BadgePosition, 1);
  EXPECT_EQ(s.BadgeLength, 8);
  EXPECT_EQ(s.YearPosition, 10);
  EXPECT_EQ(s.MonthPosition, 12);
  EXPECT_EQ(s.DayPosition, 14);
  EXPECT_EQ(s.HourPosition, 16);
  EXPECT_EQ(s.MinutePosition, 18);
  EXPECT_EQ(s.DirectionPosition, 20);
  EXPECT_EQ(s.EntryCharacter, "I");
  EXPECT_EQ(s.ExitCharacter, "O");
  EXPECT_EQ(s.CanteenPosition, 20);
  EXPECT_EQ(s.CanteenSequence, "MM");
  EXPECT_EQ(s.ReasonPosition, 21);
  EXPECT_EQ(s.ReasonLength, 2);
  EXPECT_EQ(s.TerminalPosition, 23);
  EXPECT_EQ(s.TerminalLength, 3);
}

// The second call reuses the record from the valid first call. The badge fields are overwritten
// before length 99 fails, the year is never reached and keeps 10, and the required length is reset
// to 0.
TEST(ValidateConversionSettingsTest, StopsAtTheFirstFailure) {
  ConversionSettings s;
  ASSERT_TRUE(ValidateConversionSettings(Example1Fields(), s));
  ConversionFields fields = Example1Fields();
  fields.edConvBadgePos = "3";
  fields.edConvBadgeLun = "99";
  fields.edConvAnnoPos = "40";
  EXPECT_FALSE(ValidateConversionSettings(fields, s));
  EXPECT_EQ(s.BadgePosition, 3);
  EXPECT_EQ(s.BadgeLength, 99);
  EXPECT_EQ(s.YearPosition, 10);  // not read
  EXPECT_EQ(s.RequiredLength, 0);
}

TEST(PreviewTest, RulerTemplateAndConvertedTemplate) {
  // The ruler repeats the digits 1 to 0, so position 12 shows "2".
  EXPECT_EQ(BuildRuler(12), "123456789012");
  EXPECT_EQ(BuildRuler(25), "1234567890123456789012345");
  EXPECT_EQ(BuildRuler(0), "");

  ConversionSettings s;
  ASSERT_TRUE(ValidateConversionSettings(Example1Fields(), s));
  ConversionTabState state;
  RefreshPreview(s, state);
  EXPECT_EQ(state.lbConvTestHeader, "1234567890123456789012345");
  // Placeholders: B badge, y/m/d date, h/n time, S direction, C reason, T terminal, and # for
  // unused positions such as 9. The converted line pads the badge with zeros to 15 digits, the
  // terminal to 5 and the reason to 2.
  EXPECT_EQ(state.lbConvTestPre, "BBBBBBBB#yymmddhhnnSCCTTT");
  EXPECT_EQ(state.lbConvTestPost, "01 0000000BBBBBBBB dd/mm/yy hh:nn S 00TTT CC Q");
}

TEST(PreviewTest, TemplateVariants) {
  struct Case {
    const char* name;
    void (*change)(ConversionFields&);
    const char* pre;
    const char* post;
  } cases[] = {
      // The direction placeholder reads as an entry.
      {"EntryS", [](ConversionFields& f) { f.edConvSensoE = "S"; }, "BBBBBBBB#yymmddhhnnSCCTTT",
       "01 0000000BBBBBBBB dd/mm/yy hh:nn I 00TTT CC P"},
      {"NoReasonNoTerminal",
       [](ConversionFields& f) {
         // With both at zero the template stops at the direction, 20, and the converted line shows
         // zeros for terminal and reason.
         f.edConvCausPos = f.edConvCausLun = f.edConvTermPos = f.edConvTermLun = "0";
       },
       "BBBBBBBB#yymmddhhnnS", "01 0000000BBBBBBBB dd/mm/yy hh:nn S 00000 00 Q"},
      // The canteen marker is not drawn; later fields win where they overlap.
      {"CanteenNotDrawn",
       [](ConversionFields& f) {
         // The canteen at 26..28 extends the template with "###" though nothing is drawn there.
         f.edConvMensaPos = "26";
         f.edConvMensaSeq = "MMM";
       },
       "BBBBBBBB#yymmddhhnnSCCTTT###", "01 0000000BBBBBBBB dd/mm/yy hh:nn S 00TTT CC Q"},
      {"Overlap", [](ConversionFields& f) { f.edConvBadgeLun = "12"; }, "BBBBBBBBByymmddhhnnSCCTTT",
       "01 000BBBBBBBBByym dd/mm/yy hh:nn S 00TTT CC Q"},
  };
  for (const Case& c : cases) {
    ConversionFields fields = Example1Fields();
    c.change(fields);
    ConversionSettings s;
    ASSERT_TRUE(ValidateConversionSettings(fields, s)) << c.name;
    ConversionTabState state;
    RefreshPreview(s, state);
    EXPECT_EQ(state.lbConvTestPre, c.pre) << c.name;
    EXPECT_EQ(state.lbConvTestPost, c.post) << c.name;
  }
  // A record that was never validated gives no template.
  EXPECT_EQ(BuildLayoutTemplate(ConversionSettings{}), "");
}

// Positions come from the configuration file: a field at the end of a huge
// line is valid, and the preview must stay bounded whatever it says. The
// converted line is still the one of the whole template.
TEST(PreviewTest, HugeRequiredLengthGivesABoundedPreview) {
  const struct {
    const char* name;
    void (*change)(ConversionFields&);
    const char* post;
  } cases[] = {
      {"badge at the end", [](ConversionFields& f) { f.edConvBadgePos = "2147483630"; },
       "01 0000000BBBBBBBB dd/mm/yy hh:nn S 00TTT CC Q"},
      {"terminal at the end",
       [](ConversionFields& f) {
         f.edConvTermPos = "2147483640";
         f.edConvTermLun = "5";
       },
       "01 0000000BBBBBBBB dd/mm/yy hh:nn S TTTTT CC Q"},
      {"direction at the end, read as an entry",
       [](ConversionFields& f) {
         f.edConvSensoPos = "2147483647";
         f.edConvSensoE = "S";
       },
       "01 0000000BBBBBBBB dd/mm/yy hh:nn I 00TTT CC P"},
  };
  for (const auto& c : cases) {
    ConversionFields fields = Example1Fields();
    c.change(fields);
    ConversionSettings s;
    ASSERT_TRUE(ValidateConversionSettings(fields, s)) << c.name;
    // Each case ends just under the 32-bit limit, far beyond what the preview may show.
    ASSERT_GT(s.RequiredLength, 2147483600) << c.name;
    ConversionTabState state;
    ApplyConversionFields(fields, s, state);
    EXPECT_TRUE(state.btnConvTestEnabled) << c.name;
    EXPECT_EQ(state.lbConvTestHeader.size(), PreviewMaxLength) << c.name;
    EXPECT_EQ(state.lbConvTestPre.size(), PreviewMaxLength) << c.name;
    EXPECT_EQ(state.lbConvTestHeader.substr(0, 12), "123456789012") << c.name;
    // The template up to the cap is still drawn from the real positions: "#" at 9, then the date
    // and time.
    EXPECT_EQ(state.lbConvTestPre.substr(8, 11), "#yymmddhhnn") << c.name;
    EXPECT_EQ(state.lbConvTestPost, c.post) << c.name;
  }
}

// Fields are applied to the tab state: the switch enables the edits, and validity enables the test
// button and fills the preview.
TEST(ConversionTabStateTest, SwitchAndValidityDriveTheTab) {
  ConversionFields fields = Example1Fields();
  ConversionSettings settings;
  ConversionTabState state;
  // Before any apply, the ruler and template show the initial text.
  EXPECT_EQ(state.lbConvTestHeader, InitialPreviewText);
  EXPECT_EQ(state.lbConvTestPre, InitialPreviewText);

  ApplyConversionFields(fields, settings, state);
  EXPECT_TRUE(state.editsEnabled);
  EXPECT_TRUE(state.btnConvTestEnabled);
  EXPECT_EQ(state.lbConvTestPre, "BBBBBBBB#yymmddhhnnSCCTTT");

  // Invalid: empty preview, the ruler keeps its text.
  fields.edConvBadgeLun = "16";
  ApplyConversionFields(fields, settings, state);
  EXPECT_TRUE(state.editsEnabled);
  EXPECT_FALSE(state.btnConvTestEnabled);
  EXPECT_EQ(state.lbConvTestHeader, "1234567890123456789012345");
  EXPECT_EQ(state.lbConvTestPre, "");
  EXPECT_EQ(state.lbConvTestPost, "");
  EXPECT_FALSE(settings.Valid);

  // Switch off: whatever the values, nothing is validated or shown.
  fields = Example1Fields();
  fields.cbConv = false;
  ConversionSettings untouched;
  untouched.RequiredLength = 77;
  // Off, the settings record is left as it was, RequiredLength 77 included.
  ApplyConversionFields(fields, untouched, state);
  EXPECT_FALSE(state.editsEnabled);
  EXPECT_FALSE(state.btnConvTestEnabled);
  EXPECT_EQ(state.lbConvTestPre, "");
  EXPECT_EQ(state.lbConvTestPost, "");
  EXPECT_EQ(untouched.RequiredLength, 77);
}

// A position that reads as zero, blank padding included, sets its length field to "0"; anything
// else leaves the length at 2.
TEST(ConversionTabStateTest, ZeroPositionZeroesItsLength) {
  struct Case {
    const char* position;
    const char* lengthAfter;
  } cases[] = {{"0", "0"}, {" 0 ", "0"}, {"00", "0"}, {"x", "2"}, {"5", "2"}, {"", "2"}};
  for (const Case& c : cases) {
    ConversionFields fields = Example1Fields();
    ConversionSettings settings;
    ConversionTabState state;
    fields.edConvCausPos = c.position;
    ApplyReasonPosition(fields, settings, state);
    EXPECT_EQ(fields.edConvCausLun, c.lengthAfter) << c.position;
    fields.edConvTermLun = "2";
    fields.edConvTermPos = c.position;
    ApplyTerminalPosition(fields, settings, state);
    EXPECT_EQ(fields.edConvTermLun, c.lengthAfter) << c.position;
  }
  ConversionFields fields = Example1Fields();
  ConversionSettings settings;
  ConversionTabState state;
  fields.edConvCausPos = "0";
  ApplyReasonPosition(fields, settings, state);
  // Applying the reason position also revalidates, so the tab ends valid with the test button on.
  EXPECT_TRUE(settings.Valid);
  EXPECT_TRUE(state.btnConvTestEnabled);
}

class SaveTest : public testing::TempDirTest {
 protected:
  // "key=value" of every key of the section, in order.
  static std::vector<std::string> Section(const IniFile& store) {
    std::vector<std::string> keys;
    for (const std::string& key : store.ReadSection("conversion")) {
      // "?" as the default shows up in the result should a listed key read back without a value.
      keys.push_back(key + "=" + store.ReadString("conversion", key, "?"));
    }
    return keys;
  }
};

TEST_F(SaveTest, SwitchOffWritesOnlyEnabled) {
  // The section starts with a badge position written earlier, to show which keys a save touches.
  const std::string before = "[conversion]\r\nenabled=1\r\nbadge-pos=4\r\n";
  IniFile store(tmp.write("c.ini", before));
  ConversionSettings s;
  ASSERT_TRUE(ValidateConversionSettings(Example1Fields(), s));
  SaveConversionSettings(false, s, store);
  // Only the enabled flag changes; the old badge position is left in place.
  EXPECT_EQ(Section(store), (std::vector<std::string>{"enabled=0", "badge-pos=4"}));
}

TEST_F(SaveTest, SwitchOnWithInvalidSettingsWritesOnlyEnabled) {
  IniFile store(tmp.str("c.ini"));
  ConversionSettings s;
  // The record was never validated, so only the switch is written.
  SaveConversionSettings(true, s, store);
  EXPECT_EQ(Section(store), (std::vector<std::string>{"enabled=1"}));
}

TEST_F(SaveTest, ValidSettingsInKeyOrderFromTheRecord) {
  IniFile store(tmp.str("c.ini"));
  ConversionFields fields = Example1Fields();
  // The entry is written trimmed, as "E", because the value comes from the validated record and
  // not from the field.
  fields.edConvSensoE = " E ";
  ConversionSettings s;
  ASSERT_TRUE(ValidateConversionSettings(fields, s));
  testing::RecordingMessages ui;
  DefaultMessages messages;
  SaveConversionAndConfirm(true, s, store, messages, ui);
  EXPECT_EQ(Section(store),
            (std::vector<std::string>{"enabled=1", "badge-pos=1", "badge-len=8", "date-year-pos=10",
                                      "date-month-pos=12", "date-day-pos=14", "time-hour-pos=16",
                                      "time-min-pos=18", "direction-pos=20", "direction-entry=E",
                                      "direction-exit=U", "canteen-pos=20", "canteen-sequence=M",
                                      "reason-pos=21", "reason-len=2", "terminal-pos=23", "terminal-len=3"}));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "parametri di conversione salvati.");
  EXPECT_EQ(ui.shown[0].flags, UserMessages::MB_ICONINFORMATION);
  // The save button leaves the writing of the file to later.
  EXPECT_FALSE(std::filesystem::exists(tmp.str("c.ini")));
}

class ConversionTestTest : public testing::TempDirTest {
 protected:
  // Each run uses a fresh work folder, the example settings from SetUp, and a callback that
  // records every report with its text.
  ConversionTestResult Run(const std::string& field) {
    ConversionTestRequest request;
    request.sourceField = field;
    request.workFolder = tmp.str("work");
    request.programName = "TESSAR";
    std::filesystem::create_directories(request.workFolder);
    return RunConversionTest(
        request, settings, messages, ui,
        [this](ConversionTestReport kind, const std::string& text) { reports.emplace_back(kind, text); });
  }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "work")) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Every test of the trial run starts from the valid example settings.
  void SetUp() override { ASSERT_TRUE(ValidateConversionSettings(Example1Fields(), settings)); }

  ConversionSettings settings;
  DefaultMessages messages;
  testing::RecordingMessages ui;
  std::vector<std::pair<ConversionTestReport, std::string>> reports;
};

TEST_F(ConversionTestTest, WritesConvertedLinesAndQuestionMarks) {
  // Worked example of the first line: badge "00012345" padded to "000000000012345", year 24, month
  // 03, day 15, 07:30, entry E shown as I, reason "12", terminal "003" shown as "00003". Shorter
  // lines and the unknown direction X become 25 question marks, the required length. A line ending
  // in LF alone is accepted, and an "M" at 20 gives the canteen form.
  const std::string content =
      "00012345 2403150730E12003\r\n"
      "short\r\n"
      "00012345 2403151215U00003\n"
      "00012345 2403150730X12003\r\n"
      "00012345 2403151300M00007";
  const std::string source = tmp.write("in/timbrature.txt", content);
  // The source field is trimmed before use, so surrounding blanks do not stop the file being
  // found.
  const ConversionTestResult r = Run("  " + source + " ");
  EXPECT_EQ(r.sourceFolder, tmp.str("in", true));
  EXPECT_EQ(r.sourceFileName, "timbrature.txt");
  ASSERT_FALSE(r.resultPath.empty());
  // The result is named after the program name in lower case followed by 17 digits, in the work
  // folder.
  EXPECT_TRUE(std::regex_match(std::filesystem::path(r.resultPath).filename().string(),
                               std::regex(R"(tessar\.\d{17}\.txt)")))
      << r.resultPath;
  EXPECT_EQ(std::filesystem::path(r.resultPath).parent_path(), tmp.path() / "work");
  EXPECT_EQ(testing::ReadFile(r.resultPath),
            "01 000000000012345 15/03/24 07:30 I 00003 12 P\r\n"
            "?????????????????????????\r\n"
            "01 000000000012345 15/03/24 12:15 U 00003 00 P\r\n"
            "?????????????????????????\r\n"
            "01 000000000012345 15/03/24 13:00 I 00007 00 M\r\n");
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(ui.shown.empty());
  // The source stays untouched.
  EXPECT_EQ(tmp.read("in/timbrature.txt"), content);
}

// A failed line longer than the piece the test writes at a time.
TEST_F(ConversionTestTest, LongFailedLineIsWrittenWhole) {
  ConversionFields fields = Example1Fields();
  // The terminal at 199998 with length 3 requires lines of 200000 characters.
  fields.edConvTermPos = "199998";
  ASSERT_TRUE(ValidateConversionSettings(fields, settings));
  ASSERT_EQ(settings.RequiredLength, 200000);
  const ConversionTestResult r = Run(tmp.write("in/timbrature.txt", "short\r\nalso short\r\n"));
  ASSERT_FALSE(r.resultPath.empty());
  const std::string failed = std::string(200000, '?') + "\r\n";
  EXPECT_TRUE(testing::ReadFile(r.resultPath) == failed + failed);
}

TEST_F(ConversionTestTest, EmptySourceGivesEmptyResult) {
  // An empty source still creates a result file, with nothing in it.
  const ConversionTestResult r = Run(tmp.write("in/empty.txt", ""));
  ASSERT_FALSE(r.resultPath.empty());
  EXPECT_EQ(testing::ReadFile(r.resultPath), "");
}

TEST_F(ConversionTestTest, RefusalsCreateNothing) {
  std::filesystem::create_directories(tmp.path() / "in");
  struct Case {
    std::string field;
    std::vector<std::pair<ConversionTestReport, std::string>> reports;
    // A blank field and a missing folder are reported through the callback, while a missing file
    // is shown as an information message. No case may leave a file in the work folder.
    std::vector<std::pair<std::string, int>> shown;
  } cases[] = {
      {" \t ", {{ConversionTestReport::EmptySourceName, "valore vuoto: file transazioni"}}, {}},
      {tmp.str("nofolder/t.txt"),
       {{ConversionTestReport::SourceFolderUnusable,
         "il percorso \"" + tmp.str("nofolder", true) + "\" non esiste o non è scrivibile."}},
       {}},
      {tmp.str("in/missing.txt"),
       {},
       {{"file \"" + tmp.str("in/missing.txt") + "\" non trovato.", UserMessages::MB_ICONINFORMATION}}},
  };
  for (const Case& c : cases) {
    reports.clear();
    ui.shown.clear();
    const ConversionTestResult r = Run(c.field);
    EXPECT_EQ(r.resultPath, "") << c.field;
    EXPECT_EQ(reports, c.reports) << c.field;
    EXPECT_EQ(ui.TextsAndFlags(), c.shown) << c.field;
    EXPECT_TRUE(WorkFiles().empty()) << c.field;
  }
}

TEST_F(ConversionTestTest, FolderAsSourceAndUncreatableResult) {
  std::filesystem::create_directories(tmp.path() / "in");
  ConversionTestRequest request;
  request.sourceField = tmp.str("in/sub");
  request.workFolder = tmp.str();
  request.programName = "TESSAR";
  std::filesystem::create_directories(tmp.path() / "in/sub");
  // A folder is not a file: reported as not found.
  EXPECT_NO_THROW(RunConversionTest(request, settings, messages, ui, {}));
  EXPECT_EQ(ui.shown.size(), 1u);
  // A result file that cannot be created raises.
  request.sourceField = tmp.write("in/t.txt", "x\r\n");
  request.workFolder = tmp.str("no/such/folder");
  // With the work folder missing, the result file cannot be created and Error is thrown.
  EXPECT_THROW(RunConversionTest(request, settings, messages, ui, {}), Error);
}

// Lines converted, now and then and all of them at the end; the count of
// lines is not known in advance.
TEST_F(ConversionTestTest, ProgressCountsTheLines) {
  std::string content;
  // One line in three is short and fails, yet every line counts toward progress.
  for (int i = 0; i < 10000; ++i) content += i % 3 == 0 ? "short\n" : "00012345 2403150730E12003\r\n";
  const std::string source = tmp.write("in/timbrature.txt", content);
  ConversionTestRequest request;
  request.sourceField = source;
  request.workFolder = tmp.str();
  request.programName = "TESSAR";
  std::vector<std::uint64_t> done;
  RunConversionTest(request, settings, messages, ui, {}, [&](const RunProgress& p) {
    EXPECT_EQ(p.phase, RunProgress::Phase::ConversionTest);
    EXPECT_EQ(p.total, 0u);
    EXPECT_EQ(p.name, source);
    done.push_back(p.done);
  });
  // Progress is reported every 4096 lines and once more with the final count, 10000.
  EXPECT_EQ(done, (std::vector<std::uint64_t>{4096, 8192, 10000}));
}

}  // namespace
}  // namespace tessar
