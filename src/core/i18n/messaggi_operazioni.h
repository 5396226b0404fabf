#pragma once
#include <string_view>

// Built-in Italian texts of the operator's tools (connection test, dry run,
// queue overview, status, progress): catalogue unit "operazioni".
namespace tessar::operazioni {

inline constexpr std::string_view kUnita = "operazioni";

// Connection test.
inline constexpr std::string_view kTest01 = "indirizzo del servizio: %s";
inline constexpr std::string_view kTest02 = "indirizzo non ammesso: solo http e https.";
inline constexpr std::string_view kTest03 = "risoluzione del nome \"%s\": %s";
inline constexpr std::string_view kTest04 = "risoluzione del nome \"%s\" non riuscita: %s";
inline constexpr std::string_view kTest05 = "connessione TCP a %s riuscita.";
inline constexpr std::string_view kTest06 = "connessione TCP a %s non riuscita: %s";
inline constexpr std::string_view kTest07 = "il proxy %s inoltra la richiesta con le credenziali impostate.";
inline constexpr std::string_view kTest08 = "il proxy %s rifiuta le credenziali (HTTP %s).";
inline constexpr std::string_view kTest09 = "il proxy %s non inoltra la richiesta: %s";
inline constexpr std::string_view kTest10 = "TLS: certificato del server verificato.";
inline constexpr std::string_view kTest11 = "TLS: certificato del server non accettato: %s";
inline constexpr std::string_view kTest12 =
    "certificato: soggetto \"%s\", emittente \"%s\", valido dal %s al %s.";
inline constexpr std::string_view kTest13 =
    "la spunta \"bypass\" del controllo del certificato lo accetterebbe.";
inline constexpr std::string_view kTest14 =
    "TLS: certificato accettato senza verifica (spunta \"bypass\" attiva).";
inline constexpr std::string_view kTest15 = "TLS: connessione sicura non riuscita: %s";
inline constexpr std::string_view kTest16 =
    "GET %s: risposta HTTP %s, descrizione del servizio con usws_fwbterminals_Run.";
inline constexpr std::string_view kTest17 =
    "GET %s: la risposta non è la descrizione del servizio attesa (%s).";
inline constexpr std::string_view kTest18 = "GET %s non riuscita: %s";
inline constexpr std::string_view kTest19 =
    "le credenziali del portale non sono verificate: il test non invia file e non chiama operazioni.";
inline constexpr std::string_view kTest20 = "il nome del server viene risolto dal proxy.";
inline constexpr std::string_view kTest21 = "verifica della connessione superata.";
inline constexpr std::string_view kTest22 = "verifica della connessione non superata.";
inline constexpr std::string_view kTest23 = "pagina HTML";
inline constexpr std::string_view kTest24 = "HTTP %s";
inline constexpr std::string_view kTest25 = "documento XML senza l'operazione usws_fwbterminals_Run";
inline constexpr std::string_view kTest26 = "contenuto non XML";

// Dry run.
inline constexpr std::string_view kProva01 =
    "prova senza trasmissione: nessun file viene creato, spostato, inviato o salvato.";
inline constexpr std::string_view kProva02 = "il file transazioni genererebbe %s file di coda:";
inline constexpr std::string_view kProva03 = "  segmento %s: %s byte, %s righe";
inline constexpr std::string_view kProva04 = "file transazioni assente o vuoto: nessun nuovo file di coda.";
inline constexpr std::string_view kProva05 = "coda di trasmissione come la prenderebbe l'invio:";
inline constexpr std::string_view kProva06 = "prima richiesta come verrebbe inviata (password mascherata):";
inline constexpr std::string_view kProva07 = "nessun file da inviare: nessuna richiesta.";
inline constexpr std::string_view kProva08 = "esito: una trasmissione reale procederebbe.";
inline constexpr std::string_view kProva09 = "esito: una trasmissione reale si fermerebbe per errore.";

// Configuration file of the switches.
inline constexpr std::string_view kConf01 = "file di configurazione: %s";
inline constexpr std::string_view kConf02 = "file di configurazione \"%s\" non trovato.";
inline constexpr std::string_view kConf03 =
    "il file di configurazione \"%s\" appartiene al programma \"%s\".";
inline constexpr std::string_view kConf04 =
    "il file di configurazione \"%s\" è stato scritto dalla versione %s, più recente di questa (%s).";
inline constexpr std::string_view kConf05 =
    "il file di configurazione è della versione %s: una trasmissione senza terminale si fermerebbe "
    "chiedendo di aggiornarlo.";
inline constexpr std::string_view kConf06 = "file di configurazione \"%s\" non leggibile: %s";

// Queue overview and stale queue.
inline constexpr std::string_view kCoda01 =
    "ATTENZIONE: il file \"%s\" attende nella coda di trasmissione da %s ore (soglia %s ore).";

// Status.
inline constexpr std::string_view kStato01 = "nessun riepilogo di una trasmissione in \"%s\".";
inline constexpr std::string_view kStato02 =
    "ultima trasmissione %s, esito %s (codice %s), inviati %s file (%s byte), rifiutati %s";
inline constexpr std::string_view kStato03 = "in coda %s file";
inline constexpr std::string_view kStato04 = "il più vecchio da %s ore";
inline constexpr std::string_view kStato05 = "primo errore: %s";
inline constexpr std::string_view kStato06 = "nessuna trasmissione da %s ore";
inline constexpr std::string_view kStato07 = "coda ferma oltre %s ore";

// Outcomes, as people read them.
inline constexpr std::string_view kEsito0 = "nulla inviato";
inline constexpr std::string_view kEsito1 = "file accettati";
inline constexpr std::string_view kEsito2 = "rifiuto o errore";

// Progress on a terminal.
inline constexpr std::string_view kProgresso01 = "segmentazione: %s di %s byte";
inline constexpr std::string_view kProgresso02 = "invio: file %s di %s";

}  // namespace tessar::operazioni
