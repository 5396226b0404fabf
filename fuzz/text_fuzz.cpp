// The reading of Windows-1252 and UTF-8 texts on hostile bytes, and of a
// language file: the input is loaded as one, every text is decoded and
// formatted as a message is, and written back as capture mode writes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/message_catalogue.h"
#include "core/settings/ini_file.h"
#include "core/util/text.h"
#include "fuzz_support.h"

using namespace tessar;
using tessar::fuzz::ScratchFolder;

namespace {

constexpr std::size_t kMaxTexts = 64;

void CheckUtf8Reading(std::string_view s) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < s.size(); ++characters) {
    const std::size_t n = text::Utf8CharLength(s, i);
    FUZZ_CHECK(n >= 1 && n <= 4 && i + n <= s.size());
    i += n;
  }
  FUZZ_CHECK(text::Utf8Length(s) == characters);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, characters / 2, characters, characters + 1}) {
    const std::string left = text::Utf8Left(s, n);
    FUZZ_CHECK(s.starts_with(left) && text::Utf8Length(left) == std::min(n, characters));
  }

  const bool valid = text::IsValidUtf8(s);
  const std::string lenient = text::ToUtf8Lenient(s);
  FUZZ_CHECK(text::IsValidUtf8(lenient));
  FUZZ_CHECK(valid == (lenient == s));
  // Windows-1252 gives one character for every byte.
  const std::string cp1252 = text::Cp1252ToUtf8(s);
  FUZZ_CHECK(text::IsValidUtf8(cp1252) && text::Utf8Length(cp1252) == s.size());
  if (!valid) FUZZ_CHECK(lenient == cp1252);

  const std::vector<std::string> lines = text::SplitLines(s);
  const std::string crlf = text::NormalizeCrLf(s);
  FUZZ_CHECK(text::SplitLines(crlf) == lines);
}

// Encoding keeps a text that holds no backslash and is not in quotes already.
bool RoundTrips(const std::string& s) {
  const bool quoted = !s.empty() && s.front() == '"' && s.back() == '"';
  return s.find('\\') == std::string::npos && !quoted;
}

// A message text of the language file as the program uses it.
void CheckMessageText(const std::string& stored) {
  const std::string decoded = MessageCatalogue::DecodificaTestoIni(stored);
  (void)text::Formatta(decoded, {"primo", "-42", "\xc3\xa8"});
  (void)text::Formatta(decoded, {});

  // Capture mode writes texts encoded; a text without backslashes and not
  // already in quotes reads back with its line ends as CR LF.
  const std::string encoded = MessageCatalogue::CodificaTestoIni(decoded);
  FUZZ_CHECK(encoded.find_first_of("\r\n") == std::string::npos);
  if (RoundTrips(decoded)) {
    FUZZ_CHECK(MessageCatalogue::DecodificaTestoIni(encoded) == text::NormalizeCrLf(decoded));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  CheckUtf8Reading(input);

  const std::string path = ScratchFolder::Path() + "Italiano.ini";
  fuzz::WriteBytes(path, input);
  IniFile language(path);
  std::vector<std::string> decoded;
  for (const std::string& section : language.ReadSections()) {
    for (const std::string& key : language.ReadSection(section)) {
      if (decoded.size() == kMaxTexts) break;
      const std::string value = language.ReadString(section, key, {});
      CheckMessageText(value);
      decoded.push_back(MessageCatalogue::DecodificaTestoIni(value));
    }
  }

  // The texts, written encoded under the program's own keys, read back the same.
  IniFile capture(ScratchFolder::Path() + "capture.ini");
  capture.EraseSection("messages");
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    capture.WriteString("messages", "unit.msg" + std::to_string(i),
                        MessageCatalogue::CodificaTestoIni(decoded[i]));
  }
  capture.UpdateFile();
  const IniFile reread(capture.FileName());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const std::string key = "unit.msg" + std::to_string(i);
    FUZZ_CHECK(reread.ReadString("messages", key, {}) == capture.ReadString("messages", key, {}));
    if (RoundTrips(decoded[i])) {
      FUZZ_CHECK(MessageCatalogue::DecodificaTestoIni(reread.ReadString("messages", key, {})) ==
                 text::NormalizeCrLf(decoded[i]));
    }
  }
  return 0;
}
