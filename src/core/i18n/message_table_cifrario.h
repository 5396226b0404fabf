#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in texts of the password cipher's catalogue unit "cifrario". The key
// file is read before the start-up has its catalogue, so the cipher takes
// them through RecordText. "BlowFish error" and the self-test's text are the
// cipher's own fixed wording; a translation may still replace them.
namespace tessar::cifrario {

inline constexpr std::string_view kUnit = "cifrario";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "BlowFish error"},
    {kUnit, "msg02", "BlowFish error: chiave o testo oltre %s byte"},
    {kUnit, "msg03", "BlowFish self-test failed !"},
    {kUnit, "msg04", "la password cifrata (%s byte) supera il limite di %s byte."},
    {kUnit, "chiave01", "file della chiave password non valido \"%s\": %s"},
    {kUnit, "chiave02", "il file non si apre."},
    {kUnit, "chiave03", "il file non si legge."},
    {kUnit, "chiave04", "il file supera %s byte."},
    {kUnit, "chiave05", "manca la chiave."},
    {kUnit, "chiave06", "la chiave supera %s byte."},
    {kUnit, "chiave07", "più di due righe."},
    {kUnit, "chiave08", "il blocco iniziale non è di 16 cifre esadecimali."},
};

inline constexpr MessageRecord kBlowFishError = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kTooLong = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kSelfTestFailed = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kStoredTooLong = FindRecord(kTable, "msg04");
inline constexpr MessageRecord kKeyFileInvalid = FindRecord(kTable, "chiave01");
inline constexpr MessageRecord kKeyFileNotOpened = FindRecord(kTable, "chiave02");
inline constexpr MessageRecord kKeyFileNotRead = FindRecord(kTable, "chiave03");
inline constexpr MessageRecord kKeyFileTooLong = FindRecord(kTable, "chiave04");
inline constexpr MessageRecord kKeyMissing = FindRecord(kTable, "chiave05");
inline constexpr MessageRecord kKeyTooLong = FindRecord(kTable, "chiave06");
inline constexpr MessageRecord kTooManyLines = FindRecord(kTable, "chiave07");
inline constexpr MessageRecord kBadInitialBlock = FindRecord(kTable, "chiave08");

}  // namespace tessar::cifrario
