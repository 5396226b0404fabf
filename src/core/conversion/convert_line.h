#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"

namespace tessar {

// Length of the record the portal receives for one clocking.
inline constexpr int ConvertedLineLength = 46;

enum class ConversionFault { None, TooShort, Direction };

namespace convert_line_detail {

// Columns of the converted record, 0-based.
inline constexpr std::size_t kBadgeEnd = 18;
inline constexpr std::size_t kDay = 19;
inline constexpr std::size_t kMonth = 22;
inline constexpr std::size_t kYear = 25;
inline constexpr std::size_t kHour = 28;
inline constexpr std::size_t kMinute = 31;
inline constexpr std::size_t kDirection = 34;
inline constexpr std::size_t kTerminalEnd = 41;
inline constexpr std::size_t kReasonEnd = 44;
inline constexpr std::size_t kKind = 45;

inline constexpr char kBlankRecord[] = "01 000000000000000 dd/mm/yy hh:nn S 00000 00 Q";
static_assert(sizeof(kBlankRecord) - 1 == ConvertedLineLength);

// Substring as the conversion takes it: only the characters present.
inline std::string_view Part(std::string_view line, std::size_t from, std::size_t count) {
  if (from >= line.size()) return {};
  return line.substr(from, count);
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

}  // namespace convert_line_detail

// The conversion of ConversionSettings prepared once for many lines: no
// allocation and no message lookup per line.
class LineConverter {
 public:
  explicit LineConverter(const ConversionSettings& settings);

  // Writes the record of line into out (room for ConvertedLineLength bytes)
  // and returns its length: 0 when the settings are not valid; below
  // ConvertedLineLength only in lenient mode for a line shorter than
  // RequiredLength. In strict mode a line that cannot be converted writes
  // nothing, returns -1 and sets fault.
  int Convert(std::string_view line, bool strict, char* out, ConversionFault* fault = nullptr) const;

  // Ready-to-show text of a strict failure of line (msg16 or msg18).
  std::string FaultMessage(ConversionFault fault, std::string_view line, Messages& messages) const;

  bool Valid() const { return valid_; }
  int32_t RequiredLength() const { return requiredLength_; }

 private:
  int ConvertShort(std::string_view line, char* out) const;
  char Direction(std::string_view line, char& kind) const;

  bool valid_;
  int32_t requiredLength_;
  std::size_t badge_, badgeLength_;
  std::size_t year_, month_, day_, hour_, minute_;
  std::size_t direction_;
  int entry_, exit_;  // the one byte to compare, or -1 when the text is longer
  std::size_t canteen_;
  bool hasCanteen_;
  std::string canteenSequence_;
  std::size_t reason_, reasonLength_;
  std::size_t terminal_, terminalLength_;
};

// Inline: the segmentation converts every line of files of any size here.
inline char LineConverter::Direction(std::string_view line, char& kind) const {
  if (hasCanteen_ &&
      (canteenSequence_.empty() ||
       (canteen_ < line.size() && line[canteen_] == canteenSequence_[0] &&
        convert_line_detail::Part(line, canteen_, canteenSequence_.size()) == canteenSequence_))) {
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

inline int LineConverter::Convert(std::string_view line, bool strict, char* out,
                                  ConversionFault* fault) const {
  using namespace convert_line_detail;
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

// The converted record of line. Strict failures raise Error with msg16 or
// msg18 of "TESSARfmMain"; lenient mode never fails. Not valid settings give "".
std::string ConvertLine(const ConversionSettings& settings, std::string_view line, bool strict,
                        Messages& messages);

// As ConvertLine, into out, without raising or looking up messages: false
// (out emptied, fault set) when strict conversion fails.
bool ConvertLineInto(const ConversionSettings& settings, std::string_view line, bool strict, std::string& out,
                     ConversionFault* fault = nullptr);

}  // namespace tessar
