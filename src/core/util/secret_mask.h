#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tessar {

// What a secret is replaced with: always the same, so that its length does
// not show either.
inline constexpr std::string_view SecretMaskText = "***";

// text with the password of every "scheme://user:password@" in it replaced
// by SecretMaskText ("https://user:***@host/"); the user name stays, so that
// a person still sees which account was used. Text without one comes back
// unchanged.
std::string MaskUrlPasswords(std::string_view text);

// The password part of an address's credentials ("user:password@host",
// with or without "scheme://"), as written; empty when it has none.
std::string UrlPassword(std::string_view address);

// The secrets that must never reach a log, a screen or a saved copy, and
// their replacement in a text. Every occurrence is replaced, however short
// the secret: a password of one character masks that character everywhere,
// which spoils the text but never shows the password. An empty secret is
// no secret and is ignored.
class SecretMask {
 public:
  void Add(std::string_view secret);
  // The password of an address's credentials, as written and with its
  // %XX escapes decoded (the form a server sees and may quote back).
  void AddUrlPassword(std::string_view address);
  // The same secrets, also in the forms an XML text carries them in
  // ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;").
  SecretMask WithXmlForms() const;

  // text with every secret and every address's password replaced by
  // SecretMaskText; secrets that touch or overlap are replaced as one.
  std::string Apply(std::string_view text) const;

  const std::vector<std::string>& Secrets() const { return secrets_; }

 private:
  std::vector<std::string> secrets_;
};

}  // namespace tessar
