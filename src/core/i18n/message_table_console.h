/*
 * Lists the console unit's texts in a constexpr table and names each row through an id lookup done
 * at compile time. The first eight rows take their Italian text from ConsoleTexts, so the message
 * boxes' built-in wording and the catalogue's default share one definition. The remaining rows are
 * the console front's own prompts and end-of-run summaries.
 */
#pragma once
#include <string_view>

#include "core/ui/console_user_messages.h"
#include "core/util/message_record.h"

// Built-in Italian texts of the console's catalogue unit "console": the
// message boxes' captions and answers (kept beside the boxes, which come
// before the catalogue) and the console front's own texts.
namespace tessar::console {

inline constexpr std::string_view kUnit = "console";

// Because the table itself is constexpr, each ConsoleTexts constant used as a row's text must be
// usable in a constant expression.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "errore", ConsoleTexts::kError},
    {kUnit, "domanda", ConsoleTexts::kQuestion},
    {kUnit, "avviso", ConsoleTexts::kWarning},
    {kUnit, "informazione", ConsoleTexts::kInformation},
    {kUnit, "rispostaok", ConsoleTexts::kAnswerOk},
    {kUnit, "rispostaannulla", ConsoleTexts::kAnswerCancel},
    {kUnit, "chiediok", ConsoleTexts::kAskOk},
    {kUnit, "chiediannulla", ConsoleTexts::kAskCancel},
    {kUnit, "msg01", "Selezione file di configurazione"},
    {kUnit, "msg02", "Nome file [%s]: "},
    {kUnit, "msg03",
     "nessun file di configurazione indicato con /ini=FILE né ricordato dall'ultimo avvio, e senza un "
     "terminale non se ne può chiedere uno (proposto: %s). Avvio interrotto."},
    {kUnit, "msg04", "fine della trasmissione: %s; inviati %s file, rifiutati %s, in coda %s."},
    {kUnit, "msg05",
     "fine della trasmissione, interrotta da un segnale: %s; inviati %s file, rifiutati %s, in coda %s."},
};

inline constexpr MessageRecord kError = FindRecord(kTable, "errore");
inline constexpr MessageRecord kQuestion = FindRecord(kTable, "domanda");
inline constexpr MessageRecord kWarning = FindRecord(kTable, "avviso");
inline constexpr MessageRecord kInformation = FindRecord(kTable, "informazione");
inline constexpr MessageRecord kAnswerOk = FindRecord(kTable, "rispostaok");
inline constexpr MessageRecord kAnswerCancel = FindRecord(kTable, "rispostaannulla");
inline constexpr MessageRecord kAskOk = FindRecord(kTable, "chiediok");
inline constexpr MessageRecord kAskCancel = FindRecord(kTable, "chiediannulla");
inline constexpr MessageRecord kConfigurationChoiceTitle = FindRecord(kTable, "msg01");
// kFileNamePrompt's %s shows the proposed name in brackets. The text ends with a space, so the
// answer is typed on the same line.
inline constexpr MessageRecord kFileNamePrompt = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kNoConfigurationNoTerminal = FindRecord(kTable, "msg03");
// kRunEnded and kRunEndedBySignal take the same four values in the same order: a first value, then
// the sent, refused and queued counts. A caller can therefore switch between them without changing
// its arguments.
inline constexpr MessageRecord kRunEnded = FindRecord(kTable, "msg04");
inline constexpr MessageRecord kRunEndedBySignal = FindRecord(kTable, "msg05");

}  // namespace tessar::console
