#pragma once
#include <string_view>

// Built-in Italian texts of the window front's own catalogue unit "gui": the
// buttons of the message boxes and the credentials dialog.
namespace tessar::gui::messaggi {

inline constexpr std::string_view kUnita = "gui";

inline constexpr std::string_view kMsg01 = "OK";
inline constexpr std::string_view kMsg02 = "Annulla";
inline constexpr std::string_view kMsg03 = "Il server %s richiede nome utente e password.";
inline constexpr std::string_view kMsg04 = "Il server proxy %s richiede nome utente e password.";
inline constexpr std::string_view kMsg06 = "Nome utente";
inline constexpr std::string_view kMsg07 = "Password";
inline constexpr std::string_view kMsg08 = "Autenticazione richiesta";
inline constexpr std::string_view kMsg09 = "lettura file transazioni";
inline constexpr std::string_view kMsg10 = "invio file %s di %s: %s";
inline constexpr std::string_view kMsg11 = "file inviati: %s di %s";

}  // namespace tessar::gui::messaggi
