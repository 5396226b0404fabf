/*
 * Holds the default Italian texts that the operator tools print, as constexpr MessageRecord
 * entries of one array, each carrying the unit name, a short id and a printf-style text with %s
 * slots. The constants below pick single records out of that array by id at compile time. A caller
 * passes a constant to Messaggio and gets the active language's text for unit.id, or else the text
 * written here. MessageTables lists the array itself, so a record with no constant of its own is
 * still looked up at start-up and still reaches the translators' template.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the operator's tools (connection test, dry run,
// queue overview, status, progress): catalogue unit "operazioni".
namespace tessar::operazioni {

inline constexpr std::string_view kUnit = "operazioni";

// Connection test.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "test01", "indirizzo del servizio: %s"},
    {kUnit, "test02", "indirizzo non ammesso: solo http e https."},
    {kUnit, "test03", "risoluzione del nome \"%s\": %s"},
    {kUnit, "test04", "risoluzione del nome \"%s\" non riuscita: %s"},
    {kUnit, "test05", "connessione TCP a %s riuscita."},
    {kUnit, "test06", "connessione TCP a %s non riuscita: %s"},
    {kUnit, "test07", "il proxy %s inoltra la richiesta con le credenziali impostate."},
    {kUnit, "test08", "il proxy %s rifiuta le credenziali (HTTP %s)."},
    {kUnit, "test09", "il proxy %s non inoltra la richiesta: %s"},
    {kUnit, "test10", "TLS: certificato del server verificato."},
    {kUnit, "test11", "TLS: certificato del server non accettato: %s"},
    {kUnit, "test12", "certificato: soggetto \"%s\", emittente \"%s\", valido dal %s al %s."},
    {kUnit, "test13", "la spunta \"bypass\" del controllo del certificato lo accetterebbe."},
    {kUnit, "test14", "TLS: certificato accettato senza verifica (spunta \"bypass\" attiva)."},
    {kUnit, "test15", "TLS: connessione sicura non riuscita: %s"},
    {kUnit, "test16", "GET %s: risposta HTTP %s, descrizione del servizio con usws_fwbterminals_Run."},
    {kUnit, "test17", "GET %s: la risposta non è la descrizione del servizio attesa (%s)."},
    {kUnit, "test18", "GET %s non riuscita: %s"},
    {kUnit, "test19",
     "le credenziali del portale non sono verificate: il test non invia file e non chiama operazioni."},
    {kUnit, "test20", "il nome del server viene risolto dal proxy."},
    {kUnit, "test21", "verifica della connessione superata."},
    {kUnit, "test22", "verifica della connessione non superata."},
    {kUnit, "test23", "pagina HTML"},
    {kUnit, "test24", "HTTP %s"},
    {kUnit, "test25", "documento XML senza l'operazione usws_fwbterminals_Run"},
    {kUnit, "test26", "contenuto non XML"},
    {kUnit, "prova01", "prova senza trasmissione: nessun file viene creato, spostato, inviato o salvato."},
    {kUnit, "prova02", "il file transazioni genererebbe %s file di coda:"},
    {kUnit, "prova03", "  segmento %s: %s byte, %s righe"},
    {kUnit, "prova04", "file transazioni assente o vuoto: nessun nuovo file di coda."},
    {kUnit, "prova05", "coda di trasmissione come la prenderebbe l'invio:"},
    {kUnit, "prova06", "prima richiesta come verrebbe inviata (password mascherata):"},
    {kUnit, "prova07", "nessun file da inviare: nessuna richiesta."},
    {kUnit, "prova08", "esito: una trasmissione reale procederebbe."},
    {kUnit, "prova09", "esito: una trasmissione reale si fermerebbe per errore."},
    {kUnit, "conf01", "file di configurazione: %s"},
    {kUnit, "conf02", "file di configurazione \"%s\" non trovato."},
    {kUnit, "conf03", "il file di configurazione \"%s\" appartiene al programma \"%s\"."},
    {kUnit, "conf04",
     "il file di configurazione \"%s\" è stato scritto dalla versione %s, più recente di questa (%s)."},
    {kUnit, "conf05",
     "il file di configurazione è della versione %s: una trasmissione senza terminale lo aggiornerebbe da "
     "sé, conservando accanto il file attuale."},
    {kUnit, "conf06", "file di configurazione \"%s\" non leggibile: %s"},
    {kUnit, "coda01",
     "ATTENZIONE: il file \"%s\" attende nella coda di trasmissione da %s ore (soglia %s ore)."},
    {kUnit, "coda02", "ATTENZIONE: \"%s\" nella coda di trasmissione non è un file: ignorato."},
    {kUnit, "coda03", "impossibile leggere il file della coda"},
    {kUnit, "coda04", "impossibile leggere la cartella della coda"},
    {kUnit, "trans01",
     "il file transazioni \"%s\" è un collegamento di un altro utente: non viene letto né spostato."},
    {kUnit, "trans02", "il file transazioni \"%s\" non è un file regolare: non viene letto né spostato."},
    {kUnit, "coda05",
     "nome file \"%s\" nella coda di trasmissione non valido: attese tre parti separate da \"%s\"."},
    {kUnit, "stato01", "nessun riepilogo di una trasmissione in \"%s\"."},
    {kUnit, "stato02",
     "ultima trasmissione %s, esito %s (codice %s), inviati %s file (%s byte), rifiutati %s"},
    {kUnit, "stato03", "in coda %s file"},
    {kUnit, "stato04", "il più vecchio da %s ore"},
    {kUnit, "stato05", "primo errore: %s"},
    {kUnit, "stato06", "nessuna trasmissione da %s ore"},
    {kUnit, "stato07", "coda ferma oltre %s ore"},
    {kUnit, "stato08", "riepilogo dell'ultima trasmissione \"%s\" non leggibile: %s"},
    {kUnit, "stato09", "il contenuto non è un riepilogo di questo programma"},
    {kUnit, "esito0", "nulla inviato"},
    {kUnit, "esito1", "file accettati"},
    {kUnit, "esito2", "rifiuto o errore"},
    {kUnit, "progresso01", "segmentazione: %s di %s byte"},
    {kUnit, "progresso02", "invio file %s di %s: %s"},
    {kUnit, "progresso03", "file inviati: %s di %s"},
    {kUnit, "progresso04", "nessuna operazione eseguita"},
    {kUnit, "pw01", "Nuova password del portale per \"%s\": "},
    {kUnit, "pw02", "Ripetere la password: "},
    {kUnit, "pw03", "le due password non coincidono: niente è stato cambiato."},
    {kUnit, "pw04", "nessuna password letta dallo standard input: niente è stato cambiato."},
    {kUnit, "pw05", "password del portale memorizzata in \"%s\"."},
    {kUnit, "pw06", "password non memorizzata: è in corso un'altra esecuzione; riprovare al suo termine."},
};

// Each constant is the record whose id string matches the second argument, so that id must exist
// in kTable. A translation must keep the number and order of the %s slots, because the caller's
// arguments fill them by position. For example, kServiceAddress with an address yields "indirizzo
// del servizio: " followed by that address.
inline constexpr MessageRecord kServiceAddress = FindRecord(kTable, "test01");
inline constexpr MessageRecord kTestAddressNotAllowed = FindRecord(kTable, "test02");
inline constexpr MessageRecord kNameResolved = FindRecord(kTable, "test03");
inline constexpr MessageRecord kNameNotResolved = FindRecord(kTable, "test04");
inline constexpr MessageRecord kTcpConnected = FindRecord(kTable, "test05");
inline constexpr MessageRecord kTcpNotConnected = FindRecord(kTable, "test06");
inline constexpr MessageRecord kProxyForwards = FindRecord(kTable, "test07");
inline constexpr MessageRecord kProxyRejectsCredentials = FindRecord(kTable, "test08");
inline constexpr MessageRecord kProxyDoesNotForward = FindRecord(kTable, "test09");
inline constexpr MessageRecord kTlsVerified = FindRecord(kTable, "test10");
inline constexpr MessageRecord kTlsNotAccepted = FindRecord(kTable, "test11");
// kCertificateDetails takes four values in order: subject, issuer, first day of validity and last
// day of validity.
inline constexpr MessageRecord kCertificateDetails = FindRecord(kTable, "test12");
// kBypassWouldAccept is worded in the conditional, about a certificate that was not accepted,
// whereas kTlsBypassed reports one already accepted with the check switched off.
inline constexpr MessageRecord kBypassWouldAccept = FindRecord(kTable, "test13");
inline constexpr MessageRecord kTlsBypassed = FindRecord(kTable, "test14");
inline constexpr MessageRecord kTlsFailed = FindRecord(kTable, "test15");
inline constexpr MessageRecord kServiceDescriptionFound = FindRecord(kTable, "test16");
inline constexpr MessageRecord kNotServiceDescription = FindRecord(kTable, "test17");
inline constexpr MessageRecord kGetFailed = FindRecord(kTable, "test18");
inline constexpr MessageRecord kCredentialsNotChecked = FindRecord(kTable, "test19");
inline constexpr MessageRecord kNameResolvedByProxy = FindRecord(kTable, "test20");
inline constexpr MessageRecord kConnectionTestPassed = FindRecord(kTable, "test21");
inline constexpr MessageRecord kConnectionTestFailed = FindRecord(kTable, "test22");
// kHtmlPage, kHttpAnswer, kXmlWithoutOperation and kNotXml are fragments rather than sentences and
// have no final full stop. kHttpAnswer's single slot takes the status, so 404 gives "HTTP 404".
inline constexpr MessageRecord kHtmlPage = FindRecord(kTable, "test23");
inline constexpr MessageRecord kHttpAnswer = FindRecord(kTable, "test24");
inline constexpr MessageRecord kXmlWithoutOperation = FindRecord(kTable, "test25");
inline constexpr MessageRecord kNotXml = FindRecord(kTable, "test26");
// Dry-run texts follow. prova03 begins with two spaces, so each segment line stands indented as an
// item of a list such as the one prova02 opens with its colon. With 2, 1048576 and 9000 it reads "
// segmento 2: 1048576 byte, 9000 righe".
inline constexpr MessageRecord kDryRunChangesNothing = FindRecord(kTable, "prova01");
inline constexpr MessageRecord kDryRunQueueFiles = FindRecord(kTable, "prova02");
inline constexpr MessageRecord kDryRunSegment = FindRecord(kTable, "prova03");
inline constexpr MessageRecord kDryRunNoTransactions = FindRecord(kTable, "prova04");
inline constexpr MessageRecord kDryRunQueueAsSent = FindRecord(kTable, "prova05");
inline constexpr MessageRecord kDryRunFirstRequest = FindRecord(kTable, "prova06");
inline constexpr MessageRecord kDryRunNothingToSend = FindRecord(kTable, "prova07");
// These are the two verdicts of a dry run. riga_comando's dryrun description ties them to exit
// codes 0 and 2, so the texts and those codes must keep saying the same thing.
inline constexpr MessageRecord kDryRunWouldProceed = FindRecord(kTable, "prova08");
inline constexpr MessageRecord kDryRunWouldStop = FindRecord(kTable, "prova09");
inline constexpr MessageRecord kConfigurationFile = FindRecord(kTable, "conf01");
inline constexpr MessageRecord kConfigurationNotFound = FindRecord(kTable, "conf02");
inline constexpr MessageRecord kConfigurationOfOtherProgram = FindRecord(kTable, "conf03");
// kConfigurationOfNewerVersion takes three slots in order: the file name, the version that wrote
// it and this program's version. kConfigurationOfOlderVersion takes only the file's version.
inline constexpr MessageRecord kConfigurationOfNewerVersion = FindRecord(kTable, "conf04");
inline constexpr MessageRecord kConfigurationOfOlderVersion = FindRecord(kTable, "conf05");
inline constexpr MessageRecord kConfigurationUnreadable = FindRecord(kTable, "conf06");
// kQueueFileWaiting takes the file name, the hours waited and the threshold in hours, e.g. 30
// hours against a threshold of 24. The warning word ATTENZIONE is part of the text, so each
// translation carries its own.
inline constexpr MessageRecord kQueueFileWaiting = FindRecord(kTable, "coda01");
inline constexpr MessageRecord kQueueEntryNotFile = FindRecord(kTable, "coda02");
// These two have no slot and no final full stop, unlike the full messages around them.
inline constexpr MessageRecord kQueueFileUnreadable = FindRecord(kTable, "coda03");
inline constexpr MessageRecord kQueueFolderUnreadable = FindRecord(kTable, "coda04");
inline constexpr MessageRecord kTransactionsFileIsLink = FindRecord(kTable, "trans01");
inline constexpr MessageRecord kTransactionsFileNotRegular = FindRecord(kTable, "trans02");
// kQueueNameInvalid leaves the separator to its second slot, so the text names whatever separator
// the caller passes rather than fixing one. The text expects a name made of three parts.
inline constexpr MessageRecord kQueueNameInvalid = FindRecord(kTable, "coda05");
inline constexpr MessageRecord kNoRunSummary = FindRecord(kTable, "stato01");
// kLastRunLine takes six values in order: the time of the run, an outcome phrase, a code, files
// sent, bytes sent and files refused. It has no final full stop.
inline constexpr MessageRecord kLastRunLine = FindRecord(kTable, "stato02");
// kQueuedFiles, kOldestHours, kFirstError, kNoRunForHours and kQueueStalled are full-stop-free
// parts with one slot each. They fit the one-line status that riga_comando's status description
// speaks of.
inline constexpr MessageRecord kQueuedFiles = FindRecord(kTable, "stato03");
inline constexpr MessageRecord kOldestHours = FindRecord(kTable, "stato04");
inline constexpr MessageRecord kFirstError = FindRecord(kTable, "stato05");
inline constexpr MessageRecord kNoRunForHours = FindRecord(kTable, "stato06");
inline constexpr MessageRecord kQueueStalled = FindRecord(kTable, "stato07");
inline constexpr MessageRecord kSummaryUnreadable = FindRecord(kTable, "stato08");
inline constexpr MessageRecord kNotASummary = FindRecord(kTable, "stato09");
// The outcome phrases match the meanings that riga_comando's uscita texts give to exit codes 0, 1
// and 2: nothing to send, every file accepted, a refusal or an error.
inline constexpr MessageRecord kOutcomeNothingSent = FindRecord(kTable, "esito0");
inline constexpr MessageRecord kOutcomeAccepted = FindRecord(kTable, "esito1");
inline constexpr MessageRecord kOutcomeRefusedOrError = FindRecord(kTable, "esito2");
// kProgressSegmenting takes bytes done and the total, e.g. "segmentazione: 512 di 2048 byte".
// kProgressSending takes the file's number, the count of files and a third value after the colon.
inline constexpr MessageRecord kProgressSegmenting = FindRecord(kTable, "progresso01");
inline constexpr MessageRecord kProgressSending = FindRecord(kTable, "progresso02");
// kPasswordPrompt and kPasswordRepeat end in ": " with no line break, so the typed answer follows
// on the same line. The prompt's quoted slot takes one value.
inline constexpr MessageRecord kPasswordPrompt = FindRecord(kTable, "pw01");
inline constexpr MessageRecord kPasswordRepeat = FindRecord(kTable, "pw02");
inline constexpr MessageRecord kPasswordsDiffer = FindRecord(kTable, "pw03");
// kPasswordsDiffer, kPasswordNotRead and kPasswordLocked each tell the user that nothing was
// changed. kPasswordStored takes the file where the password went.
inline constexpr MessageRecord kPasswordNotRead = FindRecord(kTable, "pw04");
inline constexpr MessageRecord kPasswordStored = FindRecord(kTable, "pw05");
inline constexpr MessageRecord kPasswordLocked = FindRecord(kTable, "pw06");
// kProgressSent and kProgressNothingDone stand after the password constants, while their records
// sit with the other progress texts. Each constant finds its record by id, so the two orders need
// not agree.
inline constexpr MessageRecord kProgressSent = FindRecord(kTable, "progresso03");
inline constexpr MessageRecord kProgressNothingDone = FindRecord(kTable, "progresso04");

}  // namespace tessar::operazioni
