/*
 * Collects the shared services' texts into a constexpr table under one unit name. Named constants
 * are bound to rows by id at compile time. Only some rows have a constant, and those rows are what
 * callers reach by name.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the shared services' catalogue unit "dm_util".
// The Windows security steps' texts (msg04 to msg08) have no use here but
// stay in the translators' template; msg06 was never recorded there.
namespace tessar::dm_util {

inline constexpr std::string_view kUnit = "dm_util";

// msg10 mixes placeholder kinds: a %s for the object's name, then a %d for an integer error code.
// Its two arguments therefore differ in type.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "La stringa \"%s\" non rappresenta un indirizzo IP valido."},
    {kUnit, "msg02", "[ListaDirectory]\rpercorso\r%s\rnon trovato o non valido."},
    {kUnit, "msg03",
     "[dm_util.UtenteDominioWindows,GetCurrentUserAndDomain] utente non collegato alla rete."},
    {kUnit, "msg04", "[dm_util.TestUnicitaApplicazione,InitializeSecurityDescriptor] GetLastError="},
    {kUnit, "msg05", "[dm_util.TestUnicitaApplicazione,AllocateAndInitializeSID] GetLastError="},
    {kUnit, "msg07", "[dm_util.TestUnicitaApplicazione,AddAccessAllowedACE] GetLastError="},
    {kUnit, "msg08", "[dm_util.TestUnicitaApplicazione,SetSecurityDescriptorDACL] GetLastError="},
    {kUnit, "msg09", "Una istanza dell'applicazione è già in esecuzione sulla macchina."},
    {kUnit, "msg10",
     "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"%s\" non riuscita. "
     "GetLastError=%d"},
    {kUnit, "msg11", "dmUtil.PercorsoShellWindows: CSIDL %d non trovato !"},
    {kUnit, "msg12", "Errore di runtime "},
    {kUnit, "msg13",
     "E' stata cambiata la lingua dell'applicazione.\r\n"
     "Il programma verrà chiuso per attivare la nuova configurazione."},
    {kUnit, "blocco01", "Al nome del file di blocco \"%s\" c'è un collegamento: il programma non lo segue."},
    {kUnit, "blocco02",
     "Al nome del file di blocco \"%s\" c'è qualcosa che non è un file regolare: il programma non lo usa."},
    {kUnit, "blocco03", "Il file di blocco \"%s\" non può essere aperto da questo utente: accesso negato."},
    {kUnit, "blocco04", "La cartella del file di blocco \"%s\" non esiste."},
    {kUnit, "blocco05", "Il file di blocco \"%s\" non può essere né aperto né creato."},
    {kUnit, "lingua01",
     "TESSAR_LANGUAGE=\"%s\" ignorata: non è il nome di un file di lingua in \"%s\". Lingua usata: %s."},
};

inline constexpr MessageRecord kUserNotOnNetwork = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kAlreadyRunning = FindRecord(kTable, "msg09");
inline constexpr MessageRecord kLockNotCreated = FindRecord(kTable, "msg10");
inline constexpr MessageRecord kShellFolderUnknown = FindRecord(kTable, "msg11");
// kLanguageChanged takes no value; its text tells the user the program will close so that the new
// language takes effect.
inline constexpr MessageRecord kLanguageChanged = FindRecord(kTable, "msg13");
// Each blocco row takes the lock file's path as its one %s. Together they cover five distinct
// cases: a link, something that is not a regular file, access denied, a missing folder, and a file
// that can be neither opened nor created.
inline constexpr MessageRecord kLockIsLink = FindRecord(kTable, "blocco01");
inline constexpr MessageRecord kLockNotRegular = FindRecord(kTable, "blocco02");
inline constexpr MessageRecord kLockAccessDenied = FindRecord(kTable, "blocco03");
inline constexpr MessageRecord kLockFolderMissing = FindRecord(kTable, "blocco04");
inline constexpr MessageRecord kLockNotOpened = FindRecord(kTable, "blocco05");
// kLanguageIgnored takes three values: the value TESSAR_LANGUAGE held, the folder that was
// searched, and the language used instead.
inline constexpr MessageRecord kLanguageIgnored = FindRecord(kTable, "lingua01");

}  // namespace tessar::dm_util
