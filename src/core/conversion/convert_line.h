#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messaggi.h"

namespace tessar {

// Length of the record the portal receives for one clocking.
inline constexpr int ConvertedLineLength = 46;

enum class ConversionFault { None, TooShort, Direction };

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
  std::string FaultMessage(ConversionFault fault, std::string_view line, Messaggi& messaggi) const;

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

// The converted record of line. Strict failures raise Errore with msg16 or
// msg18 of "TESSARfmMain"; lenient mode never fails. Not valid settings give "".
std::string ConvertLine(const ConversionSettings& settings, std::string_view line, bool strict,
                        Messaggi& messaggi);

// As ConvertLine, into out, without raising or looking up messages: false
// (out emptied, fault set) when strict conversion fails.
bool ConvertLineInto(const ConversionSettings& settings, std::string_view line, bool strict, std::string& out,
                     ConversionFault* fault = nullptr);

}  // namespace tessar
