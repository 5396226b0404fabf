#pragma once
#include <string_view>

#include "core/i18n/message_record.h"

// Built-in Italian texts of the start-up's catalogue unit "dm_main".
namespace tessar::dm_main {

inline constexpr std::string_view kUnit = "dm_main";

inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg03", "La versione del database \"%s\" [%s] è maggiore della versione del programma [%s]."},
    {kUnit, "msg06",
     "Il programma è stato aggiornato alla nuova versione [%s] dalla versione precedente [%s].\r\n"
     "Verranno effettuate automaticamente le conversioni di dati necessarie."},
    {kUnit, "msg07", "File di configurazione non trovato.\r\nVerrà creato e inizializzato.\r\n"},
    {kUnit, "msg08", "%s\r\nsembra essere il file di configurazione di un'altra applicazione\r\n\"%s\"."},
    {kUnit, "msg09", "Errore sul file di configurazione:\r\n%s\r\n%s"},
    {kUnit, "msg37", "Errore inatteso durante l'inizializzazione della procedura:"},
    {kUnit, "avvio01",
     "avvio interrotto: il file di configurazione \"%s\" è della versione %s e va aggiornato alla %s; senza "
     "terminale nessuno conferma. Avviare una volta il programma da un terminale e confermare."},
};

inline constexpr MessageRecord kMsg03 = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kMsg06 = FindRecord(kTable, "msg06");
inline constexpr MessageRecord kMsg07 = FindRecord(kTable, "msg07");
inline constexpr MessageRecord kMsg08 = FindRecord(kTable, "msg08");
inline constexpr MessageRecord kMsg09 = FindRecord(kTable, "msg09");
inline constexpr MessageRecord kMsg37 = FindRecord(kTable, "msg37");
inline constexpr MessageRecord kAvvio01 = FindRecord(kTable, "avvio01");

}  // namespace tessar::dm_main
