#pragma once
#include <string_view>

// Built-in Italian texts of the main window's catalogue unit "TESSARfmMain".
namespace tessar::fm_main {

inline constexpr std::string_view kUnita = "TESSARfmMain";

inline constexpr std::string_view kMsg01 = "ERRORE:";
inline constexpr std::string_view kMsg02 = "valore vuoto:";
inline constexpr std::string_view kMsg03 = "valore non ammesso:";
inline constexpr std::string_view kMsg04 = "il percorso \"%s\" non esiste o non è scrivibile.";
inline constexpr std::string_view kMsg07 = "esecuzione chiamata webservice ...";
inline constexpr std::string_view kMsg08 = "chiamata eseguita con successo.";
inline constexpr std::string_view kMsg09 = "chiamata fallita lato portale.";
inline constexpr std::string_view kMsg10 = "caricamento file in corso ...";
inline constexpr std::string_view kMsg11 = "trovati %s file nella coda di trasmissione.";
inline constexpr std::string_view kMsg12 =
    "non riuscito spostamento file \"%s\". verificare che non sia aperto da un'altra applicazione e che "
    "l'utente corrente abbia i diritti di scrittura sul file.";
inline constexpr std::string_view kMsg14 =
    "eliminato carattere non valido (%d) da posizione %d del file in trasmissione.";
inline constexpr std::string_view kMsg15 = "richiesta la conversione ma i parametri non sono validi.";
inline constexpr std::string_view kMsg16 =
    "riga di transazione ha una lunghezza inferiore a quella richiesta (%d).";
inline constexpr std::string_view kMsg18 = "carattere senso transazione (%s) non ammesso.";
inline constexpr std::string_view kMsg19 = "conversione file in corso ...";
inline constexpr std::string_view kMsg20 = "parametri di conversione salvati.";
inline constexpr std::string_view kMsg21 = "file \"%s\" non trovato.";

}  // namespace tessar::fm_main
