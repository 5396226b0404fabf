#pragma once
#include <string_view>

// Built-in Italian texts of the start-up's catalogue unit "dm_main".
namespace tessar::dm_main {

inline constexpr std::string_view kUnita = "dm_main";

inline constexpr std::string_view kMsg03 =
    "La versione del database \"%s\" [%s] è maggiore della versione del programma [%s].";
inline constexpr std::string_view kMsg06 =
    "Il programma è stato aggiornato alla nuova versione [%s] dalla versione precedente [%s].\r\n"
    "Verranno effettuate automaticamente le conversioni di dati necessarie.";
inline constexpr std::string_view kMsg07 =
    "File di configurazione non trovato.\r\nVerrà creato e inizializzato.\r\n";
inline constexpr std::string_view kMsg08 =
    "%s\r\nsembra essere il file di configurazione di un'altra applicazione\r\n\"%s\".";
inline constexpr std::string_view kMsg09 = "Errore sul file di configurazione:\r\n%s\r\n%s";
inline constexpr std::string_view kMsg37 = "Errore inatteso durante l'inizializzazione della procedura:";

}  // namespace tessar::dm_main
