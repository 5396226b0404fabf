/*
 * Default Italian texts of the console unit. The message box captions and answer words are taken
 * from the TestiConsole constants rather than written out again. The unit also holds the
 * configuration file prompt and the refusal given when no file can be asked for. The records sit
 * in one constexpr array, with a constant per record picked by id.
 */
#pragma once
#include <string_view>

#include "core/i18n/message_record.h"
#include "core/ui/console_messages.h"

// Built-in Italian texts of the console's catalogue unit "console": the
// message boxes' captions and answers (kept beside the boxes, which come
// before the catalogue) and the console front's own texts.
namespace tessar::console {

inline constexpr std::string_view kUnita = "console";

// The first eight records take their default text from TestiConsole, so editing the Italian there
// changes this catalogue default as well.
inline constexpr MessageRecord kTabella[] = {
    {kUnita, "errore", TestiConsole::kErrore},
    {kUnita, "domanda", TestiConsole::kDomanda},
    {kUnita, "avviso", TestiConsole::kAvviso},
    {kUnita, "informazione", TestiConsole::kInformazione},
    {kUnita, "rispostaok", TestiConsole::kRispostaOk},
    {kUnita, "rispostaannulla", TestiConsole::kRispostaAnnulla},
    {kUnita, "chiediok", TestiConsole::kChiediOk},
    {kUnita, "chiediannulla", TestiConsole::kChiediAnnulla},
    {kUnita, "msg01", "Selezione file di configurazione"},
    {kUnita, "msg02", "Nome file [%s]: "},
    {kUnita, "msg03",
     "nessun file di configurazione indicato con /ini=FILE né ricordato dall'ultimo avvio, e senza un "
     "terminale non se ne può chiedere uno (proposto: %s). Avvio interrotto."},
};

inline constexpr MessageRecord kErrore = FindRecord(kTabella, "errore");
inline constexpr MessageRecord kDomanda = FindRecord(kTabella, "domanda");
inline constexpr MessageRecord kAvviso = FindRecord(kTabella, "avviso");
inline constexpr MessageRecord kInformazione = FindRecord(kTabella, "informazione");
inline constexpr MessageRecord kRispostaOk = FindRecord(kTabella, "rispostaok");
inline constexpr MessageRecord kRispostaAnnulla = FindRecord(kTabella, "rispostaannulla");
inline constexpr MessageRecord kChiediOk = FindRecord(kTabella, "chiediok");
inline constexpr MessageRecord kChiediAnnulla = FindRecord(kTabella, "chiediannulla");
inline constexpr MessageRecord kMsg01 = FindRecord(kTabella, "msg01");
// kMsg02 is a prompt ending in ": " with no line break. Its bracketed slot shows a proposed file
// name, e.g. "Nome file [config.ini]: ".
inline constexpr MessageRecord kMsg02 = FindRecord(kTabella, "msg02");
// kMsg03 has a single slot, the proposed file, and it names the /ini=FILE switch in the text
// itself.
inline constexpr MessageRecord kMsg03 = FindRecord(kTabella, "msg03");

}  // namespace tessar::console
