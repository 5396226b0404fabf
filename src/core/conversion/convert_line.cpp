/*
 * Turns one clocking line into the fixed record of ConvertedLineLength bytes, using the positions
 * of ConversionSettings. The LineConverter constructor does the per-settings work once: it turns
 * 1-based positions into 0-based columns and clamps lengths to the record's field widths. The
 * inline Convert then fills a blank record for a full line, while ConvertShort builds a record
 * piece by piece for a shorter line. ConvertLine and ConvertLineInto build a converter on each
 * call. The first raises Error with a ready message, and the second only reports the fault.
 */
#include "core/conversion/convert_line.h"

#include <cstring>

#include "core/i18n/message_table_main.h"
#include "core/util/error.h"
#include "core/util/text.h"

namespace tessar {

namespace {

using namespace fm_main;

// 1-based position to 0-based column: 1 gives 0, 10 gives 9, and 0 or a negative position also
// gives 0.
std::size_t Column(int32_t position) {
  return position > 0 ? static_cast<std::size_t>(position) - 1 : 0;
}

// A negative length counts as 0, so the clamps below never see a wrapped unsigned value.
std::size_t Width(int32_t length) {
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

using convert_line_detail::Part;

// The empty check keeps memcpy from being handed the data pointer of an empty view.
char* Put(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* Zeros(char* p, std::size_t count) {
  std::memset(p, '0', count);
  return p + count;
}

}  // namespace

// Lengths are clamped to their record fields: a BadgeLength of 20 becomes 15, reason to 2,
// terminal to 5, so the zero padding in ConvertShort and the CopySmall offsets in Convert never go
// negative.
LineConverter::LineConverter(const ConversionSettings& s)
    : valid_(s.Valid),
      requiredLength_(s.RequiredLength),
      badge_(Column(s.BadgePosition)),
      badgeLength_(Width(s.BadgeLength) > 15 ? 15 : Width(s.BadgeLength)),
      year_(Column(s.YearPosition)),
      month_(Column(s.MonthPosition)),
      day_(Column(s.DayPosition)),
      hour_(Column(s.HourPosition)),
      minute_(Column(s.MinutePosition)),
      direction_(Column(s.DirectionPosition)),
      entry_(s.EntryCharacter.size() == 1 ? static_cast<unsigned char>(s.EntryCharacter[0]) : -1),
      exit_(s.ExitCharacter.size() == 1 ? static_cast<unsigned char>(s.ExitCharacter[0]) : -1),
      canteen_(Column(s.CanteenPosition)),
      hasCanteen_(s.CanteenPosition > 0),
      canteenSequence_(s.CanteenSequence),
      reason_(Column(s.ReasonPosition)),
      reasonLength_(Width(s.ReasonLength) > 2 ? 2 : Width(s.ReasonLength)),
      terminal_(Column(s.TerminalPosition)),
      terminalLength_(Width(s.TerminalLength) > 5 ? 5 : Width(s.TerminalLength)) {
  // With no position the field has length 0, so the record keeps its "00" or "00000" of zeros.
  if (s.ReasonPosition <= 0) reasonLength_ = 0;
  if (s.TerminalPosition <= 0) terminalLength_ = 0;
  // A RequiredLength below 1 makes Convert return 0 for every line.
  if (valid_ && requiredLength_ < 1) valid_ = false;
}

// Lenient conversion of a line shorter than RequiredLength: a field running
// past the end keeps only the characters present, so later columns move left.
int LineConverter::ConvertShort(std::string_view line, char* out) const {
  char kind;
  // Direction is looked up first, since ConvertShort writes it in the middle of the record and its
  // kind at the end.
  const char direction = Direction(line, kind);
  char* p = out;
  p = Put(p, "01 ");
  // Zeros pad for the configured length, not for what Part returns: with badgeLength 5 and only 3
  // badge characters present, 10 zeros plus 3 characters make the record 2 bytes short.
  p = Zeros(p, 15 - badgeLength_);
  p = Put(p, Part(line, badge_, badgeLength_));
  *p++ = ' ';
  p = Put(p, Part(line, day_, 2));
  *p++ = '/';
  p = Put(p, Part(line, month_, 2));
  *p++ = '/';
  p = Put(p, Part(line, year_, 2));
  *p++ = ' ';
  p = Put(p, Part(line, hour_, 2));
  *p++ = ':';
  p = Put(p, Part(line, minute_, 2));
  *p++ = ' ';
  *p++ = direction;
  *p++ = ' ';
  p = Zeros(p, 5 - terminalLength_);
  if (terminalLength_) p = Put(p, Part(line, terminal_, terminalLength_));
  *p++ = ' ';
  p = Zeros(p, 2 - reasonLength_);
  if (reasonLength_) p = Put(p, Part(line, reason_, reasonLength_));
  *p++ = ' ';
  *p++ = kind;
  // The length is at most ConvertedLineLength, and it is shorter by every character a field
  // missed.
  return static_cast<int>(p - out);
}

std::string LineConverter::FaultMessage(ConversionFault fault, std::string_view line,
                                        Messages& messages) const {
  switch (fault) {
    case ConversionFault::TooShort:
      // TooShort names the required length, since the line's own length is not part of the text.
      return text::Formatta(Messaggio(messages, kLineTooShort), {std::to_string(requiredLength_)});
    case ConversionFault::Direction:
      return text::Formatta(Messaggio(messages, kDirectionNotAllowed),
                            {std::string(Part(line, direction_, 1))});
    // None has no message and falls through to the empty string.
    case ConversionFault::None:
      break;
  }
  return {};
}

std::string ConvertLine(const ConversionSettings& settings, std::string_view line, bool strict,
                        Messages& messages) {
  const LineConverter converter(settings);
  char record[ConvertedLineLength];
  ConversionFault fault;
  // The fault is only read when n is negative, which happens only in strict mode.
  const int n = converter.Convert(line, strict, record, &fault);
  // Not-valid settings give n of 0 and so return "" without raising.
  if (n < 0) throw Error(converter.FaultMessage(fault, line, messages));
  return std::string(record, static_cast<std::size_t>(n));
}

bool ConvertLineInto(const ConversionSettings& settings, std::string_view line, bool strict, std::string& out,
                     ConversionFault* fault) {
  const LineConverter converter(settings);
  char record[ConvertedLineLength];
  const int n = converter.Convert(line, strict, record, fault);
  // For not-valid settings n is 0, so the call returns true with out emptied.
  if (n < 0) {
    out.clear();
    return false;
  }
  out.assign(record, static_cast<std::size_t>(n));
  return true;
}

}  // namespace tessar
