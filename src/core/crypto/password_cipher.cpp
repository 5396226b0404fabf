/*
 * Enciphers and deciphers password texts with Blowfish run as a byte-wise counter mode, where each
 * text byte is XORed with the first byte of the enciphered counter. The key comes from a built-in
 * constant, or from a two-line key file named by the environment variable
 * TESSAR_PASSWORD_KEY_FILE. That file gives the key and an optional initial counter block in hex.
 * PasswordCipher stores enciphered passwords as lowercase hex and converts deciphered bytes to
 * UTF-8. Because enciphering and deciphering are the same XOR, CriptaTesto and DecriptaTesto share
 * one routine.
 */
#include "core/crypto/password_cipher.h"

#include <nettle/blowfish.h>
#include <string.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/i18n/message_table_cifrario.h"
#include "core/util/error.h"
#include "core/util/io_error.h"
#include "core/util/record_text.h"
#include "core/util/text.h"

namespace tessar {

namespace {

constexpr char kChiavePredefinita[] = "VESTRANDO TESSAR: CHIAVE PASSWORD 2024, NON CAMBIARLA!";
static_assert(sizeof kChiavePredefinita - 1 == 54);
constexpr BlowfishBlock kBloccoPredefinito = {0x3A, 0x7C, 0x15, 0xE2, 0x98, 0x4D, 0xB6, 0x0F};

// Empty or overlong keys raise Error before the library sees them.
void ImpostaChiave(blowfish_ctx& ctx, std::string_view key) {
  if (key.empty() || key.size() > BLOWFISH_MAX_KEY_SIZE) throw Error(RecordText(cifrario::kBlowFishError));
  // The result only flags weak keys; the schedule is complete either way.
  blowfish_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
}

// Big-endian increment: the last byte carries into the one before, so ...00FF becomes ...0100, and
// eight FF bytes wrap to all zeros.
void Incrementa(BlowfishBlock& counter) {
  for (std::size_t i = counter.size(); i-- > 0;)
    if (++counter[i] != 0) break;
}

// Each byte uses a fresh counter value, so the output has the same length as the input and the
// same call with the same key and block undoes itself.
std::string Trasforma(std::string_view text, std::string_view key, const BlowfishBlock& iniziale) {
  if (key.size() > kMaxBufferBlowFish || text.size() > kMaxBufferBlowFish)
    throw Error(text::Formatta(RecordText(cifrario::kTooLong), {std::to_string(kMaxBufferBlowFish)}));
  blowfish_ctx ctx;
  ImpostaChiave(ctx, key);
  BlowfishBlock counter = iniziale;
  uint8_t block[BLOWFISH_BLOCK_SIZE];
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    blowfish_encrypt(&ctx, BLOWFISH_BLOCK_SIZE, block, counter.data());
    out[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ block[0]);
    Incrementa(counter);
  }
  // The key schedule, counter and keystream block are wiped before returning, so they do not
  // remain on the stack.
  explicit_bzero(&ctx, sizeof ctx);
  explicit_bzero(counter.data(), counter.size());
  explicit_bzero(block, sizeof block);
  return out;
}

[[noreturn]] void FileNonValido(const std::string& path, const std::string& why) {
  throw FileError(cifrario::kKeyFileInvalid, path, why);
}

[[noreturn]] void FileNonValido(const std::string& path, const MessageRecord& why,
                                const std::vector<std::string>& args = {}) {
  FileNonValido(path, text::Formatta(RecordText(why), args));
}

}  // namespace

PasswordKey DefaultPasswordKey() {
  return PasswordKey{kChiavePredefinita, kBloccoPredefinito};
}

// Key file rules: the first line is the key, non-empty and no longer than BLOWFISH_MAX_KEY_SIZE.
// An optional second line holds 16 hex digits, blanks allowed. Trailing blank lines are ignored,
// and any other problem raises FileError.
PasswordKey ReadPasswordKeyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FileNonValido(path, cifrario::kKeyFileNotOpened);
  // Two short lines: anything much longer is not a key file, and is not read whole.
  constexpr std::size_t kMaxKeyFile = 4096;
  // One byte more than the limit is requested, so a gcount above kMaxKeyFile shows the file is too
  // long without reading it whole.
  std::string content(kMaxKeyFile + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  if (in.bad()) FileNonValido(path, cifrario::kKeyFileNotRead);
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (content.size() > kMaxKeyFile)
    FileNonValido(path, cifrario::kKeyFileTooLong, {std::to_string(kMaxKeyFile)});

  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits on LF, and the CR check below also accepts CR LF. A final line with no LF is still
  // taken.
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) lines.pop_back();

  // Only a first line that is exactly empty is refused here, since a blank-only sole line was
  // already dropped as trailing.
  if (lines.empty() || lines[0].empty()) FileNonValido(path, cifrario::kKeyMissing);
  if (lines[0].size() > BLOWFISH_MAX_KEY_SIZE)
    FileNonValido(path, cifrario::kKeyTooLong, {std::to_string(BLOWFISH_MAX_KEY_SIZE)});
  if (lines.size() > 2) FileNonValido(path, cifrario::kTooManyLines);
  PasswordKey result{lines[0], kBloccoPredefinito};
  // Without a second line the built-in initial block is used.
  if (lines.size() == 2) {
    std::string hex;
    for (char c : lines[1])
      if (c != ' ' && c != '\t') hex += c;
    // Blanks are removed first, so "00 01 02 03 04 05 06 07" is accepted and gives bytes 0 to 7.
    if (hex.size() != 16) FileNonValido(path, cifrario::kBadInitialBlock);
    for (std::size_t i = 0; i < 8; ++i) {
      const int hi = text::HexDigitValue(hex[2 * i]), lo = text::HexDigitValue(hex[2 * i + 1]);
      if (hi < 0 || lo < 0) FileNonValido(path, cifrario::kBadInitialBlock);
      result.bloccoIniziale[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
  }
  return result;
}

// An unset or empty variable falls back to the built-in key, and a set one makes any file error
// propagate.
PasswordKey ConfiguredPasswordKey() {
  const char* file = std::getenv("TESSAR_PASSWORD_KEY_FILE");
  if (file && *file) return ReadPasswordKeyFile(file);
  return DefaultPasswordKey();
}

std::string CriptaTesto(std::string_view text, std::string_view key, const BlowfishBlock& bloccoIniziale) {
  return Trasforma(text, key, bloccoIniziale);
}

std::string DecriptaTesto(std::string_view text, std::string_view key, const BlowfishBlock& bloccoIniziale) {
  return Trasforma(text, key, bloccoIniziale);
}

// High nibble then low nibble: 0xA5 gives 10 and 5, that is "a5".
std::string ByteInHex(uint8_t b) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string{kHex[b >> 4], kHex[b & 15]};
}

std::string TestoInHex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) out += ByteInHex(static_cast<uint8_t>(c));
  return out;
}

// A pair that is not two hex digits gives 0 instead of failing.
uint8_t HexInByte(std::string_view pair) {
  if (pair.size() != 2) return 0;
  const int hi = text::HexDigitValue(pair[0]), lo = text::HexDigitValue(pair[1]);
  if (hi < 0 || lo < 0) return 0;
  return static_cast<uint8_t>(hi * 16 + lo);
}

// Two digits per byte: "4142" gives 0x41 then 0x42, and an odd final digit goes through HexInByte
// as a one-character pair and gives 0.
std::string HexInTesto(std::string_view hex) {
  std::string out;
  out.reserve(hex.size() / 2 + 1);
  for (std::size_t i = 0; i < hex.size(); i += 2) out += static_cast<char>(HexInByte(hex.substr(i, 2)));
  return out;
}

// Enciphers a fixed block with a fixed key, compares it with the expected cipher block, and checks
// that deciphering it restores the plain block.
bool AutoTestBlowFish() {
  static constexpr uint8_t kKey[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  static constexpr uint8_t kPlain[] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  static constexpr uint8_t kCipher[] = {0x61, 0xF9, 0xC3, 0x80, 0x22, 0x81, 0xB0, 0x96};
  blowfish_ctx ctx;
  blowfish_set_key(&ctx, sizeof kKey, kKey);
  uint8_t enc[8], dec[8];
  blowfish_encrypt(&ctx, 8, enc, kPlain);
  blowfish_decrypt(&ctx, 8, dec, enc);
  explicit_bzero(&ctx, sizeof ctx);
  return memcmp(enc, kCipher, 8) == 0 && memcmp(dec, kPlain, 8) == 0;
}

// The stored form is twice as long as the password, two lowercase hex digits per enciphered byte.
std::string PasswordCipher::CriptaPassword(std::string_view password) const {
  return TestoInHex(CriptaTesto(password, chiave_.chiave));
}

std::string PasswordCipher::DecriptaPassword(std::string_view stored) const {
  // The message reports the byte count rounded up, so 9 hex digits count as 5 bytes.
  if (stored.size() > 2 * kMaxBufferBlowFish) {
    throw Error(text::Formatta(RecordText(cifrario::kStoredTooLong), {std::to_string((stored.size() + 1) / 2),
                                                                      std::to_string(kMaxBufferBlowFish)}));
  }
  // Installations whose texts were Windows-1252 enciphered that code page;
  // the request must carry UTF-8.
  return text::ToUtf8Lenient(DecriptaTesto(HexInTesto(stored), chiave_.chiave));
}

}  // namespace tessar
