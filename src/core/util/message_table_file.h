#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the file helpers' catalogue unit "file": the
// errors of a file operation, each with the file's name and the system's
// reason ("No such file or directory (errno=2)", as the system gives it).
// Util comes before the catalogue: its table sits here, the catalogue lists
// it with the others, and RecordText gives it in the language in use.
namespace tessar::file_messages {

inline constexpr std::string_view kUnit = "file";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "impossibile leggere il file \"%s\": %s"},
    {kUnit, "msg02", "impossibile creare il file \"%s\": %s"},
    {kUnit, "msg03", "errore di scrittura del file \"%s\": %s"},
    {kUnit, "msg04", "impossibile aprire il file \"%s\": %s"},
    {kUnit, "msg05", "errore di lettura del file \"%s\": %s"},
    {kUnit, "msg06", "impossibile scrivere il file \"%s\": %s"},
    {kUnit, "msg07", "impossibile rinominare il file \"%s\": %s"},
    {kUnit, "msg08", "errore di scrittura della cartella \"%s\": %s"},
    {kUnit, "msg09", "impossibile eliminare il file \"%s\": %s"},
};

inline constexpr MessageRecord kReadFile = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kCreateFile = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kWritingFile = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kOpenFile = FindRecord(kTable, "msg04");
inline constexpr MessageRecord kReadingFile = FindRecord(kTable, "msg05");
inline constexpr MessageRecord kWriteFile = FindRecord(kTable, "msg06");
inline constexpr MessageRecord kRenameFile = FindRecord(kTable, "msg07");
inline constexpr MessageRecord kWritingFolder = FindRecord(kTable, "msg08");
inline constexpr MessageRecord kRemoveFile = FindRecord(kTable, "msg09");

}  // namespace tessar::file_messages
