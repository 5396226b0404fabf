/*
 * Default Italian texts of the dm_util unit, kept as one constexpr array. Only five of its records
 * get a named constant here, yet all of them stay in the array, which MessageTables lists for
 * lookup at start-up.
 */
#pragma once
#include <string_view>

#include "core/i18n/message_record.h"

// Built-in Italian texts of the shared services' catalogue unit "dm_util".
// The Windows security steps' texts (msg04 to msg08) have no use here but
// stay in the translators' template; msg06 was never recorded there.
namespace tessar::dm_util {

inline constexpr std::string_view kUnita = "dm_util";

// msg04, msg05, msg07 and msg08 end in "GetLastError=" with no slot, so a value can only follow by
// appending it to the text. msg02 separates its parts with a bare \r. msg10 pairs a %s for the
// mutex name with a %d for the code.
inline constexpr MessageRecord kTabella[] = {
    {kUnita, "msg01", "La stringa \"%s\" non rappresenta un indirizzo IP valido."},
    {kUnita, "msg02", "[ListaDirectory]\rpercorso\r%s\rnon trovato o non valido."},
    {kUnita, "msg03",
     "[dm_util.UtenteDominioWindows,GetCurrentUserAndDomain] utente non collegato alla rete."},
    {kUnita, "msg04", "[dm_util.TestUnicitaApplicazione,InitializeSecurityDescriptor] GetLastError="},
    {kUnita, "msg05", "[dm_util.TestUnicitaApplicazione,AllocateAndInitializeSID] GetLastError="},
    {kUnita, "msg07", "[dm_util.TestUnicitaApplicazione,AddAccessAllowedACE] GetLastError="},
    {kUnita, "msg08", "[dm_util.TestUnicitaApplicazione,SetSecurityDescriptorDACL] GetLastError="},
    {kUnita, "msg09", "Una istanza dell'applicazione è già in esecuzione sulla macchina."},
    {kUnita, "msg10",
     "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"%s\" non riuscita. "
     "GetLastError=%d"},
    {kUnita, "msg11", "dmUtil.PercorsoShellWindows: CSIDL %d non trovato !"},
    {kUnita, "msg12", "Errore di runtime "},
    {kUnita, "msg13",
     "E' stata cambiata la lingua dell'applicazione.\r\n"
     "Il programma verrà chiuso per attivare la nuova configurazione."},
};

inline constexpr MessageRecord kMsg03 = FindRecord(kTabella, "msg03");
inline constexpr MessageRecord kMsg09 = FindRecord(kTabella, "msg09");
inline constexpr MessageRecord kMsg10 = FindRecord(kTabella, "msg10");
// kMsg11 takes an integer through %d, so a text argument does not match its slot.
inline constexpr MessageRecord kMsg11 = FindRecord(kTabella, "msg11");
inline constexpr MessageRecord kMsg13 = FindRecord(kTabella, "msg13");

}  // namespace tessar::dm_util
