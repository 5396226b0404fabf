#pragma once
#include "core/conversion/conversion_settings.h"

namespace tessar::testing {

// The settings of the first worked example: badge 1/8, year 10, month 12,
// day 14, hour 16, minute 18, direction 20 E/U, canteen 20 "M", reason 21/2,
// terminal 23/3; RequiredLength 25.
inline ConversionSettings Example1() {
  ConversionSettings s;
  s.Valid = true;
  s.RequiredLength = 25;
  s.BadgePosition = 1;
  s.BadgeLength = 8;
  s.YearPosition = 10;
  s.MonthPosition = 12;
  s.DayPosition = 14;
  s.HourPosition = 16;
  s.MinutePosition = 18;
  s.DirectionPosition = 20;
  s.EntryCharacter = "E";
  s.ExitCharacter = "U";
  s.CanteenPosition = 20;
  s.CanteenSequence = "M";
  s.ReasonPosition = 21;
  s.ReasonLength = 2;
  s.TerminalPosition = 23;
  s.TerminalLength = 3;
  return s;
}

}  // namespace tessar::testing
