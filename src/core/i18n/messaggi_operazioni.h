/*
 * Holds the built-in Italian texts of the operator's tools under the catalogue unit kUnita, as one
 * compile-time table of unit, key and text. Keys carry a prefix per tool: test for the connection
 * test, prova for the run without transmission, conf for the configuration file, coda for the
 * queue warning, stato and esito for the status report, and progresso for progress. Each named
 * constant below is initialised in constant evaluation from the table by its key, so a text is
 * edited in the table only. Every slot in this unit is %s, so every argument, numbers included, is
 * passed as text.
 */
#pragma once
#include <string_view>

#include "core/i18n/message_record.h"

// Built-in Italian texts of the operator's tools (connection test, dry run,
// queue overview, status, progress): catalogue unit "operazioni".
namespace tessar::operazioni {

// All rows of kTabella use this one unit, and the keys below are all distinct within it.
inline constexpr std::string_view kUnita = "operazioni";

// Connection test.
inline constexpr MessageRecord kTabella[] = {
    {kUnita, "test01", "indirizzo del servizio: %s"},
    {kUnita, "test02", "indirizzo non ammesso: solo http e https."},
    {kUnita, "test03", "risoluzione del nome \"%s\": %s"},
    {kUnita, "test04", "risoluzione del nome \"%s\" non riuscita: %s"},
    {kUnita, "test05", "connessione TCP a %s riuscita."},
    {kUnita, "test06", "connessione TCP a %s non riuscita: %s"},
    {kUnita, "test07", "il proxy %s inoltra la richiesta con le credenziali impostate."},
    {kUnita, "test08", "il proxy %s rifiuta le credenziali (HTTP %s)."},
    {kUnita, "test09", "il proxy %s non inoltra la richiesta: %s"},
    {kUnita, "test10", "TLS: certificato del server verificato."},
    {kUnita, "test11", "TLS: certificato del server non accettato: %s"},
    {kUnita, "test12", "certificato: soggetto \"%s\", emittente \"%s\", valido dal %s al %s."},
    {kUnita, "test13", "la spunta \"bypass\" del controllo del certificato lo accetterebbe."},
    {kUnita, "test14", "TLS: certificato accettato senza verifica (spunta \"bypass\" attiva)."},
    {kUnita, "test15", "TLS: connessione sicura non riuscita: %s"},
    {kUnita, "test16", "GET %s: risposta HTTP %s, descrizione del servizio con usws_fwbterminals_Run."},
    {kUnita, "test17", "GET %s: la risposta non è la descrizione del servizio attesa (%s)."},
    {kUnita, "test18", "GET %s non riuscita: %s"},
    {kUnita, "test19", "le credenziali del portale non sono verificate: il test non invia file e non chiama operazioni."},
    {kUnita, "test20", "il nome del server viene risolto dal proxy."},
    {kUnita, "test21", "verifica della connessione superata."},
    {kUnita, "test22", "verifica della connessione non superata."},
    {kUnita, "test23", "pagina HTML"},
    {kUnita, "test24", "HTTP %s"},
    {kUnita, "test25", "documento XML senza l'operazione usws_fwbterminals_Run"},
    {kUnita, "test26", "contenuto non XML"},
    {kUnita, "prova01", "prova senza trasmissione: nessun file viene creato, spostato, inviato o salvato."},
    {kUnita, "prova02", "il file transazioni genererebbe %s file di coda:"},
    {kUnita, "prova03", "  segmento %s: %s byte, %s righe"},
    {kUnita, "prova04", "file transazioni assente o vuoto: nessun nuovo file di coda."},
    {kUnita, "prova05", "coda di trasmissione come la prenderebbe l'invio:"},
    {kUnita, "prova06", "prima richiesta come verrebbe inviata (password mascherata):"},
    {kUnita, "prova07", "nessun file da inviare: nessuna richiesta."},
    {kUnita, "prova08", "esito: una trasmissione reale procederebbe."},
    {kUnita, "prova09", "esito: una trasmissione reale si fermerebbe per errore."},
    {kUnita, "conf01", "file di configurazione: %s"},
    {kUnita, "conf02", "file di configurazione \"%s\" non trovato."},
    {kUnita, "conf03", "il file di configurazione \"%s\" appartiene al programma \"%s\"."},
    {kUnita, "conf04", "il file di configurazione \"%s\" è stato scritto dalla versione %s, più recente di questa (%s)."},
    {kUnita, "conf05", "il file di configurazione è della versione %s: una trasmissione senza terminale si fermerebbe chiedendo di aggiornarlo."},
    {kUnita, "conf06", "file di configurazione \"%s\" non leggibile: %s"},
    {kUnita, "coda01", "ATTENZIONE: il file \"%s\" attende nella coda di trasmissione da %s ore (soglia %s ore)."},
    {kUnita, "stato01", "nessun riepilogo di una trasmissione in \"%s\"."},
    {kUnita, "stato02", "ultima trasmissione %s, esito %s (codice %s), inviati %s file (%s byte), rifiutati %s"},
    {kUnita, "stato03", "in coda %s file"},
    {kUnita, "stato04", "il più vecchio da %s ore"},
    {kUnita, "stato05", "primo errore: %s"},
    {kUnita, "stato06", "nessuna trasmissione da %s ore"},
    {kUnita, "stato07", "coda ferma oltre %s ore"},
    {kUnita, "esito0", "nulla inviato"},
    {kUnita, "esito1", "file accettati"},
    {kUnita, "esito2", "rifiuto o errore"},
    {kUnita, "progresso01", "segmentazione: %s di %s byte"},
    {kUnita, "progresso02", "invio: file %s di %s"},
};

// Connection test texts. test03, test04, test06, test08, test09, test16, test17 and test18 take
// two slots: first what was tried (a name, address, proxy or URL), then a result or reason. test12
// takes four slots: subject, issuer, and start and end of validity. The others take at most one,
// and test21 and test22 are the overall verdicts.
inline constexpr MessageRecord kTest01 = FindRecord(kTabella, "test01");
inline constexpr MessageRecord kTest02 = FindRecord(kTabella, "test02");
inline constexpr MessageRecord kTest03 = FindRecord(kTabella, "test03");
inline constexpr MessageRecord kTest04 = FindRecord(kTabella, "test04");
inline constexpr MessageRecord kTest05 = FindRecord(kTabella, "test05");
inline constexpr MessageRecord kTest06 = FindRecord(kTabella, "test06");
inline constexpr MessageRecord kTest07 = FindRecord(kTabella, "test07");
inline constexpr MessageRecord kTest08 = FindRecord(kTabella, "test08");
inline constexpr MessageRecord kTest09 = FindRecord(kTabella, "test09");
inline constexpr MessageRecord kTest10 = FindRecord(kTabella, "test10");
inline constexpr MessageRecord kTest11 = FindRecord(kTabella, "test11");
inline constexpr MessageRecord kTest12 = FindRecord(kTabella, "test12");
// test13 and test14 both concern the bypass tick of the certificate check. One says the tick would
// accept a certificate that was refused, and the other says the certificate was accepted unchecked
// because the tick is on.
inline constexpr MessageRecord kTest13 = FindRecord(kTabella, "test13");
inline constexpr MessageRecord kTest14 = FindRecord(kTabella, "test14");
inline constexpr MessageRecord kTest15 = FindRecord(kTabella, "test15");
inline constexpr MessageRecord kTest16 = FindRecord(kTabella, "test16");
inline constexpr MessageRecord kTest17 = FindRecord(kTabella, "test17");
inline constexpr MessageRecord kTest18 = FindRecord(kTabella, "test18");
inline constexpr MessageRecord kTest19 = FindRecord(kTabella, "test19");
inline constexpr MessageRecord kTest20 = FindRecord(kTabella, "test20");
inline constexpr MessageRecord kTest21 = FindRecord(kTabella, "test21");
inline constexpr MessageRecord kTest22 = FindRecord(kTabella, "test22");
inline constexpr MessageRecord kTest23 = FindRecord(kTabella, "test23");
inline constexpr MessageRecord kTest24 = FindRecord(kTabella, "test24");
inline constexpr MessageRecord kTest25 = FindRecord(kTabella, "test25");
inline constexpr MessageRecord kTest26 = FindRecord(kTabella, "test26");
// Texts of the run without transmission. prova02 ends in a colon and opens a list of prova03
// lines, which start with two spaces so they read as indented under it. prova04 is said instead
// when there is no transactions file, and prova08 and prova09 are the two opposite closing
// verdicts.
inline constexpr MessageRecord kProva01 = FindRecord(kTabella, "prova01");
inline constexpr MessageRecord kProva02 = FindRecord(kTabella, "prova02");
inline constexpr MessageRecord kProva03 = FindRecord(kTabella, "prova03");
inline constexpr MessageRecord kProva04 = FindRecord(kTabella, "prova04");
inline constexpr MessageRecord kProva05 = FindRecord(kTabella, "prova05");
inline constexpr MessageRecord kProva06 = FindRecord(kTabella, "prova06");
inline constexpr MessageRecord kProva07 = FindRecord(kTabella, "prova07");
inline constexpr MessageRecord kProva08 = FindRecord(kTabella, "prova08");
inline constexpr MessageRecord kProva09 = FindRecord(kTabella, "prova09");
// conf03 takes the file and the program it belongs to, and conf04 takes the file, the version that
// wrote it and this version. conf05 takes the older version, and conf06 takes the file and the
// reason it could not be read.
inline constexpr MessageRecord kConf01 = FindRecord(kTabella, "conf01");
inline constexpr MessageRecord kConf02 = FindRecord(kTabella, "conf02");
inline constexpr MessageRecord kConf03 = FindRecord(kTabella, "conf03");
inline constexpr MessageRecord kConf04 = FindRecord(kTabella, "conf04");
inline constexpr MessageRecord kConf05 = FindRecord(kTabella, "conf05");
inline constexpr MessageRecord kConf06 = FindRecord(kTabella, "conf06");
// Three slots: the file, the hours it has waited and the threshold in hours. It opens with
// ATTENZIONE in capitals.
inline constexpr MessageRecord kCoda01 = FindRecord(kTabella, "coda01");
// stato02 takes six slots in order: time of the last run, verdict, its code, files sent, their
// bytes, and files refused. stato01 takes the folder searched, and stato03 to stato07 are
// fragments without a final period, each with one slot.
inline constexpr MessageRecord kStato01 = FindRecord(kTabella, "stato01");
inline constexpr MessageRecord kStato02 = FindRecord(kTabella, "stato02");
inline constexpr MessageRecord kStato03 = FindRecord(kTabella, "stato03");
inline constexpr MessageRecord kStato04 = FindRecord(kTabella, "stato04");
inline constexpr MessageRecord kStato05 = FindRecord(kTabella, "stato05");
inline constexpr MessageRecord kStato06 = FindRecord(kTabella, "stato06");
inline constexpr MessageRecord kStato07 = FindRecord(kTabella, "stato07");
// Verdict phrases with no slots and no final period, keyed 0 to 2 with one digit instead of the
// two used elsewhere.
inline constexpr MessageRecord kEsito0 = FindRecord(kTabella, "esito0");
inline constexpr MessageRecord kEsito1 = FindRecord(kTabella, "esito1");
inline constexpr MessageRecord kEsito2 = FindRecord(kTabella, "esito2");
// progresso01 takes bytes done and total bytes, and progresso02 takes the file number and the file
// count.
inline constexpr MessageRecord kProgresso01 = FindRecord(kTabella, "progresso01");
inline constexpr MessageRecord kProgresso02 = FindRecord(kTabella, "progresso02");

}  // namespace tessar::operazioni
