#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the base window's catalogue unit "f_padre".
namespace tessar::f_padre {

inline constexpr std::string_view kUnit = "f_padre";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "Lista finestre aperte:"},
    {kUnit, "msg02", "Uscire da %s ?"},
    {kUnit, "msg03", "Chiudere tutte le finestre aperte prima di avviare questa funzione."},
};

}  // namespace tessar::f_padre
