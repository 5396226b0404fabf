#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the whole core. Texts are byte strings; texts
// a person reads are UTF-8, file contents the program carries pass through as bytes.
namespace tessar::text {

// Removes leading and trailing characters with codes 0 to 32.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Case-insensitive (ASCII) ordering, for sorting names.
bool LessIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix);
bool ContainsIgnoreCase(std::string_view s, std::string_view needle);

// Bytes of the character at s[i]: the length of the valid UTF-8 sequence that
// starts there, or 1 for a byte that starts none (a stray byte of 0x80 or more,
// a cut sequence, an overlong form, a surrogate, a value past U+10FFFF), so
// that every byte is stepped over exactly once.
std::size_t Utf8CharLength(std::string_view s, std::size_t i);
// Number of UTF-8 characters (code points); invalid bytes count one each.
std::size_t Utf8Length(std::string_view s);
// First n UTF-8 characters.
std::string Utf8Left(std::string_view s, std::size_t n);
bool IsValidUtf8(std::string_view s);
// Windows-1252 bytes to UTF-8 (for files written by the Windows program).
std::string Cp1252ToUtf8(std::string_view s);
// Returns s unchanged when it is valid UTF-8, else reads it as Windows-1252.
std::string ToUtf8Lenient(std::string_view s);

// Decimal integer as the run's numeric fields read it: the whole text must be
// an optional sign followed by decimal digits fitting 32 bits; else nullopt.
std::optional<int32_t> ParseDecimal(std::string_view s);
// Integer as the INI store and the command line read it: optional blanks and
// sign, then decimal digits, or hexadecimal digits after "$" or "0x"; 32-bit.
std::optional<int32_t> ParseIntegerLoose(std::string_view s);

// Delphi-like Format for message texts: each "%s" or "%d" (with optional
// flags/width such as "%5.5d") takes the next argument in order; "%%" is "%".
// Widths and a text's precision count UTF-8 characters, not bytes; a width
// or precision above kMaxFormatWidth counts as kMaxFormatWidth.
inline constexpr std::size_t kMaxFormatWidth = 4096;
std::string Formatta(std::string_view fmt, const std::vector<std::string>& args);

// Lines of a text split at CR LF, LF or lone CR.
std::vector<std::string> SplitLines(std::string_view s);
// Every line break (CR LF, LF, lone CR) made CR LF.
std::string NormalizeCrLf(std::string_view s);
// A short excerpt for one line of a log: every control character (line
// breaks included) made a blank, cut after maxChars UTF-8 characters with
// "..." added when cut. Blanks stay as they were: the text is quoted.
std::string OneLineExcerpt(std::string_view s, std::size_t maxChars);

// Value of a hexadecimal digit, either case; -1 for any other character.
int HexDigitValue(char c);
// s with every "%" followed by two hexadecimal digits replaced by the byte
// they give; any other "%" is kept as it stands.
std::string PercentDecode(std::string_view s);

// s as a JSON string, quotes included: '"' and backslash escaped, LF, CR and TAB
// as \n, \r and \t, the other characters below 32 as \u00XX. Every other
// byte is copied as it stands: UTF-8 stays readable, and a byte that starts
// no valid sequence is not replaced (the text is the caller's to vouch for).
std::string JsonQuote(std::string_view s);

// Which characters XmlEscape replaces besides "&" and "<", which no XML or
// HTML text holds bare. Writers differ in the rest; the default is safe
// both between elements and in a quoted attribute.
struct XmlEscapeOptions {
  bool greater = true;      // ">" as "&gt;"
  bool quote = true;        // '"' as "&quot;"
  bool apostrophe = false;  // "'" as "&apos;"
  // Leaves out the control characters XML 1.0 cannot hold (below 32 but TAB,
  // LF and CR) rather than copying them.
  bool dropControls = false;
};
// s fit for XML or HTML text: every other byte, UTF-8 or not, is copied as
// it stands.
std::string XmlEscape(std::string_view s, const XmlEscapeOptions& options = {});

}  // namespace tessar::text
