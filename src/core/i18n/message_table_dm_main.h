/*
 * Holds the start-up's texts as a constexpr table keyed by id, and binds each row to a named
 * constant found at compile time. The ids are not consecutive (msg03, msg06, msg37, agg01), since
 * lookup goes by id string and never by position.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the start-up's catalogue unit "dm_main".
namespace tessar::dm_main {

inline constexpr std::string_view kUnit = "dm_main";

// The "\r\n" in msg06, msg07 and msg09 break the text into separate lines in the box that shows
// it. msg07 also ends with one.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg03", "La versione del database \"%s\" [%s] è maggiore della versione del programma [%s]."},
    {kUnit, "msg06",
     "Il programma è stato aggiornato alla nuova versione [%s] dalla versione precedente [%s].\r\n"
     "Verranno effettuate automaticamente le conversioni di dati necessarie."},
    {kUnit, "msg07", "File di configurazione non trovato.\r\nVerrà creato e inizializzato.\r\n"},
    {kUnit, "msg08", "%s\r\nsembra essere il file di configurazione di un'altra applicazione\r\n\"%s\"."},
    {kUnit, "msg09", "Errore sul file di configurazione:\r\n%s\r\n%s"},
    {kUnit, "msg37", "Errore inatteso durante l'inizializzazione della procedura:"},
    {kUnit, "agg01",
     "file di configurazione \"%s\" aggiornato senza chiedere dalla versione %s alla %s (nessuno può "
     "rispondere); il file precedente è conservato in \"%s\"."},
    {kUnit, "agg02", "impossibile conservare la copia del file di configurazione"},
};

inline constexpr MessageRecord kNewerConfiguration = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kUpgradeQuestion = FindRecord(kTable, "msg06");
inline constexpr MessageRecord kCreateMissingConfiguration = FindRecord(kTable, "msg07");
inline constexpr MessageRecord kOtherProgramsConfiguration = FindRecord(kTable, "msg08");
inline constexpr MessageRecord kConfigurationError = FindRecord(kTable, "msg09");
inline constexpr MessageRecord kStartUpError = FindRecord(kTable, "msg37");
// kUpgradedUnasked takes four values: the configuration file, the old version, the new version,
// and where the previous file is kept.
inline constexpr MessageRecord kUpgradedUnasked = FindRecord(kTable, "agg01");
inline constexpr MessageRecord kCopyNotKept = FindRecord(kTable, "agg02");

}  // namespace tessar::dm_main
