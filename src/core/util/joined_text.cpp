/*
 * Joins lists of texts into one, optionally quoting each item, and reads the code of a text's
 * first byte.
 */
#include "core/util/joined_text.h"

namespace tessar {

std::string UnisciTesti(const std::vector<std::string>& items, std::string_view separator,
                        std::string_view quote) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    if (quote.empty()) {
      out += items[i];
      continue;
    }
    const char q = quote[0];
    out += q;
    for (char c : items[i]) {
      out += c;
      // A quote inside an item is doubled, so with quote "'" the item it's becomes 'it''s'.
      if (c == q) out += q;
    }
    out += q;
  }
  return out;
}

std::string UnisciElenco(const std::vector<std::string>& items, std::string_view separator,
                         std::string_view quote) {
  return UnisciTesti(items, separator, quote);
}

int CodiceCarattere(std::string_view s) {
  // The cast through unsigned char makes bytes above 127 give 128..255 rather than negative codes.
  return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

}  // namespace tessar
