/*
 * Holds the built-in Italian texts of the main window's catalogue unit as a compile-time table and
 * gives each entry a named constant. Every row pairs kUnita with a key and a text whose %s and %d
 * slots are filled by callers. For example, msg04 takes one path, and msg14 takes a character code
 * and a position. The named constants are initialised in constant evaluation from kTabella, so
 * each holds the unit, key and text of one table row.
 */
#pragma once
#include <string_view>

#include "core/i18n/message_record.h"

// Built-in Italian texts of the main window's catalogue unit "TESSARfmMain".
namespace tessar::fm_main {

// Every row below uses this unit, so changing it moves all of them to another catalogue unit at
// once.
inline constexpr std::string_view kUnita = "TESSARfmMain";

// The keys here are distinct and skip msg05, msg06, msg13 and msg17, so those keys have no
// constant below. msg12 is split over two string literals, which the compiler joins into one text.
inline constexpr MessageRecord kTabella[] = {
    {kUnita, "msg01", "ERRORE:"},
    {kUnita, "msg02", "valore vuoto:"},
    {kUnita, "msg03", "valore non ammesso:"},
    {kUnita, "msg04", "il percorso \"%s\" non esiste o non è scrivibile."},
    {kUnita, "msg07", "esecuzione chiamata webservice ..."},
    {kUnita, "msg08", "chiamata eseguita con successo."},
    {kUnita, "msg09", "chiamata fallita lato portale."},
    {kUnita, "msg10", "caricamento file in corso ..."},
    {kUnita, "msg11", "trovati %s file nella coda di trasmissione."},
    {kUnita, "msg12",
     "non riuscito spostamento file \"%s\". verificare che non sia aperto da un'altra applicazione e che "
     "l'utente corrente abbia i diritti di scrittura sul file."},
    {kUnita, "msg14", "eliminato carattere non valido (%d) da posizione %d del file in trasmissione."},
    {kUnita, "msg15", "richiesta la conversione ma i parametri non sono validi."},
    {kUnita, "msg16", "riga di transazione ha una lunghezza inferiore a quella richiesta (%d)."},
    {kUnita, "msg18", "carattere senso transazione (%s) non ammesso."},
    {kUnita, "msg19", "conversione file in corso ..."},
    {kUnita, "msg20", "parametri di conversione salvati."},
    {kUnita, "msg21", "file \"%s\" non trovato."},
};

// Each constant passes FindRecord the key of its row rather than a position in the table.
inline constexpr MessageRecord kMsg01 = FindRecord(kTabella, "msg01");
inline constexpr MessageRecord kMsg02 = FindRecord(kTabella, "msg02");
inline constexpr MessageRecord kMsg03 = FindRecord(kTabella, "msg03");
inline constexpr MessageRecord kMsg04 = FindRecord(kTabella, "msg04");
inline constexpr MessageRecord kMsg07 = FindRecord(kTabella, "msg07");
inline constexpr MessageRecord kMsg08 = FindRecord(kTabella, "msg08");
inline constexpr MessageRecord kMsg09 = FindRecord(kTabella, "msg09");
inline constexpr MessageRecord kMsg10 = FindRecord(kTabella, "msg10");
inline constexpr MessageRecord kMsg11 = FindRecord(kTabella, "msg11");
inline constexpr MessageRecord kMsg12 = FindRecord(kTabella, "msg12");
inline constexpr MessageRecord kMsg14 = FindRecord(kTabella, "msg14");
inline constexpr MessageRecord kMsg15 = FindRecord(kTabella, "msg15");
inline constexpr MessageRecord kMsg16 = FindRecord(kTabella, "msg16");
inline constexpr MessageRecord kMsg18 = FindRecord(kTabella, "msg18");
inline constexpr MessageRecord kMsg19 = FindRecord(kTabella, "msg19");
inline constexpr MessageRecord kMsg20 = FindRecord(kTabella, "msg20");
inline constexpr MessageRecord kMsg21 = FindRecord(kTabella, "msg21");

}  // namespace tessar::fm_main
