/*
 * Holds the one table of the keys of section "conversion". Each entry pairs a key name with the
 * ConversionFields member it loads into and, for a number or text, the ConversionSettings member
 * it is stored from. ConversionKeys hands the table out as a span. The order is the writing order:
 * SaveConversionSettings stops right after the switch when conversion is off or the settings are
 * invalid, so "enabled" must stay the first entry.
 */
#include "core/conversion/conversion_keys.h"

#include "core/conversion/conversion_tab.h"

namespace tessar {

namespace {

using K = ConversionKey::Kind;
using F = ConversionFields;
using S = ConversionSettings;

constexpr ConversionKey kKeys[] = {
    {.key = "enabled", .kind = K::Switch, .tick = &F::cbConv},
    {.key = "badge-pos", .edit = &F::edConvBadgePos, .number = &S::BadgePosition},
    {.key = "badge-len", .edit = &F::edConvBadgeLun, .number = &S::BadgeLength},
    {.key = "date-year-pos", .edit = &F::edConvAnnoPos, .number = &S::YearPosition},
    {.key = "date-month-pos", .edit = &F::edConvMesePos, .number = &S::MonthPosition},
    {.key = "date-day-pos", .edit = &F::edConvGiorPos, .number = &S::DayPosition},
    {.key = "time-hour-pos", .edit = &F::edConvOrePos, .number = &S::HourPosition},
    {.key = "time-min-pos", .edit = &F::edConvMinPos, .number = &S::MinutePosition},
    {.key = "direction-pos", .edit = &F::edConvSensoPos, .number = &S::DirectionPosition},
    {.key = "direction-entry",
     .kind = K::Text,
     .edit = &F::edConvSensoE,
     .text = &S::EntryCharacter,
     .defaultText = "E"},
    {.key = "direction-exit",
     .kind = K::Text,
     .edit = &F::edConvSensoU,
     .text = &S::ExitCharacter,
     .defaultText = "U"},
    {.key = "canteen-pos", .edit = &F::edConvMensaPos, .number = &S::CanteenPosition},
    {.key = "canteen-sequence",
     .kind = K::Text,
     .edit = &F::edConvMensaSeq,
     .text = &S::CanteenSequence,
     .defaultText = "M"},
    {.key = "reason-pos", .edit = &F::edConvCausPos, .number = &S::ReasonPosition},
    {.key = "reason-len", .edit = &F::edConvCausLun, .number = &S::ReasonLength},
    {.key = "terminal-pos", .edit = &F::edConvTermPos, .number = &S::TerminalPosition},
    {.key = "terminal-len", .edit = &F::edConvTermLun, .number = &S::TerminalLength},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ConversionKey> ConversionKeys() {
  return kKeys;
}

}  // namespace tessar
