#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the window front's own catalogue unit "gui": the
// buttons of the message boxes, the credentials dialog, and "locale", the
// language's code for Qt's own texts (the file dialog, an edit field's menu),
// which each language file sets to its own ("en").
namespace tessar::gui_messages {

inline constexpr std::string_view kUnit = "gui";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "OK"},
    {kUnit, "msg02", "Annulla"},
    {kUnit, "msg03", "Il server %s richiede nome utente e password."},
    {kUnit, "msg04", "Il server proxy %s richiede nome utente e password."},
    {kUnit, "msg06", "Nome utente"},
    {kUnit, "msg07", "Password"},
    {kUnit, "msg08", "Autenticazione richiesta"},
    {kUnit, "locale", "it"},
};

inline constexpr MessageRecord kLocale = FindRecord(kTable, "locale");

}  // namespace tessar::gui_messages
