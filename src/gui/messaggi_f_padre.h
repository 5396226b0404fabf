#pragma once
#include <string_view>

// Built-in Italian texts of the base window's catalogue unit "f_padre".
namespace tessar::f_padre {

inline constexpr std::string_view kUnita = "f_padre";

inline constexpr std::string_view kMsg01 = "Lista finestre aperte:";
inline constexpr std::string_view kMsg02 = "Uscire da %s ?";
inline constexpr std::string_view kMsg03 =
    "Chiudere tutte le finestre aperte prima di avviare questa funzione.";

}  // namespace tessar::f_padre
