#include "core/util/secret_mask.h"

#include <algorithm>
#include <utility>

#include "core/util/text.h"

namespace tessar {

namespace {

// Where the part after "scheme://" ends in a URL, or in the text around one.
bool EndsAuthority(char c) {
  switch (c) {
    case '/':
    case '?':
    case '#':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '"':
    case '\'':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

// The password's place in the authority starting at from: its first byte
// and the "@" that ends it; npos when there is none.
std::pair<std::size_t, std::size_t> PasswordSpan(std::string_view text, std::size_t from) {
  constexpr auto none = std::pair{std::string_view::npos, std::string_view::npos};
  std::size_t end = from;
  while (end < text.size() && !EndsAuthority(text[end])) ++end;
  // A password typed with an "@" of its own: the host follows the last one.
  const auto at = text.substr(from, end - from).rfind('@');
  if (at == std::string_view::npos) return none;
  const auto colon = text.substr(from, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return none;
  return {from + colon + 1, from + at};
}

}  // namespace

std::string MaskUrlPasswords(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  for (auto scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", from)) {
    from = scheme + 3;
    const auto [first, at] = PasswordSpan(text, from);
    if (first == std::string_view::npos) continue;
    out.append(text.substr(copied, first - copied));
    out += SecretMaskText;
    copied = at;
    from = at;
  }
  out.append(text.substr(copied));
  return out;
}

std::string UrlPassword(std::string_view address) {
  const auto scheme = address.find("://");
  const auto [first, at] = PasswordSpan(address, scheme == std::string_view::npos ? 0 : scheme + 3);
  if (first == std::string_view::npos) return {};
  return std::string(address.substr(first, at - first));
}

void SecretMask::Add(std::string_view secret) {
  if (secret.empty()) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.emplace_back(secret);
}

void SecretMask::AddUrlPassword(std::string_view address) {
  const std::string password = UrlPassword(address);
  Add(password);
  Add(text::PercentDecode(password));
}

SecretMask SecretMask::WithXmlForms() const {
  SecretMask out;
  for (const std::string& s : secrets_) {
    out.Add(s);
    // Writers differ in which characters they escape beyond "&" and "<".
    out.Add(text::XmlEscape(s, {.greater = false, .quote = false}));
    out.Add(text::XmlEscape(s, {.greater = true, .quote = false}));
    out.Add(text::XmlEscape(s, {.greater = true, .quote = true}));
    out.Add(text::XmlEscape(s, {.greater = true, .quote = true, .apostrophe = true}));
  }
  return out;
}

std::string SecretMask::Apply(std::string_view text) const {
  std::string unmasked = MaskUrlPasswords(text);
  if (secrets_.empty()) return unmasked;
  // Every byte that belongs to some secret, found in the text as it came:
  // a secret inside or across another is hidden whole too.
  std::vector<bool> hidden(unmasked.size(), false);
  bool any = false;
  for (const std::string& s : secrets_) {
    for (auto at = unmasked.find(s); at != std::string::npos; at = unmasked.find(s, at + 1)) {
      std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
                hidden.begin() + static_cast<std::ptrdiff_t>(at + s.size()), true);
      any = true;
    }
  }
  if (!any) return unmasked;
  std::string out;
  out.reserve(unmasked.size());
  for (std::size_t i = 0; i < unmasked.size();) {
    if (!hidden[i]) {
      out += unmasked[i++];
      continue;
    }
    out += SecretMaskText;
    while (i < unmasked.size() && hidden[i]) ++i;
  }
  return out;
}

}  // namespace tessar
