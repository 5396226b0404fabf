/*
 * Gathers every text of the queue actions into one constexpr table under a single unit name, and
 * exposes each row through a named constant found by id at compile time. The id prefixes group the
 * rows: elenco for the listing, fatto for completed actions, rifiuto for refusals, registro for
 * the action log, invio and stato for what runs and the status report say, scheda for the window
 * tab, and conferma for the questions asked before an action.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the operator's queue actions (list, hold,
// release, show, send again) and of what the runs and "/status" say about
// held files: catalogue unit "azioni_coda".
namespace tessar::azioni_coda {

inline constexpr std::string_view kUnit = "azioni_coda";

// The constants pick rows by id string, not by position. A constant reaches its row only when the
// id at its lookup matches the table's spelling exactly, so reordering rows changes nothing for
// callers.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "elenco01", "coda di trasmissione \"%s\": %s file in ordine di invio, %s trattenuti in \"%s\"."},
    {kUnit, "elenco02", "N."},
    {kUnit, "elenco03", "Stato"},
    {kUnit, "elenco04", "in coda"},
    {kUnit, "elenco05", "trattenuto"},
    {kUnit, "fatto01",
     "file \"%s\" trattenuto in \"%s\": la trasmissione non lo invia e prosegue con i successivi."},
    {kUnit, "fatto02",
     "file \"%s\" rimesso nella coda di trasmissione: sarà inviato al suo posto nell'ordine."},
    {kUnit, "fatto03",
     "file \"%s\" rimesso nella coda di trasmissione come \"%s\": sarà inviato dopo ogni file ora in coda."},
    {kUnit, "rifiuto01", "manca il nome del file: %s=NOME."},
    {kUnit, "rifiuto02", "\"%s\" non è un semplice nome di file (senza \"/\", diverso da \".\" e \"..\")."},
    {kUnit, "rifiuto03", "il file \"%s\" non si trova in \"%s\"."},
    {kUnit, "rifiuto04", "\"%s\" in \"%s\" è un collegamento: non viene seguito."},
    {kUnit, "rifiuto05", "\"%s\" in \"%s\" non è un file regolare."},
    {kUnit, "rifiuto06", "\"%s\" non è un file della coda di trasmissione: il nome non contiene due \"!\"."},
    {kUnit, "rifiuto07", "in \"%s\" c'è già un file \"%s\"."},
    {kUnit, "rifiuto08", "\"%s\" non è una cartella: non vi si possono mettere file."},
    {kUnit, "rifiuto09", "file \"%s\" non spostato: %s"},
    {kUnit, "rifiuto10", "file \"%s\" non copiato nella coda di trasmissione: %s"},
    {kUnit, "rifiuto11",
     "nessun nome della coda di trasmissione può seguire \"%s\": il file non è stato rimesso in coda."},
    {kUnit, "rifiuto12",
     "azione non eseguita: è in corso un'altra esecuzione del programma (una trasmissione o una finestra "
     "aperta); niente è stato cambiato, riprovare al suo termine."},
    {kUnit, "rifiuto13",
     "il file \"%s\" non si trova né nella coda di trasmissione, né tra i trattenuti, né tra gli inviati."},
    {kUnit, "rifiuto14", "file \"%s\" non leggibile: %s"},
    {kUnit, "registro01", "registro delle azioni \"%s\" non aggiornato: %s"},
    {kUnit, "invio01",
     "ATTENZIONE: il file \"%s\" è trattenuto in \"%s\": la trasmissione non lo invia finché non viene "
     "rilasciato."},
    {kUnit, "stato01", "trattenuti %s file, il più vecchio \"%s\" da %s ore"},
    {kUnit, "invio02",
     "il file \"%s\" è stato rifiutato e i file che lo seguono restano in coda: per lasciarli passare lo si "
     "può mettere da parte (\"Metti da parte\" nella scheda \"Coda\", oppure tessar /hold=%s)."},
    {kUnit, "scheda01",
     "L'ultima trasmissione si è fermata sul file \"%s\", rifiutato dal portale: i file che lo seguono "
     "restano in coda. Per lasciarli passare, selezionarlo e premere \"Metti da parte\"."},
    {kUnit, "scheda02", "File inviati, i più recenti per primi (al massimo %s):"},
    {kUnit, "scheda03", "Nessun file inviato nel percorso di salvataggio."},
    {kUnit, "scheda04", "%s, come lo riceve il portale"},
    {kUnit, "scheda05", "Chiudi"},
    {kUnit, "conferma01",
     "Mettere da parte il file \"%s\"?\r\n\r\nLa trasmissione non lo invierà e proseguirà con i file "
     "successivi, finché non sarà rimesso in coda."},
    {kUnit, "conferma02",
     "Rimettere in coda il file \"%s\"?\r\n\r\nSarà inviato al suo posto nell'ordine, alla prossima "
     "trasmissione."},
    {kUnit, "conferma03",
     "Reinviare il file \"%s\"?\r\n\r\nUna copia sarà messa in coda dopo ogni file ora in coda e inviata "
     "alla prossima trasmissione."},
};

// kListHeader fills four %s in order: the queue, the number of queued files, the number held, and
// the folder holding them. For example, "coda di trasmissione "q": 3 file in ordine di invio, 1
// trattenuti in "h"."
inline constexpr MessageRecord kListHeader = FindRecord(kTable, "elenco01");
inline constexpr MessageRecord kListPosition = FindRecord(kTable, "elenco02");
inline constexpr MessageRecord kListState = FindRecord(kTable, "elenco03");
// kStateQueued and kStateHeld are the two values the listing shows under the kListState column.
inline constexpr MessageRecord kStateQueued = FindRecord(kTable, "elenco04");
inline constexpr MessageRecord kStateHeld = FindRecord(kTable, "elenco05");
inline constexpr MessageRecord kHeld = FindRecord(kTable, "fatto01");
inline constexpr MessageRecord kReleased = FindRecord(kTable, "fatto02");
// kResent differs from kReleased by naming a second file. The copy goes back under a new name,
// shown by the second %s, and is placed after every file now queued.
inline constexpr MessageRecord kResent = FindRecord(kTable, "fatto03");
inline constexpr MessageRecord kNoName = FindRecord(kTable, "rifiuto01");
inline constexpr MessageRecord kNotPlainName = FindRecord(kTable, "rifiuto02");
inline constexpr MessageRecord kNotFound = FindRecord(kTable, "rifiuto03");
inline constexpr MessageRecord kIsLink = FindRecord(kTable, "rifiuto04");
inline constexpr MessageRecord kNotRegular = FindRecord(kTable, "rifiuto05");
// kNotQueueName's text states the rule a queue file's name must meet: it contains two "!"
// characters.
inline constexpr MessageRecord kNotQueueName = FindRecord(kTable, "rifiuto06");
inline constexpr MessageRecord kTargetExists = FindRecord(kTable, "rifiuto07");
inline constexpr MessageRecord kNotAFolder = FindRecord(kTable, "rifiuto08");
inline constexpr MessageRecord kNotMoved = FindRecord(kTable, "rifiuto09");
inline constexpr MessageRecord kNotCopied = FindRecord(kTable, "rifiuto10");
inline constexpr MessageRecord kNoNameAfter = FindRecord(kTable, "rifiuto11");
// kLocked takes no value; it tells the operator that nothing was changed because another run or an
// open window holds the program.
inline constexpr MessageRecord kLocked = FindRecord(kTable, "rifiuto12");
inline constexpr MessageRecord kNowhere = FindRecord(kTable, "rifiuto13");
inline constexpr MessageRecord kNotReadable = FindRecord(kTable, "rifiuto14");
inline constexpr MessageRecord kLogNotWritten = FindRecord(kTable, "registro01");
inline constexpr MessageRecord kHeldInRun = FindRecord(kTable, "invio01");
inline constexpr MessageRecord kStatusHeld = FindRecord(kTable, "stato01");
// The second %s of kRefusedInRun completes the command-line switch "/hold=", which is a command
// and not a word to translate.
inline constexpr MessageRecord kRefusedInRun = FindRecord(kTable, "invio02");
inline constexpr MessageRecord kTabRefusal = FindRecord(kTable, "scheda01");
// kTabBackups takes one value, the largest number of sent files the tab lists.
inline constexpr MessageRecord kTabBackups = FindRecord(kTable, "scheda02");
inline constexpr MessageRecord kTabNoBackups = FindRecord(kTable, "scheda03");
inline constexpr MessageRecord kViewTitle = FindRecord(kTable, "scheda04");
inline constexpr MessageRecord kViewClose = FindRecord(kTable, "scheda05");
// The three conferma texts use "\r\n\r\n" to leave an empty line between the question and its
// explanation. Each takes the file name as its only %s.
inline constexpr MessageRecord kConfirmHold = FindRecord(kTable, "conferma01");
inline constexpr MessageRecord kConfirmRelease = FindRecord(kTable, "conferma02");
inline constexpr MessageRecord kConfirmResend = FindRecord(kTable, "conferma03");

}  // namespace tessar::azioni_coda
