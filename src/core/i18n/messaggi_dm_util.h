#pragma once
#include <string_view>

// Built-in Italian texts of the shared services' catalogue unit "dm_util".
namespace tessar::dm_util {

inline constexpr std::string_view kUnita = "dm_util";

inline constexpr std::string_view kMsg01 = "La stringa \"%s\" non rappresenta un indirizzo IP valido.";
inline constexpr std::string_view kMsg02 = "[ListaDirectory]\rpercorso\r%s\rnon trovato o non valido.";
inline constexpr std::string_view kMsg03 =
    "[dm_util.UtenteDominioWindows,GetCurrentUserAndDomain] utente non collegato alla rete.";
inline constexpr std::string_view kMsg04 =
    "[dm_util.TestUnicitaApplicazione,InitializeSecurityDescriptor] GetLastError=";
inline constexpr std::string_view kMsg05 =
    "[dm_util.TestUnicitaApplicazione,AllocateAndInitializeSID] GetLastError=";
inline constexpr std::string_view kMsg06 =
    "[dm_util.TestUnicitaApplicazione,InitializeACL] ACL_REVISION=%d, GetLastError=%d";
inline constexpr std::string_view kMsg07 =
    "[dm_util.TestUnicitaApplicazione,AddAccessAllowedACE] GetLastError=";
inline constexpr std::string_view kMsg08 =
    "[dm_util.TestUnicitaApplicazione,SetSecurityDescriptorDACL] GetLastError=";
inline constexpr std::string_view kMsg09 =
    "Una istanza dell'applicazione è già in esecuzione sulla macchina.";
inline constexpr std::string_view kMsg10 =
    "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"%s\" non riuscita. "
    "GetLastError=%d";
inline constexpr std::string_view kMsg11 = "dmUtil.PercorsoShellWindows: CSIDL %d non trovato !";
inline constexpr std::string_view kMsg12 = "Errore di runtime ";
inline constexpr std::string_view kMsg13 =
    "E' stata cambiata la lingua dell'applicazione.\r\n"
    "Il programma verrà chiuso per attivare la nuova configurazione.";

}  // namespace tessar::dm_util
