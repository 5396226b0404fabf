/*
 * Default Italian texts of the dm_main unit: version checks, a missing or foreign configuration
 * file, and an unexpected start-up failure. They are kept as one constexpr array of records, with
 * a constant for each picked out by id.
 */
#pragma once
#include <string_view>

#include "core/i18n/message_record.h"

// Built-in Italian texts of the start-up's catalogue unit "dm_main".
namespace tessar::dm_main {

inline constexpr std::string_view kUnita = "dm_main";

// Ids are keys, not positions, so the gaps between msg03, msg06 and msg37 do no harm. Lines break
// with \r\n inside the texts, and msg07 also ends with one.
inline constexpr MessageRecord kTabella[] = {
    {kUnita, "msg03", "La versione del database \"%s\" [%s] è maggiore della versione del programma [%s]."},
    {kUnita, "msg06",
     "Il programma è stato aggiornato alla nuova versione [%s] dalla versione precedente [%s].\r\n"
     "Verranno effettuate automaticamente le conversioni di dati necessarie."},
    {kUnita, "msg07", "File di configurazione non trovato.\r\nVerrà creato e inizializzato.\r\n"},
    {kUnita, "msg08", "%s\r\nsembra essere il file di configurazione di un'altra applicazione\r\n\"%s\"."},
    {kUnita, "msg09", "Errore sul file di configurazione:\r\n%s\r\n%s"},
    {kUnita, "msg37", "Errore inatteso durante l'inizializzazione della procedura:"},
};

inline constexpr MessageRecord kMsg03 = FindRecord(kTabella, "msg03");
inline constexpr MessageRecord kMsg06 = FindRecord(kTabella, "msg06");
inline constexpr MessageRecord kMsg07 = FindRecord(kTabella, "msg07");
inline constexpr MessageRecord kMsg08 = FindRecord(kTabella, "msg08");
inline constexpr MessageRecord kMsg09 = FindRecord(kTabella, "msg09");
inline constexpr MessageRecord kMsg37 = FindRecord(kTabella, "msg37");

}  // namespace tessar::dm_main
