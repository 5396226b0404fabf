/*
 * Turns a dotted version into 20 digits, four parts of five digits each, so that comparing the
 * strings as plain text orders the versions by number.
 */
#include "core/util/version_order.h"

namespace tessar {

std::string NormalizzaVersione(std::string_view version) {
  std::string result;
  result.reserve(20);
  std::string_view rest = version;
  for (int part = 0; part < 4; ++part) {
    const auto dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    // "1.12.3" gives 00001 00012 00003 00000. A part keeps only its leading digits, and only the
    // last five of those. A part that is missing or starts with a non-digit becomes 00000.
    const std::string padded = "00000" + std::string(piece.substr(0, digits));
    result += padded.substr(padded.size() - 5);
  }
  return result;
}

}  // namespace tessar
