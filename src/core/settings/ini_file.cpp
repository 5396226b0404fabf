/*
 * Parses an INI file into an ordered list of sections, each an ordered list of name/value pairs,
 * and answers lookups and edits on that list in memory, with names compared ignoring case. Readers
 * and writers touch only sections_. Each write that changes the content sets modificato_.
 * UpdateFile is the only step that goes back to disk: it rewrites the whole text that Text builds.
 */
#include "core/settings/ini_file.h"

#include <optional>

#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "core/util/io_error.h"
#include "core/util/text.h"

namespace tessar {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::optional<std::string> raw = ReadWholeFile(fileName_);
  // When ReadWholeFile reports the file as absent, sections_ stays empty and every read returns
  // its default.
  if (!raw) return;
  // Editors on Windows start UTF-8 files with a byte-order mark; left in place
  // it would hide the first section header.
  if (raw->starts_with(kByteOrderMark)) raw->erase(0, kByteOrderMark.size());
  // Decoding happens after the mark is removed, so the parser below sees only UTF-8 text.
  const std::string content = text::ToUtf8Lenient(*raw);

  // The section that the following key lines join. It is null until the first header, so lines
  // before any header are dropped.
  Section* current = nullptr;
  std::size_t start = 0;
  auto addLine = [&](std::string_view rawLine) {
    const std::string line = text::Trim(rawLine);
    if (line.empty() || line[0] == ';') return;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Duplicates are kept, as the file had them; lookups find the first.
      sections_.push_back(Section{text::Trim(std::string_view(line).substr(1, line.size() - 2)), {}});
      // The pointer is taken again after each push_back, because growing sections_ may move
      // earlier sections and leave an older pointer dangling.
      current = &sections_.back();
      return;
    }
    if (!current) return;
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      // A line without "=" becomes a key with an empty value, so ValueExists finds it and
      // ReadString returns an empty string rather than the default.
      current->keys.push_back(Key{line, {}});
    } else {
      current->keys.push_back(Key{text::Trim(std::string_view(line).substr(0, eq)),
                                  text::Trim(std::string_view(line).substr(eq + 1))});
    }
  };
  // Each CR, LF or CR LF ends a line. For "a\r\nb", the CR at index 1 yields "a", the LF at 2 is
  // skipped and start becomes 3.
  for (std::size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\r' || content[i] == '\n') {
      addLine(std::string_view(content).substr(start, i - start));
      if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // A last line with no line end, such as the "b" above, is added only here.
  if (start < content.size()) addLine(std::string_view(content).substr(start));
}

IniFile::Section* IniFile::FindSection(const std::string& name) {
  for (auto& s : sections_)
    if (text::EqualsIgnoreCase(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  for (const auto& s : sections_)
    if (text::EqualsIgnoreCase(s.name, name)) return &s;
  return nullptr;
}

namespace {
template <typename Keys>
auto FindKey(Keys& keys, const std::string& ident) -> decltype(&keys[0]) {
  for (auto& k : keys)
    if (text::EqualsIgnoreCase(k.name, ident)) return &k;
  return nullptr;
}
}  // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& ident,
                                const std::string& def) const {
  const Section* s = FindSection(section);
  if (!s) return def;
  const Key* k = FindKey(s->keys, ident);
  // Of two keys with the same name the first one wins, and a key that is present but empty returns
  // its empty value, not def.
  return k ? k->value : def;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
  const Section* s = FindSection(section);
  if (!s) return def;
  const Key* k = FindKey(s->keys, ident);
  if (!k) return def;
  // A value that does not parse, such as "abc" or an empty value, returns def even though the key
  // exists.
  return text::ParseIntegerLoose(k->value).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  // Any non-zero number is true, for example "2" or "$FF"; text that does not parse gives def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool IniFile::ValueExists(const std::string& section, const std::string& ident) const {
  const Section* s = FindSection(section);
  return s && FindKey(s->keys, ident);
}

bool IniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> names;
  if (const Section* s = FindSection(section))
    for (const auto& k : s->keys) names.push_back(k.name);
  return names;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

void IniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  Section* s = FindSection(section);
  if (!s) {
    // A new section on its own does not set modificato_; the key added just below does.
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  Key* k = FindKey(s->keys, ident);
  if (!k) {
    s->keys.push_back(Key{ident, value});
    modificato_ = true;
    return;
  }
  // An existing key keeps its stored spelling. Only the value is replaced, and only a different
  // value marks the store as changed.
  if (k->value != value) {
    k->value = value;
    modificato_ = true;
  }
}

void IniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void IniFile::EraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (text::EqualsIgnoreCase(it->name, section)) {
      sections_.erase(it);
      // Only the first matching section is removed; a duplicate with the same name stays and
      // becomes the one found next.
      break;
    }
  }
  modificato_ = true;
}

void IniFile::DeleteKey(const std::string& section, const std::string& ident) {
  if (Section* s = FindSection(section)) {
    for (auto it = s->keys.begin(); it != s->keys.end(); ++it) {
      if (text::EqualsIgnoreCase(it->name, ident)) {
        s->keys.erase(it);
        break;
      }
    }
  }
  modificato_ = true;
}

std::string IniFile::Text() const {
  std::string out;
  for (const auto& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const auto& k : s.keys) {
      out += k.name;
      out += '=';
      out += k.value;
      out += "\r\n";
    }
    // A blank line closes every section, including the last one.
    out += "\r\n";
  }
  return out;
}

void IniFile::UpdateFile() {
  if (!modificato_) return;
  // If WriteFileAtomic raises, the line below is not reached, so the flag stays set and a later
  // UpdateFile tries again.
  WriteFileAtomic(fileName_, Text());
  modificato_ = false;
}

}  // namespace tessar
