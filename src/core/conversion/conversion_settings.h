#pragma once
#include <cstdint>
#include <string>

namespace tessar {

// The validated parameters of the line conversion. Positions are 1-based
// columns of the input line; a reason or terminal pair of 0/0 means "absent".
struct ConversionSettings {
  bool Valid = false;
  int32_t RequiredLength = 0;  // the largest end column of all fields
  int32_t BadgePosition = 0;
  int32_t BadgeLength = 0;
  int32_t YearPosition = 0;
  int32_t MonthPosition = 0;
  int32_t DayPosition = 0;
  int32_t HourPosition = 0;
  int32_t MinutePosition = 0;
  int32_t DirectionPosition = 0;
  std::string EntryCharacter;
  std::string ExitCharacter;
  int32_t CanteenPosition = 0;
  std::string CanteenSequence;
  int32_t ReasonPosition = 0;
  int32_t ReasonLength = 0;
  int32_t TerminalPosition = 0;
  int32_t TerminalLength = 0;
};

}  // namespace tessar
