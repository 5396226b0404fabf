#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Password protection: the Blowfish block cipher (nettle) in a byte-counter
// mode, and the lower-case hexadecimal text form stored in configurations.
// It hides a password from a casual reader; anyone holding the key recovers it.
namespace tessar {

using BlowfishBlock = std::array<uint8_t, 8>;

// Longest key or text the operations take.
constexpr std::size_t kMaxBufferBlowFish = 8192;

// The key and initial counter block that protect stored passwords.
struct PasswordKey {
  std::string chiave;  // 1 to 56 bytes
  BlowfishBlock bloccoIniziale{};
};

// The built-in key (54 characters) and initial block.
PasswordKey DefaultPasswordKey();
// A key file: first line the key (1 to 56 bytes, kept as written apart from
// the line end), optional second line the initial block as 16 hexadecimal
// digits. Raises Error when the file cannot be read or is not of this form.
PasswordKey ReadPasswordKeyFile(const std::string& path);
// The file named by TESSAR_PASSWORD_KEY_FILE when that is set, else the built-in values.
PasswordKey ConfiguredPasswordKey();

// Each byte i of text XOR the first byte of Blowfish(counter), the counter
// starting at the initial block and growing by one (64-bit big-endian) per
// byte. Same length as text; applying it twice gives text back.
// Keys of 1 to 56 bytes, else Error("BlowFish error"); a key or text over
// 8192 bytes raises Error too.
std::string CriptaTesto(std::string_view text, std::string_view key, const BlowfishBlock& bloccoIniziale);
std::string DecriptaTesto(std::string_view text, std::string_view key, const BlowfishBlock& bloccoIniziale);

std::string ByteInHex(uint8_t b);
std::string TestoInHex(std::string_view text);
// 0 for anything but exactly two hexadecimal digits (either case).
uint8_t HexInByte(std::string_view pair);
// Two characters a byte; an invalid pair or an odd last character gives 0.
std::string HexInTesto(std::string_view hex);

// The published vector: key 0123456789ABCDEF, block 1111111111111111 gives
// 61F9C3802281B096 and back. The caller stops with cifrario::kSelfTestFailed
// when it is false.
bool AutoTestBlowFish();

// The password operations over a key and initial block.
class PasswordCipher {
 public:
  explicit PasswordCipher(PasswordKey chiave = DefaultPasswordKey()) : chiave_(std::move(chiave)) {}

  std::string CriptaTesto(std::string_view text, std::string_view key) const {
    return tessar::CriptaTesto(text, key, chiave_.bloccoIniziale);
  }
  std::string DecriptaTesto(std::string_view text, std::string_view key) const {
    return tessar::DecriptaTesto(text, key, chiave_.bloccoIniziale);
  }
  // TestoInHex of CriptaTesto(password, password key).
  std::string CriptaPassword(std::string_view password) const;
  // DecriptaTesto of HexInTesto(stored), password key; bytes that are not
  // valid UTF-8 are Windows-1252 text and come back converted to UTF-8.
  std::string DecriptaPassword(std::string_view stored) const;

 private:
  PasswordKey chiave_;
};

}  // namespace tessar
