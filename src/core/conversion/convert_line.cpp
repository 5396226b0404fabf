#include "core/conversion/convert_line.h"

#include <cstring>

#include "core/util/error.h"
#include "core/util/text.h"

namespace tessar {

namespace {

constexpr std::string_view kUnit = "TESSARfmMain";

// Columns of the converted record, 0-based.
constexpr std::size_t kBadgeEnd = 18;
constexpr std::size_t kDay = 19;
constexpr std::size_t kMonth = 22;
constexpr std::size_t kYear = 25;
constexpr std::size_t kHour = 28;
constexpr std::size_t kMinute = 31;
constexpr std::size_t kDirection = 34;
constexpr std::size_t kTerminalEnd = 41;
constexpr std::size_t kReasonEnd = 44;
constexpr std::size_t kKind = 45;

constexpr char kBlankRecord[] = "01 000000000000000 dd/mm/yy hh:nn S 00000 00 Q";
static_assert(sizeof(kBlankRecord) - 1 == ConvertedLineLength);

std::size_t Column(int32_t position) { return position > 0 ? static_cast<std::size_t>(position) - 1 : 0; }

std::size_t Width(int32_t length) { return length > 0 ? static_cast<std::size_t>(length) : 0; }

// Substring as the conversion takes it: only the characters present.
std::string_view Part(std::string_view line, std::size_t from, std::size_t count) {
  if (from >= line.size()) return {};
  return line.substr(from, count);
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// memcpy of at most 16 bytes without a library call: two overlapping moves.
inline void CopySmall(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

char* Zeros(char* p, std::size_t count) {
  std::memset(p, '0', count);
  return p + count;
}

}  // namespace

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
  if (s.ReasonPosition <= 0) reasonLength_ = 0;
  if (s.TerminalPosition <= 0) terminalLength_ = 0;
  if (valid_ && requiredLength_ < 1) valid_ = false;
}

// Direction code of line; kind receives the clocking kind.
char LineConverter::Direction(std::string_view line, char& kind) const {
  if (hasCanteen_ && (canteenSequence_.empty() || (canteen_ < line.size() && line[canteen_] == canteenSequence_[0] &&
                                                    Part(line, canteen_, canteenSequence_.size()) == canteenSequence_))) {
    kind = 'M';
    return 'I';
  }
  if (direction_ < line.size()) {
    const int c = static_cast<unsigned char>(line[direction_]);
    if (c == entry_) {
      kind = 'P';
      return 'I';
    }
    if (c == exit_) {
      kind = 'P';
      return 'U';
    }
  }
  kind = 'Q';
  return 'S';
}

int LineConverter::Convert(std::string_view line, bool strict, char* out, ConversionFault* fault) const {
  if (fault) *fault = ConversionFault::None;
  if (!valid_) return 0;
  const bool full = line.size() >= static_cast<std::size_t>(requiredLength_);
  if (strict && !full) {
    if (fault) *fault = ConversionFault::TooShort;
    return -1;
  }
  char kind;
  const char direction = Direction(line, kind);
  if (strict && kind == 'Q') {
    if (fault) *fault = ConversionFault::Direction;
    return -1;
  }
  if (!full) return ConvertShort(line, out);

  // Every field lies inside the line: fill a blank record in place.
  const char* l = line.data();
  std::memcpy(out, kBlankRecord, ConvertedLineLength);
  CopySmall(out + kBadgeEnd - badgeLength_, l + badge_, badgeLength_);
  std::memcpy(out + kDay, l + day_, 2);
  std::memcpy(out + kMonth, l + month_, 2);
  std::memcpy(out + kYear, l + year_, 2);
  std::memcpy(out + kHour, l + hour_, 2);
  std::memcpy(out + kMinute, l + minute_, 2);
  out[kDirection] = direction;
  CopySmall(out + kTerminalEnd - terminalLength_, l + terminal_, terminalLength_);
  CopySmall(out + kReasonEnd - reasonLength_, l + reason_, reasonLength_);
  out[kKind] = kind;
  return ConvertedLineLength;
}

// Lenient conversion of a line shorter than RequiredLength: a field running
// past the end keeps only the characters present, so later columns move left.
int LineConverter::ConvertShort(std::string_view line, char* out) const {
  char kind;
  const char direction = Direction(line, kind);
  char* p = out;
  p = Put(p, "01 ");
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
  return static_cast<int>(p - out);
}

std::string LineConverter::FaultMessage(ConversionFault fault, std::string_view line, Messaggi& messaggi) const {
  switch (fault) {
    case ConversionFault::TooShort:
      return text::Formatta(
          messaggi.Messaggio(kUnit, "msg16",
                             "riga di transazione ha una lunghezza inferiore a quella richiesta (%d)."),
          {std::to_string(requiredLength_)});
    case ConversionFault::Direction:
      return text::Formatta(
          messaggi.Messaggio(kUnit, "msg18", "carattere senso transazione (%s) non ammesso."),
          {std::string(Part(line, direction_, 1))});
    case ConversionFault::None:
      break;
  }
  return {};
}

std::string ConvertLine(const ConversionSettings& settings, std::string_view line, bool strict,
                        Messaggi& messaggi) {
  const LineConverter converter(settings);
  char record[ConvertedLineLength];
  ConversionFault fault;
  const int n = converter.Convert(line, strict, record, &fault);
  if (n < 0) throw Errore(converter.FaultMessage(fault, line, messaggi));
  return std::string(record, static_cast<std::size_t>(n));
}

bool ConvertLineInto(const ConversionSettings& settings, std::string_view line, bool strict, std::string& out,
                     ConversionFault* fault) {
  const LineConverter converter(settings);
  char record[ConvertedLineLength];
  const int n = converter.Convert(line, strict, record, fault);
  if (n < 0) {
    out.clear();
    return false;
  }
  out.assign(record, static_cast<std::size_t>(n));
  return true;
}

}  // namespace tessar
