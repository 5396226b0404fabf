/*
 * Holds the built-in Italian texts of the portal client under the unit kUnita, named after the
 * service, in a compile-time table of unit, key and text. The texts cover failed calls, oversized
 * or non-SOAP answers, HTTP and proxy refusals, disallowed addresses, SOAP faults, unreadable or
 * unwritable files, a request lacking its file placeholder, and removed characters. Each constant
 * below is initialised in constant evaluation from its row's key.
 */
#pragma once
#include <string_view>

#include "core/i18n/message_record.h"

// Built-in Italian texts of the portal client's catalogue unit, named after
// the service: transport, HTTP and SOAP failures and the request's files.
namespace tessar::ws_usws_fwbterminals {

// Shared by all fourteen rows, whose keys run from msg01 to msg14 without gaps.
inline constexpr std::string_view kUnita = "ws_usws_fwbterminals";

// Most texts take the portal or proxy address as their first slot. msg06 takes three slots
// (address, content type, HTTP status), msg13 takes three (proxy, target, status), and msg14 uses
// %d for the character code and position before its %s.
inline constexpr MessageRecord kTabella[] = {
    {kUnita, "msg01", "chiamata al portale %s non riuscita: %s"},
    {kUnita, "msg02", "la risposta del portale %s supera il limite di %s byte."},
    {kUnita, "msg03", "il portale %s ha risposto con lo stato HTTP %s."},
    {kUnita, "msg04", "il portale %s richiede nome utente e password (stato HTTP %s)."},
    {kUnita, "msg05", "il proxy %s richiede nome utente e password (stato HTTP %s)."},
    {kUnita, "msg06",
     "il portale %s ha risposto con un testo di tipo \"%s\" (stato HTTP %s) invece di un messaggio SOAP."},
    {kUnita, "msg07", "la risposta del portale %s (stato HTTP %s) non è un messaggio SOAP."},
    {kUnita, "msg08", "indirizzo del portale non ammesso: \"%s\" (solo http e https)."},
    {kUnita, "msg09", "errore SOAP dal portale %s: %s"},
    {kUnita, "msg10", "impossibile leggere il file \"%s\"."},
    {kUnita, "msg11", "impossibile scrivere il file \"%s\"."},
    {kUnita, "msg12", "richiesta senza il segnaposto del file: %s"},
    {kUnita, "msg13", "il proxy %s ha rifiutato la connessione a %s (stato HTTP %s)."},
    {kUnita, "msg14", "eliminato carattere non valido (%d) da posizione %d del parametro %s."},
};

// One constant per row, msg01 to msg14, each naming its row by key through FindRecord.
inline constexpr MessageRecord kMsg01 = FindRecord(kTabella, "msg01");
inline constexpr MessageRecord kMsg02 = FindRecord(kTabella, "msg02");
inline constexpr MessageRecord kMsg03 = FindRecord(kTabella, "msg03");
inline constexpr MessageRecord kMsg04 = FindRecord(kTabella, "msg04");
inline constexpr MessageRecord kMsg05 = FindRecord(kTabella, "msg05");
inline constexpr MessageRecord kMsg06 = FindRecord(kTabella, "msg06");
inline constexpr MessageRecord kMsg07 = FindRecord(kTabella, "msg07");
inline constexpr MessageRecord kMsg08 = FindRecord(kTabella, "msg08");
inline constexpr MessageRecord kMsg09 = FindRecord(kTabella, "msg09");
inline constexpr MessageRecord kMsg10 = FindRecord(kTabella, "msg10");
inline constexpr MessageRecord kMsg11 = FindRecord(kTabella, "msg11");
inline constexpr MessageRecord kMsg12 = FindRecord(kTabella, "msg12");
inline constexpr MessageRecord kMsg13 = FindRecord(kTabella, "msg13");
inline constexpr MessageRecord kMsg14 = FindRecord(kTabella, "msg14");

}  // namespace tessar::ws_usws_fwbterminals
