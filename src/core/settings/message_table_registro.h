#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the per-user store's catalogue unit "registro".
// Settings comes before the catalogue: its table sits here, the catalogue
// lists it with the others, and RecordText gives it in the language in use.
namespace tessar::registro_messages {

inline constexpr std::string_view kUnit = "registro";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "[dm_util.Registro,%s] nessuna chiave del registro aperta."},
    {kUnit, "msg02", "[dm_util.Registro,WriteString] impossibile creare la chiave \"%s\"."},
    {kUnit, "msg03", "[dm_util.Registro,EraseSection] sezione vuota: la chiave aperta non si cancella."},
    {kUnit, "msg04", "[dm_util.Registro,EraseSection] impossibile cancellare \"%s\": %s"},
};

inline constexpr MessageRecord kNoKeyOpen = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kCannotCreateKey = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kEmptySection = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kCannotErase = FindRecord(kTable, "msg04");

}  // namespace tessar::registro_messages
