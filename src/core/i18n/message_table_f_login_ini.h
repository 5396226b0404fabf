#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the configuration dialog's catalogue unit
// "f_login_ini" besides its captions: the file-open dialog's filter, in the
// form "description|pattern|description|pattern...".
namespace tessar::f_login_ini {

inline constexpr std::string_view kUnit = "f_login_ini";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "File di configurazione (*.ini)|*.ini"},
};

inline constexpr MessageRecord kIniFileFilter = FindRecord(kTable, "msg01");

}  // namespace tessar::f_login_ini
