/*
 * Default Italian texts for the portal client's failures: transport errors, time-outs, cut
 * answers, HTTP status, SOAP faults, and files that cannot be read or written. They are kept as
 * records of one constexpr array under a unit named after the service. The constants below take
 * single records by id for callers, and the array is listed in MessageTables so that every record
 * is looked up at start-up.
 */
#pragma once
#include <string_view>

#include "core/util/message_record.h"

// Built-in Italian texts of the portal client's catalogue unit, named after
// the service: transport, HTTP and SOAP failures and the request's files.
namespace tessar::ws_usws_fwbterminals {

// Part of every translation key unit.id. It is spelled like the service, not with an Italian word
// as the other units are.
inline constexpr std::string_view kUnit = "ws_usws_fwbterminals";

// Most slots take text, including status codes and byte counts. msg14, however, uses %d for both
// the character and its position, so its caller must pass integers there. A translation must keep
// each slot's type and order.
inline constexpr MessageRecord kTable[] = {
    {kUnit, "msg01", "chiamata al portale %s non riuscita: %s"},
    {kUnit, "msg02", "la risposta del portale %s supera il limite di %s byte."},
    {kUnit, "msg03", "il portale %s ha risposto con lo stato HTTP %s."},
    {kUnit, "msg04", "il portale %s richiede nome utente e password (stato HTTP %s)."},
    {kUnit, "msg05", "il proxy %s richiede nome utente e password (stato HTTP %s)."},
    {kUnit, "msg06",
     "il portale %s ha risposto con un testo di tipo \"%s\" (stato HTTP %s) invece di un messaggio SOAP."},
    {kUnit, "msg07", "la risposta del portale %s (stato HTTP %s) non è un messaggio SOAP."},
    {kUnit, "msg08", "indirizzo del portale non ammesso: \"%s\" (solo http e https)."},
    {kUnit, "msg09", "errore SOAP dal portale %s: %s"},
    {kUnit, "msg10", "impossibile leggere il file \"%s\"."},
    {kUnit, "msg11", "impossibile scrivere il file \"%s\"."},
    {kUnit, "msg12", "richiesta senza il segnaposto del file: %s"},
    {kUnit, "msg13", "il proxy %s ha rifiutato la connessione a %s (stato HTTP %s)."},
    {kUnit, "msg14", "eliminato carattere non valido (%d) da posizione %d del parametro %s."},
    {kUnit, "msg15", "la chiamata a %s non si è conclusa entro %s secondi."},
    {kUnit, "msg16",
     "il portale %s ha risposto con lo stato HTTP %s, un rinvio a \"%s\" che non viene seguito."},
    {kUnit, "msg17", "la risposta del portale %s si è interrotta: arrivati %s dei %s byte annunciati."},
    {kUnit, "msg18", "la risposta del portale %s si è interrotta dopo %s byte, prima della fine."},
    {kUnit, "msg19", "il portale %s ha chiuso la connessione senza rispondere."},
    {kUnit, "msg20",
     "la risposta del portale %s contiene una dichiarazione DOCTYPE, che un messaggio SOAP non ammette."},
    {kUnit, "msg21", "impossibile leggere il file delle autorità di certificazione"},
    {kUnit, "msg22", "nessun certificato in formato PEM"},
    {kUnit, "msg23", "il portale %s ha risposto con lo stato HTTP 500 senza un errore SOAP."},
    {kUnit, "msg24", "risposta del portale: \"%s\""},
};

inline constexpr MessageRecord kCallFailed = FindRecord(kTable, "msg01");
inline constexpr MessageRecord kAnswerTooLarge = FindRecord(kTable, "msg02");
inline constexpr MessageRecord kHttpStatus = FindRecord(kTable, "msg03");
inline constexpr MessageRecord kPortalNeedsCredentials = FindRecord(kTable, "msg04");
inline constexpr MessageRecord kProxyNeedsCredentials = FindRecord(kTable, "msg05");
inline constexpr MessageRecord kNotSoapContentType = FindRecord(kTable, "msg06");
inline constexpr MessageRecord kNotSoapMessage = FindRecord(kTable, "msg07");
inline constexpr MessageRecord kPortalAddressNotAllowed = FindRecord(kTable, "msg08");
inline constexpr MessageRecord kSoapFault = FindRecord(kTable, "msg09");
inline constexpr MessageRecord kCannotReadFile = FindRecord(kTable, "msg10");
inline constexpr MessageRecord kCannotWriteFile = FindRecord(kTable, "msg11");
inline constexpr MessageRecord kPlaceholderMissing = FindRecord(kTable, "msg12");
inline constexpr MessageRecord kProxyRefusedTunnel = FindRecord(kTable, "msg13");
inline constexpr MessageRecord kInvalidCharacterInParameter = FindRecord(kTable, "msg14");
inline constexpr MessageRecord kTimedOut = FindRecord(kTable, "msg15");
inline constexpr MessageRecord kRedirectNotFollowed = FindRecord(kTable, "msg16");
// kAnswerCutShort is for an answer whose length was announced: it takes the portal, the bytes
// received and the bytes announced, e.g. 800 of 1200. kAnswerCutBeforeEnd takes the portal and
// only the bytes received.
inline constexpr MessageRecord kAnswerCutShort = FindRecord(kTable, "msg17");
inline constexpr MessageRecord kAnswerCutBeforeEnd = FindRecord(kTable, "msg18");
inline constexpr MessageRecord kClosedWithoutAnswer = FindRecord(kTable, "msg19");
inline constexpr MessageRecord kDoctypeNotAllowed = FindRecord(kTable, "msg20");
// kCaFileUnreadable and kNoPemCertificate are fragments with no slot and no final full stop.
inline constexpr MessageRecord kCaFileUnreadable = FindRecord(kTable, "msg21");
inline constexpr MessageRecord kNoPemCertificate = FindRecord(kTable, "msg22");
// kHttp500WithoutFault has the status 500 written into its text rather than given as a slot,
// unlike kHttpStatus, whose slot takes any code.
inline constexpr MessageRecord kHttp500WithoutFault = FindRecord(kTable, "msg23");
inline constexpr MessageRecord kPortalAnswer = FindRecord(kTable, "msg24");

}  // namespace tessar::ws_usws_fwbterminals
