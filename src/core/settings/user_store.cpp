/*
 * Keeps registry-style keys as a tree of folders under a root, one folder per backslash-separated
 * key name. Each folder's values live in a ".values" text file of escaped name=value lines.
 * OpenKey must succeed before any write: it fixes folder_, and SectionFolder then resolves every
 * section path below it. Each value operation loads the whole file and edits the list in memory.
 * When something changed, it saves the file whole through WriteFileAtomic.
 */
#include "core/settings/user_store.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/settings/message_table_registro.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "core/util/io_error.h"
#include "core/util/record_text.h"
#include "core/util/text.h"

namespace tessar {

namespace {

constexpr const char* kFileValori = "/.values";
constexpr const char* kHex = "0123456789ABCDEF";

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Key names may hold any character but "\"; a folder name may not hold "/"
// and a leading "." would hide it or clash with ".values", so those go as %XX.
std::string NomeCartella(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    // Example: the key "a/b" becomes the folder "a%2Fb", and NomeChiave decodes it back. A "." is
    // escaped only in first position.
    if (c == '%' || c == '/' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string NomeChiave(std::string_view folder) {
  return text::PercentDecode(folder);
}

// One value a line: name "=" value; "\", control characters and, in names,
// "=" and a leading ";" are escaped so that any registry string survives.
void Escapa(std::string& out, std::string_view s, bool name) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (name && (c == '=' || (i == 0 && c == ';')))) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string Deescapa(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && text::HexDigitValue(s[i + 2]) >= 0 &&
               text::HexDigitValue(s[i + 3]) >= 0) {
      out += static_cast<char>(text::HexDigitValue(s[i + 2]) * 16 + text::HexDigitValue(s[i + 3]));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> NomiChiave(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Empty parts are skipped: "\A\\B\" gives "A" and "B". An empty path gives no names, which
  // leaves the caller at its starting folder.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (i > start) names.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

// The child folder standing for a key name: the existing one whose name
// matches ignoring case, else the escaped name (which may not exist yet).
std::string Figlio(const std::string& folder, const std::string& key) {
  const std::string exact = folder + "/" + NomeCartella(key);
  if (IsDirectory(exact)) return exact;
  // Keys compare ignoring case, so an existing folder spelled differently, such as "Prova" for the
  // key "PROVA", is reused instead of a second folder being created.
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (text::EqualsIgnoreCase(NomeChiave(name), key) && IsDirectory(folder + "/" + name)) {
        ::closedir(d);
        return folder + "/" + name;
      }
    }
    ::closedir(d);
  }
  return exact;
}

bool CreaCartella(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  // An existing folder counts as success, so a folder that already exists or is created at the
  // same moment is no error; an existing file with that name is.
  return errno == EEXIST && IsDirectory(folder);
}

bool CreaRadice(const std::string& root) {
  if (IsDirectory(root)) return true;
  std::string partial;
  // Each step extends partial by one component and creates it only when missing, each new folder
  // with mode 0700.
  for (const auto& part : std::filesystem::path(root)) {
    partial = (std::filesystem::path(partial) / part).string();
    if (part == "/" || IsDirectory(partial)) continue;
    if (!CreaCartella(partial)) return false;
  }
  return IsDirectory(root);
}

// Falls back to "/" when neither HOME nor the password database gives a folder.
std::string CartellaUtente() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

// An empty root selects DefaultRoot. Trailing slashes are dropped so that joined paths carry a
// single "/".
UserStore::UserStore(std::string root) : root_(root.empty() ? DefaultRoot() : std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string UserStore::DefaultRoot() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
    base = x;
  } else {
    base = CartellaUtente() + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/vestrando-registry";
}

bool UserStore::OpenKey(const std::string& path, bool create) {
  // Closing first means a failed open leaves no key open, so later writes raise instead of using
  // the previous key.
  CloseKey();
  // Without create, a missing root or key folder makes the open fail and nothing is created.
  if (create && !CreaRadice(root_)) return false;
  std::string folder = root_;
  for (const auto& key : NomiChiave(path)) {
    folder = Figlio(folder, key);
    if (IsDirectory(folder)) continue;
    if (!create || !CreaCartella(folder)) return false;
  }
  if (!IsDirectory(folder)) return false;
  path_ = path;
  folder_ = folder;
  open_ = true;
  return true;
}

void UserStore::CloseKey() {
  open_ = false;
  path_.clear();
  folder_.clear();
}

std::string UserStore::SectionFolder(const std::string& section, bool create) const {
  // An empty result means that no key is open, or that the folder is missing or could not be made.
  // An empty section resolves to the key's own folder.
  if (!open_) return {};
  std::string folder = folder_;
  for (const auto& key : NomiChiave(section)) {
    folder = Figlio(folder, key);
    if (IsDirectory(folder)) continue;
    if (!create || !CreaCartella(folder)) return {};
  }
  return IsDirectory(folder) ? folder : std::string();
}

std::vector<UserStore::Value> UserStore::Load(const std::string& folder) const {
  std::vector<Value> values;
  const std::string file = folder + kFileValori;
  const std::optional<std::string> read = ReadWholeFile(file);
  // A missing .values file gives an empty list.
  if (!read) return values;
  const std::string& content = *read;
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    start = end + 1;
    // Lines starting with ";" and lines with no "=" are skipped. The split is at the first "=",
    // which Escapa keeps unique in names.
    if (line.empty() || line[0] == ';') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    values.push_back(Value{Deescapa(line.substr(0, eq)), Deescapa(line.substr(eq + 1))});
  }
  return values;
}

void UserStore::Save(const std::string& folder, const std::vector<Value>& values) const {
  std::string content;
  for (const auto& v : values) {
    Escapa(content, v.name, true);
    content += '=';
    Escapa(content, v.value, false);
    content += '\n';
  }
  WriteFileAtomic(folder + kFileValori, content);
}

void UserStore::RequestKey(const char* operation) const {
  // Each writing method calls this first, so a write with no open key raises instead of falling
  // through to an empty folder.
  if (!open_) throw Error(text::Formatta(RecordText(registro_messages::kNoKeyOpen), {operation}));
}

std::optional<std::string> UserStore::Read(const std::string& section, const std::string& ident) const {
  const std::string folder = SectionFolder(section, false);
  if (folder.empty()) return std::nullopt;
  std::vector<Value> values;
  try {
    values = Load(folder);
  } catch (const Error&) {
    return std::nullopt;
  }
  for (auto& v : values)
    if (text::EqualsIgnoreCase(v.name, ident)) return std::move(v.value);
  return std::nullopt;
}

std::string UserStore::ReadString(const std::string& section, const std::string& ident,
                                  const std::string& def) const {
  return Read(section, ident).value_or(def);
}

int32_t UserStore::ReadInteger(const std::string& section, const std::string& ident, int32_t def) const {
  const auto s = Read(section, ident);
  if (!s) return def;
  // Unlike the INI store, the value is trimmed here, because Load keeps the text exactly as it was
  // unescaped.
  return text::ParseIntegerLoose(text::Trim(*s)).value_or(def);
}

bool UserStore::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool UserStore::ValueExists(const std::string& section, const std::string& ident) const {
  // Loads the whole values file for one lookup; an unreadable file gives false.
  for (const auto& name : ValueNames(section))
    if (text::EqualsIgnoreCase(name, ident)) return true;
  return false;
}

std::vector<std::string> UserStore::ValueNames(const std::string& section) const {
  std::vector<std::string> names;
  const std::string folder = SectionFolder(section, false);
  if (folder.empty()) return names;
  try {
    for (auto& v : Load(folder)) names.push_back(std::move(v.name));
  } catch (const Error&) {
    names.clear();
  }
  return names;
}

void UserStore::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  RequestKey("WriteString");
  const std::string folder = SectionFolder(section, true);
  if (folder.empty())
    throw Error(text::Formatta(RecordText(registro_messages::kCannotCreateKey), {path_ + "\\" + section}));
  // Unlike in the readers, an Error from Load here reaches the caller.
  auto values = Load(folder);
  bool found = false;
  for (auto& v : values) {
    if (text::EqualsIgnoreCase(v.name, ident)) {
      // Values written again unchanged at every start cost no disk write.
      if (v.value == value) return;
      v.value = value;
      found = true;
      break;
    }
  }
  if (!found) values.push_back(Value{ident, value});
  // Every change rewrites the whole values file.
  Save(folder, values);
}

void UserStore::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void UserStore::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void UserStore::EraseSection(const std::string& section) {
  RequestKey("EraseSection");
  // Refused because a section with no names resolves to the open key's own folder, and remove_all
  // would delete that folder together with all its subkeys.
  if (NomiChiave(section).empty()) throw Error(RecordText(registro_messages::kEmptySection));
  const std::string folder = SectionFolder(section, false);
  if (folder.empty()) return;
  std::error_code ec;
  // Removes the section's folder together with every subkey folder below it and all their values.
  std::filesystem::remove_all(folder, ec);
  if (ec) throw FileError(registro_messages::kCannotErase, folder, ec.value());
}

void UserStore::DeleteKey(const std::string& section, const std::string& ident) {
  RequestKey("DeleteKey");
  const std::string folder = SectionFolder(section, false);
  if (folder.empty()) return;
  auto values = Load(folder);
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (text::EqualsIgnoreCase(it->name, ident)) {
      values.erase(it);
      // The file is written only when a value was removed; a missing value or section changes
      // nothing.
      Save(folder, values);
      return;
    }
  }
}

}  // namespace tessar
