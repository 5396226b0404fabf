/*
 * Declares the operator tools' texts in one constexpr table under a single unit name, and binds
 * each row to a named constant by id at compile time. The coda rows serve the queue tab's columns,
 * summaries, ages and sizes; the conn rows serve the connection test's dialog.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the window's operator tools: the "Coda" tab and
// the connection test's dialog; catalogue unit "strumenti".
namespace tessar::gui_tools_messages {

inline constexpr std::string_view kUnit = "strumenti";

// Rows are found by id string. A row added here is reached by name only once a constant names its
// id.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "coda01", "File"},
    {kUnit, "coda02", "Dimensione"},
    {kUnit, "coda03", "Righe"},
    {kUnit, "coda04", "In coda da"},
    {kUnit, "coda05", "Nessun file in attesa di trasmissione."},
    {kUnit, "coda06", "%s file in attesa di trasmissione, %s in tutto."},
    {kUnit, "coda07", "Nessuna trasmissione registrata nel percorso di salvataggio."},
    {kUnit, "coda08", "%s (codice %s): inviati %s file (%s), rifiutati %s"},
    {kUnit, "coda09", "nessuno"},
    {kUnit, "coda10", "%s g %s h"},
    {kUnit, "coda11", "%s h %s min"},
    {kUnit, "coda12", "%s min"},
    {kUnit, "coda13", "%s byte"},
    {kUnit, "coda14", "%s KB"},
    {kUnit, "coda15", "%s MB"},
    {kUnit, "conn01", "Verifica connessione"},
    {kUnit, "conn02", "Verifica in corso..."},
    {kUnit, "conn03", "Tutte le verifiche sono riuscite."},
    {kUnit, "conn04", "Verifica non riuscita: vedere la riga segnata ERR."},
    {kUnit, "conn05", "Chiudi"},
};

inline constexpr MessageRecord kColumnFile = FindRecord(kTable, "coda01");
inline constexpr MessageRecord kColumnSize = FindRecord(kTable, "coda02");
inline constexpr MessageRecord kColumnLines = FindRecord(kTable, "coda03");
inline constexpr MessageRecord kColumnAge = FindRecord(kTable, "coda04");
inline constexpr MessageRecord kQueueEmpty = FindRecord(kTable, "coda05");
inline constexpr MessageRecord kQueueSummary = FindRecord(kTable, "coda06");
inline constexpr MessageRecord kNoLastRun = FindRecord(kTable, "coda07");
// kLastRunOutcome takes five values in order: a first value, the code, the number of files sent,
// their size, and the number refused.
inline constexpr MessageRecord kLastRunOutcome = FindRecord(kTable, "coda08");
inline constexpr MessageRecord kNoError = FindRecord(kTable, "coda09");
// Ages come in three forms: days with hours, hours with minutes, or minutes alone. For example,
// kAgeDays with 2 and 5 reads "2 g 5 h". Which form applies is left to the caller.
inline constexpr MessageRecord kAgeDays = FindRecord(kTable, "coda10");
inline constexpr MessageRecord kAgeHours = FindRecord(kTable, "coda11");
inline constexpr MessageRecord kAgeMinutes = FindRecord(kTable, "coda12");
// Sizes likewise come in bytes, KB or MB. Each form has a single %s for the number already scaled
// by the caller.
inline constexpr MessageRecord kSizeBytes = FindRecord(kTable, "coda13");
inline constexpr MessageRecord kSizeKilobytes = FindRecord(kTable, "coda14");
inline constexpr MessageRecord kSizeMegabytes = FindRecord(kTable, "coda15");
inline constexpr MessageRecord kConnectionTitle = FindRecord(kTable, "conn01");
inline constexpr MessageRecord kConnectionRunning = FindRecord(kTable, "conn02");
inline constexpr MessageRecord kConnectionPassed = FindRecord(kTable, "conn03");
inline constexpr MessageRecord kConnectionFailed = FindRecord(kTable, "conn04");
inline constexpr MessageRecord kConnectionClose = FindRecord(kTable, "conn05");

}  // namespace tessar::gui_tools_messages
