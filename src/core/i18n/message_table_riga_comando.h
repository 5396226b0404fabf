/*
 * Default Italian texts of the command line: refusals of an unknown or conflicting switch, the
 * lines of the --help listing, one description per switch and one per exit code. They are records
 * of one constexpr array under unit riga_comando, and the constants below take them by id. The
 * array is also listed in MessageTables. Several switch descriptions repeat, in brackets, the exit
 * codes that switch ends with, so those must stay in step with the uscita texts.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the command line: the refusal of a switch, the
// usage of "--help" and the meaning of the exit codes (catalogue unit
// "riga_comando").
namespace tessar::riga_comando {

// Together with each record's id this forms the key unit.id in a language file. Several ids match
// the switch names that the texts themselves mention, such as batch and status.
inline constexpr std::string_view kUnit = "riga_comando";

// msg01 takes the unknown switch and then the command to put before --help. msg02 takes the two
// switches that clash. Both state that nothing was done.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01",
     "parametro sconosciuto: \"%s\"; nessuna operazione eseguita (elenco dei parametri: %s --help)."},
    {kUnit, "msg02",
     "i parametri \"%s\" e \"%s\" non si possono usare insieme; nessuna operazione eseguita."},
    {kUnit, "uso01", "Uso: %s [PARAMETRO...]"},
    {kUnit, "uso02",
     "Un parametro inizia con \"/\" o \"-\" (maiuscole e minuscole indifferenti) e il suo valore segue "
     "\"=\"; "
     "la forma lunga inizia con \"--\"."},
    {kUnit, "uso03", "Parametri:"},
    {kUnit, "uso04", "Codici di uscita di una trasmissione:"},
    {kUnit, "valfile", "FILE"},
    {kUnit, "valnome", "NOME"},
    {kUnit, "valazione", "AZIONE"},
    {kUnit, "batch", "esegue una trasmissione senza operatore e termina con il suo esito"},
    {kUnit, "action", "come /batch; AZIONE è l'azione richiesta"},
    {kUnit, "nowait", "dopo una trasmissione senza operatore termina dopo 100 ms invece di 5 secondi"},
    {kUnit, "nosplash", "avvio senza la finestra iniziale"},
    {kUnit, "ini", "il file di configurazione da usare, senza ricordarlo"},
    {kUnit, "env", "il nome dell'ambiente, che tiene a parte le impostazioni per utente"},
    {kUnit, "test", "verifica la via verso il portale senza inviare nulla (0 superata, 2 non superata)"},
    {kUnit, "dryrun",
     "con /batch: mostra che cosa farebbe una trasmissione senza cambiare nulla (0 procederebbe, 2 si "
     "fermerebbe)"},
    {kUnit, "status",
     "l'ultima trasmissione e la coda in una riga (0 bene, 1 avviso, 2 critico, 3 sconosciuto)"},
    {kUnit, "json", "con /status o /queue: un oggetto JSON invece del testo"},
    {kUnit, "prometheus", "con /status: le metriche nel formato di testo di Prometheus invece della riga"},
    {kUnit, "coda",
     "elenca i file della coda di trasmissione in ordine di invio e quelli trattenuti, con dimensione, "
     "righe, attesa e stato"},
    {kUnit, "trattieni",
     "mette da parte il file NOME della coda (cartella hold): la trasmissione prosegue senza di esso (0 "
     "fatto, 4 rifiutato)"},
    {kUnit, "rilascia",
     "rimette in coda, al suo posto nell'ordine, il file trattenuto NOME (0 fatto, 4 rifiutato)"},
    {kUnit, "mostra",
     "mostra il file NOME (in coda, trattenuto o inviato) come lo riceve il portale (0 fatto, 4 rifiutato)"},
    {kUnit, "reinvia",
     "rimette in coda, dopo ogni file in coda, una copia del file inviato NOME (0 fatto, 4 rifiutato)"},
    {kUnit, "guida", "apre la guida dell'utente e termina"},
    {kUnit, "uso", "mostra questo elenco e termina"},
    {kUnit, "versione", "mostra il nome e la versione del programma e termina"},
    {kUnit, "password",
     "legge la nuova password del portale dallo standard input e la memorizza cifrata nel file di "
     "configurazione, senza cambiare altro"},
    {kUnit, "uscita0", "niente da inviare; anche: un'altra trasmissione in corso, una risposta di aiuto"},
    {kUnit, "uscita1", "ogni file inviato è stato accettato"},
    {kUnit, "uscita2", "un rifiuto o un errore durante la trasmissione, impostazioni non valide comprese"},
    {kUnit, "uscita3", "la finestra è stata chiesta e nessun display risponde"},
    {kUnit, "uscita4",
     "avvio interrotto su ciò che un amministratore deve correggere (parametro sconosciuto, file di "
     "configurazione mancante, illeggibile, di una versione più recente o di un altro programma, valore "
     "non utilizzabile), o azione sulla coda rifiutata; il motivo è sullo standard error"},
};

inline constexpr MessageRecord kUnknownSwitch = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kConflict = FindRecord(kTable, "msg02");
// kUsage heads the listing with the command in its slot. kUsageForms explains the "/" and "-"
// prefixes, the "=" before a value and the "--" long form, with quotes escaped inside the literal.
inline constexpr MessageRecord kUsage = FindRecord(kTable, "uso01");
inline constexpr MessageRecord kUsageForms = FindRecord(kTable, "uso02");
inline constexpr MessageRecord kUsageSwitches = FindRecord(kTable, "uso03");
inline constexpr MessageRecord kUsageExitCodes = FindRecord(kTable, "uso04");
// These are the value placeholders FILE, NOME and AZIONE. The switch descriptions refer to them by
// the same words, so a translation should change both together.
inline constexpr MessageRecord kValueFile = FindRecord(kTable, "valfile");
inline constexpr MessageRecord kValueName = FindRecord(kTable, "valnome");
inline constexpr MessageRecord kValueAction = FindRecord(kTable, "valazione");
inline constexpr MessageRecord kBatch = FindRecord(kTable, "batch");
inline constexpr MessageRecord kAction = FindRecord(kTable, "action");
// kNoWait states its two waits, 100 ms and 5 seconds, as words in the text, so no slot carries
// those numbers.
inline constexpr MessageRecord kNoWait = FindRecord(kTable, "nowait");
inline constexpr MessageRecord kNoSplash = FindRecord(kTable, "nosplash");
inline constexpr MessageRecord kIni = FindRecord(kTable, "ini");
inline constexpr MessageRecord kEnv = FindRecord(kTable, "env");
// kTest, kDryRun and kStatus carry their exit codes in brackets: 0 or 2 for the test, 0 or 2 for
// the dry run, and 0 to 3 for status, meaning good, warning, critical and unknown.
inline constexpr MessageRecord kTest = FindRecord(kTable, "test");
inline constexpr MessageRecord kDryRun = FindRecord(kTable, "dryrun");
inline constexpr MessageRecord kStatus = FindRecord(kTable, "status");
inline constexpr MessageRecord kJson = FindRecord(kTable, "json");
inline constexpr MessageRecord kPrometheus = FindRecord(kTable, "prometheus");
inline constexpr MessageRecord kQueue = FindRecord(kTable, "coda");
// kHold, kRelease, kShow and kResend each give 0 for done and 4 for refused. That 4 is the same
// code kExit4 lists for a refused queue action.
inline constexpr MessageRecord kHold = FindRecord(kTable, "trattieni");
inline constexpr MessageRecord kRelease = FindRecord(kTable, "rilascia");
inline constexpr MessageRecord kShow = FindRecord(kTable, "mostra");
inline constexpr MessageRecord kResend = FindRecord(kTable, "reinvia");
inline constexpr MessageRecord kGuide = FindRecord(kTable, "guida");
inline constexpr MessageRecord kUsageSwitch = FindRecord(kTable, "uso");
inline constexpr MessageRecord kVersion = FindRecord(kTable, "versione");
inline constexpr MessageRecord kSetPassword = FindRecord(kTable, "password");
// kExit0 to kExit4 explain the codes their names carry. uscita0 covers more than an empty queue,
// and uscita4 is the only one that sends the reader to standard error.
inline constexpr MessageRecord kExit0 = FindRecord(kTable, "uscita0");
inline constexpr MessageRecord kExit1 = FindRecord(kTable, "uscita1");
inline constexpr MessageRecord kExit2 = FindRecord(kTable, "uscita2");
inline constexpr MessageRecord kExit3 = FindRecord(kTable, "uscita3");
inline constexpr MessageRecord kExit4 = FindRecord(kTable, "uscita4");

}  // namespace tessar::riga_comando
