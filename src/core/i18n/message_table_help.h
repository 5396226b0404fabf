#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the user guide's catalogue unit "help": what F1
// says when the guide cannot be shown.
namespace tessar::help_messages {

inline constexpr std::string_view kUnit = "help";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "Guida in linea non trovata:\r\n%s"},
    {kUnit, "msg02",
     "Nessun programma del desktop ha potuto aprire la guida in linea.\r\nLa guida è il file:\r\n%s"},
};

inline constexpr MessageRecord kGuideNotFound = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kGuideNotOpened = FindRecord(kTable, "msg02");

}  // namespace tessar::help_messages
