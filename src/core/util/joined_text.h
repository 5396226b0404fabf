#pragma once
#include <string>
#include <string_view>
#include <vector>

// Lists of texts joined into one, and a text's first character code.
namespace tessar {

// Items joined by separator; with a quote, each item quoted by its first
// character (inner quotes doubled).
std::string UnisciTesti(const std::vector<std::string>& items, std::string_view separator,
                        std::string_view quote = {});
std::string UnisciElenco(const std::vector<std::string>& items, std::string_view separator,
                         std::string_view quote = {});
// Code (0..255) of the first byte; 0 for an empty text.
int CodiceCarattere(std::string_view s);

}  // namespace tessar
