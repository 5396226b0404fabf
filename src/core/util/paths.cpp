/*
 * Path and file-name helpers: making a path absolute and normal, adding a trailing slash, taking
 * the lower-case file name, and replacing characters unfit for file names with "~".
 */
#include "core/util/paths.h"

#include <filesystem>
#include <system_error>

#include "core/util/text.h"

namespace tessar {

namespace {

bool AdattoANomeFile(unsigned char c, bool blanksAllowed) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == ' ') return blanksAllowed;
  return c != 0 && std::string_view("!#$%()+-.@[]_{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string ExpandPath(std::string_view path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  // When the path cannot be made absolute it is returned exactly as given, without normalising.
  if (ec) return std::string(path);
  return abs.lexically_normal().string();
}

std::string WithSeparator(std::string_view path) {
  std::string s(path);
  // An empty path becomes "/".
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string NomeFileMinuscolo(std::string_view path) {
  const auto pos = path.find_last_of("/\\:");
  return text::LowerAscii(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string TestoPerNomeFile(std::string_view s, bool blanksAllowed) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = text::Utf8CharLength(s, i);
    const auto c = static_cast<unsigned char>(s[i]);
    // A character of more than one UTF-8 byte becomes a single "~", so "é.txt" gives "~.txt".
    out += (len == 1 && AdattoANomeFile(c, blanksAllowed)) ? static_cast<char>(c) : '~';
    i += len;
  }
  return out;
}

}  // namespace tessar
