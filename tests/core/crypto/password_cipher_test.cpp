/*
 * Tests password encipherment, in which CriptaTesto XORs each text byte with the first byte of a
 * Blowfish encryption of an 8-byte counter that grows by one per byte, big-endian, and
 * PasswordCipher stores the result as lowercase hex. Expected streams are computed independently
 * with nettle, which is itself checked against known key vectors, and compared with the cipher's
 * output. Further tests cover the key and text size limits, the hex helpers, and text enciphered
 * by a Windows-1252 installation. They also cover reading the key and starting block from a key
 * file named by TESSAR_PASSWORD_KEY_FILE, with the default key used when the variable is unset.
 */
#include "core/crypto/password_cipher.h"

#include <gtest/gtest.h>
#include <nettle/blowfish.h>

#include <cstdlib>
#include <optional>

#include "core/util/error.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

// Narrows each value to a single char, so 0xE8 becomes one byte of the string.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The key stream worked out block by block, each counter value written out
// explicitly, to check the mode's counter against.
std::string AttesoCifrato(const std::string& text, const std::string& key,
                          std::vector<BlowfishBlock> counters) {
  blowfish_ctx ctx;
  blowfish_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint8_t block[8];
    // Only the first byte of each enciphered counter is used, one block per text byte, so counters
    // needs at least as many entries as text has bytes.
    blowfish_encrypt(&ctx, 8, block, counters[i].data());
    out += static_cast<char>(static_cast<uint8_t>(text[i]) ^ block[0]);
  }
  return out;
}

TEST(BlowFish, SelfTestPasses) {
  EXPECT_TRUE(AutoTestBlowFish());
}

TEST(BlowFish, PublishedVariableKeyVectorsThroughNettle) {
  // Eric Young's set_key vectors: keys of 1, 8 and 24 bytes enciphering FEDCBA9876543210.
  const std::string keyBytes =
      Bytes({0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 0x78, 0x69, 0x5A, 0x4B,
             0x3C, 0x2D, 0x1E, 0x0F, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
  const std::pair<std::size_t, const char*> cases[] = {
      {1, "f9ad597c49db005e"}, {8, "e87a244e2cc85e82"}, {24, "05044b62fa52d080"}};
  const uint8_t plain[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  for (const auto& [length, expected] : cases) {
    blowfish_ctx ctx;
    // Each key is the first length bytes of keyBytes.
    blowfish_set_key(&ctx, length, reinterpret_cast<const uint8_t*>(keyBytes.data()));
    uint8_t out[8];
    blowfish_encrypt(&ctx, 8, out, plain);
    EXPECT_EQ(TestoInHex(std::string(reinterpret_cast<char*>(out), 8)), expected) << length;
  }
}

TEST(BlowFish, CounterGrowsBigEndianWithCarry) {
  const std::string key = "chiave";
  const std::string text = "abcd";
  // The third counter shows the carry: the last byte wraps from FF to 00 and the byte before rises
  // from 01 to 02.
  const BlowfishBlock start = {0, 0, 0, 0, 0, 0, 0x01, 0xFE};
  const std::string expected = AttesoCifrato(text, key,
                                             {{0, 0, 0, 0, 0, 0, 0x01, 0xFE},
                                              {0, 0, 0, 0, 0, 0, 0x01, 0xFF},
                                              {0, 0, 0, 0, 0, 0, 0x02, 0x00},
                                              {0, 0, 0, 0, 0, 0, 0x02, 0x01}});
  EXPECT_EQ(CriptaTesto(text, key, start), expected);

  const BlowfishBlock top = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // From all FF bytes the next counter wraps to all zeros, BlowfishBlock{}.
  EXPECT_EQ(CriptaTesto("xy", key, top), AttesoCifrato("xy", key, {top, BlowfishBlock{}}));
}

TEST(BlowFish, ThreeHundredCharactersRoundTrip) {
  std::string password;
  // 300 printable characters, cycling through 90 values starting at '!'.
  for (int i = 0; i < 300; ++i) password += static_cast<char>('!' + i % 90);
  const PasswordCipher cifrario;
  const std::string stored = cifrario.CriptaPassword(password);
  // Two hex digits per byte: 300 characters are stored as 600.
  EXPECT_EQ(stored.size(), 600u);
  EXPECT_EQ(cifrario.DecriptaPassword(stored), password);

  // Byte by byte against the counter values written out, across the carry.
  const PasswordKey k = DefaultPasswordKey();
  std::vector<BlowfishBlock> counters;
  BlowfishBlock c = k.bloccoIniziale;
  for (int i = 0; i < 300; ++i) {
    counters.push_back(c);
    // Adds one to the last byte and moves left only while a byte wraps to zero; the loop body is
    // empty because the increment happens in the condition.
    for (int j = 7; j >= 0 && ++c[j] == 0; --j) {
    }
  }
  EXPECT_EQ(counters.back()[6], static_cast<uint8_t>(k.bloccoIniziale[6] + 1));  // the carry really happened
  // HexInTesto turns the stored hex back into the raw enciphered bytes for the comparison.
  EXPECT_EQ(HexInTesto(stored), AttesoCifrato(password, k.chiave, counters));
}

TEST(BlowFish, PasswordForms) {
  const PasswordCipher cifrario;
  // Empty text gives empty storage and back.
  EXPECT_EQ(cifrario.CriptaPassword(""), "");
  EXPECT_EQ(cifrario.DecriptaPassword(""), "");
  const std::string stored = cifrario.CriptaPassword("Segreta!1");
  // The counter restarts at the key's starting block on each call, so equal passwords give equal
  // stored text.
  EXPECT_EQ(stored, cifrario.CriptaPassword("Segreta!1"));
  EXPECT_EQ(stored.size(), 18u);
  EXPECT_EQ(stored.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string upper = stored;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Deciphering accepts uppercase hex digits.
  EXPECT_EQ(cifrario.DecriptaPassword(upper), "Segreta!1");
  // HexInByte reads "zz" as 0, so only the first character deciphers wrong.
  EXPECT_NE(cifrario.DecriptaPassword("zz" + stored.substr(2)), "Segreta!1");  // no error, wrong text

  // Changing the key changes the stored text of the same password.
  const PasswordCipher other(PasswordKey{"ALTRA CHIAVE", {1, 2, 3, 4, 5, 6, 7, 8}});
  EXPECT_NE(other.CriptaPassword("Segreta!1"), stored);
  // The default key is 54 bytes, inside the 1 to 56 bytes that KeyAndTextLimits allows.
  EXPECT_EQ(DefaultPasswordKey().chiave.size(), 54u);
}

// A password enciphered by an installation whose texts are Windows-1252
// deciphers to bytes that are not UTF-8: they are that code page's text.
TEST(BlowFish, DecipheredWindows1252PasswordBecomesUtf8) {
  const PasswordCipher cifrario;
  const PasswordKey k = DefaultPasswordKey();
  const struct {
    std::string enciphered;  // the bytes the other installation enciphered
    std::string expected;
  } cases[] = {
      {"\xE4\xF6\x80", "äö€"},
      {"caff\xE8!", "caffè!"},
      {"äö€", "äö€"},  // UTF-8 stays as it is
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    // Builds the stored form straight from raw bytes with the default key and block, the same
    // steps CriptaPassword's output follows in ThreeHundredCharactersRoundTrip, so bytes that are
    // not UTF-8 can be stored.
    const std::string stored = TestoInHex(CriptaTesto(c.enciphered, k.chiave, k.bloccoIniziale));
    EXPECT_EQ(cifrario.DecriptaPassword(stored), c.expected) << c.expected;
  }
  // Text already in UTF-8 survives a full round trip unchanged.
  EXPECT_EQ(cifrario.DecriptaPassword(cifrario.CriptaPassword("pässwörd€")), "pässwörd€");
}

TEST(BlowFish, KeyAndTextLimits) {
  const BlowfishBlock zero{};
  // Keys of 1 and 56 bytes are the shortest and longest accepted.
  EXPECT_NO_THROW(CriptaTesto("x", std::string(1, 'k'), zero));
  EXPECT_NO_THROW(CriptaTesto("x", std::string(56, 'k'), zero));
  // Keys of 0, 57 and 8192 bytes fail with the fixed text "BlowFish error".
  for (std::size_t length : {std::size_t{0}, std::size_t{57}, std::size_t{8192}}) {
    try {
      CriptaTesto("x", std::string(length, 'k'), zero);
      FAIL() << length;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "BlowFish error") << length;
    }
  }
  EXPECT_THROW(CriptaTesto("x", std::string(8193, 'k'), zero), Error);
  // Text is limited to 8192 bytes; one more throws.
  EXPECT_NO_THROW(CriptaTesto(std::string(8192, 't'), "k", zero));
  EXPECT_THROW(CriptaTesto(std::string(8193, 't'), "k", zero), Error);
  // 16386 hex digits decode to 8193 bytes, one past the text limit, so deciphering throws too.
  EXPECT_THROW(PasswordCipher().DecriptaPassword(std::string(2 * 8193, 'a')), Error);
}

TEST(BlowFish, HexForms) {
  EXPECT_EQ(ByteInHex(10), "0a");
  EXPECT_EQ(ByteInHex(255), "ff");
  EXPECT_EQ(ByteInHex(0), "00");
  EXPECT_EQ(TestoInHex(Bytes({0x00, 0x7F, 0xE8})), "007fe8");
  // HexInByte needs exactly two hex digits of either case; anything else, including one digit,
  // three, none or a leading blank, gives 0.
  const std::pair<const char*, int> pairs[] = {{"0a", 10}, {"fF", 255}, {"A0", 160}, {"g0", 0}, {"0G", 0},
                                               {"a", 0},   {"abc", 0},  {"", 0},     {" 1", 0}};
  for (const auto& [pair, value] : pairs) EXPECT_EQ(HexInByte(pair), value) << pair;
  EXPECT_EQ(HexInTesto("4a4B"), "JK");
  // An odd trailing digit still yields a byte, 0, and an invalid pair yields 0 too, so the output
  // has half the digit count, rounded up.
  EXPECT_EQ(HexInTesto("4a4"), Bytes({0x4A, 0x00}));
  EXPECT_EQ(HexInTesto("zz41"), Bytes({0x00, 0x41}));
  EXPECT_EQ(HexInTesto(""), "");
}

// Fixture providing tmp, a temporary directory for the key files.
class ChiaveFileTest : public testing::TempDirTest {};

TEST_F(ChiaveFileTest, KeyFileForms) {
  // The first line is the key; without a second line the starting block stays the default.
  auto k = ReadPasswordKeyFile(tmp.write("k1", "LA MIA CHIAVE\n"));
  EXPECT_EQ(k.chiave, "LA MIA CHIAVE");
  EXPECT_EQ(k.bloccoIniziale, DefaultPasswordKey().bloccoIniziale);

  // Blanks in and around the key are kept, the CR before each line end is dropped, one trailing
  // empty line is allowed, and the 16-digit block may mix cases.
  k = ReadPasswordKeyFile(tmp.write("k2", " CHIAVE CON BLANCHI \r\n0011223344aabbFF\r\n\r\n"));
  EXPECT_EQ(k.chiave, " CHIAVE CON BLANCHI ");
  EXPECT_EQ(k.bloccoIniziale, (BlowfishBlock{0x00, 0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xFF}));

  // 56 bytes with no final newline: the longest key is accepted.
  k = ReadPasswordKeyFile(tmp.write("k3", std::string(56, 'K')));
  EXPECT_EQ(k.chiave.size(), 56u);

  const std::pair<const char*, std::string> bad[] = {
      {"empty", ""},
      {"empty first line", "\n0011223344556677\n"},
      {"key too long", std::string(57, 'K') + "\n"},
      {"block too short", "KEY\n00112233\n"},
      {"block not hexadecimal", "KEY\n00112233445566ZZ\n"},
      {"extra lines", "KEY\n0011223344556677\nmore\n"},
  };
  for (const auto& [name, content] : bad)
    EXPECT_THROW(ReadPasswordKeyFile(tmp.write(std::string("bad-") + name, content)), Error) << name;
  // A missing file is an error too.
  EXPECT_THROW(ReadPasswordKeyFile(tmp.str("missing")), Error);
}

TEST_F(ChiaveFileTest, EnvironmentVariableNamesTheFile) {
  const char* old = std::getenv("TESSAR_PASSWORD_KEY_FILE");
  // The variable is process-wide, so its value is saved here and put back at the end.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;

  ::unsetenv("TESSAR_PASSWORD_KEY_FILE");
  // With the variable unset, the configured key is the default.
  EXPECT_EQ(ConfiguredPasswordKey().chiave, DefaultPasswordKey().chiave);
  ::setenv("TESSAR_PASSWORD_KEY_FILE", tmp.write("key", "CHIAVE DI SITO\n0102030405060708\n").c_str(), 1);
  const auto k = ConfiguredPasswordKey();
  EXPECT_EQ(k.chiave, "CHIAVE DI SITO");
  EXPECT_EQ(k.bloccoIniziale, (BlowfishBlock{1, 2, 3, 4, 5, 6, 7, 8}));
  ::setenv("TESSAR_PASSWORD_KEY_FILE", tmp.str("missing").c_str(), 1);
  // A variable naming a missing file throws instead of falling back to the default.
  EXPECT_THROW(ConfiguredPasswordKey(), Error);

  if (saved)
    ::setenv("TESSAR_PASSWORD_KEY_FILE", saved->c_str(), 1);
  else
    ::unsetenv("TESSAR_PASSWORD_KEY_FILE");
}

}  // namespace
}  // namespace tessar
