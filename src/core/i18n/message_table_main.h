/*
 * Keeps the main window's texts in a constexpr table under one unit name, and names every row
 * through a compile-time lookup by id. Callers refer only to the constants, so an id appears in
 * the table and at one lookup.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the main window's catalogue unit "TESSARfmMain".
namespace tessar::fm_main {

inline constexpr std::string_view kUnit = "TESSARfmMain";

// Rows mix placeholder kinds. msg14 takes two integers, the removed character's code and its
// position; msg16 takes one integer, the required length. The others take strings or nothing.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "ERRORE:"},
    {kUnit, "msg02", "valore vuoto:"},
    {kUnit, "msg03", "valore non ammesso:"},
    {kUnit, "msg04", "il percorso \"%s\" non esiste o non è scrivibile."},
    {kUnit, "msg07", "esecuzione chiamata webservice ..."},
    {kUnit, "msg08", "chiamata eseguita con successo."},
    {kUnit, "msg09", "chiamata fallita lato portale."},
    {kUnit, "msg10", "caricamento file in corso ..."},
    {kUnit, "msg11", "trovati %s file nella coda di trasmissione."},
    {kUnit, "msg12",
     "non riuscito spostamento file \"%s\". verificare che non sia aperto da un'altra applicazione e che "
     "l'utente corrente abbia i diritti di scrittura sul file."},
    {kUnit, "msg14", "eliminato carattere non valido (%d) da posizione %d del file in trasmissione."},
    {kUnit, "msg15", "richiesta la conversione ma i parametri non sono validi."},
    {kUnit, "msg16", "riga di transazione ha una lunghezza inferiore a quella richiesta (%d)."},
    {kUnit, "msg18", "carattere senso transazione (%s) non ammesso."},
    {kUnit, "msg19", "conversione file in corso ..."},
    {kUnit, "msg20", "parametri di conversione salvati."},
    {kUnit, "msg21", "file \"%s\" non trovato."},
    {kUnit, "msg22", "trasmissione interrotta dall'operatore."},
    {kUnit, "msg23", "È in corso una trasmissione.\r\nInterromperla e uscire da %s ?"},
};

// kErrorPrefix, kEmptyValue and kValueNotAllowed end with ":" and take no value, so they read as
// prefixes a caller follows with its own text.
inline constexpr MessageRecord kErrorPrefix = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kEmptyValue = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kValueNotAllowed = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kFolderNotWritable = FindRecord(kTable, "msg04");
inline constexpr MessageRecord kCallingService = FindRecord(kTable, "msg07");
inline constexpr MessageRecord kCallSucceeded = FindRecord(kTable, "msg08");
inline constexpr MessageRecord kCallRefused = FindRecord(kTable, "msg09");
inline constexpr MessageRecord kLoadingFile = FindRecord(kTable, "msg10");
inline constexpr MessageRecord kQueueFilesFound = FindRecord(kTable, "msg11");
inline constexpr MessageRecord kMoveFailed = FindRecord(kTable, "msg12");
inline constexpr MessageRecord kInvalidCharacterRemoved = FindRecord(kTable, "msg14");
inline constexpr MessageRecord kConversionSettingsInvalid = FindRecord(kTable, "msg15");
inline constexpr MessageRecord kLineTooShort = FindRecord(kTable, "msg16");
inline constexpr MessageRecord kDirectionNotAllowed = FindRecord(kTable, "msg18");
inline constexpr MessageRecord kConvertingFile = FindRecord(kTable, "msg19");
inline constexpr MessageRecord kConversionSettingsSaved = FindRecord(kTable, "msg20");
inline constexpr MessageRecord kFileNotFound = FindRecord(kTable, "msg21");
inline constexpr MessageRecord kStoppedByOperator = FindRecord(kTable, "msg22");
// kStopRunAndExitQuestion puts its question on the line after "\r\n" and takes one value, named in
// "uscire da %s".
inline constexpr MessageRecord kStopRunAndExitQuestion = FindRecord(kTable, "msg23");

}  // namespace tessar::fm_main
