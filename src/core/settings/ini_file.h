#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tessar {

// In-memory INI store: the whole file is read at creation and written back
// whole, only when something really changed (Modificato).
// Rules: lines trimmed of codes 0..32; empty lines and ";" lines dropped;
// "[name]" opens a section; lines before the first section dropped; other
// lines split at the first "=" (both sides trimmed; no "=" gives a key
// without value). Section and key names compare ignoring case; the first of
// two equal sections or keys is the one found. Reading accepts LF and CR LF;
// writing produces CR LF. A file that is not valid UTF-8 is read as Windows-1252.
// A leading UTF-8 byte-order mark is skipped; none is written.
class IniFile {
 public:
  // Loads the file if it exists; a missing file gives an empty store.
  // Raises Error when the file exists but cannot be read.
  explicit IniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }
  bool Modificato() const { return modificato_; }

  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
  // Optional sign, decimal digits, or hexadecimal after "$" or "0x"; else def.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;
  bool SectionExists(const std::string& section) const;
  // Key names of a section, in order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  std::vector<std::string> ReadSections() const;

  // Sets Modificato when the key is new or its text differs (case-sensitive).
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  // Both always set Modificato, even when nothing was there.
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& ident);

  // Writes the file only when Modificato, then clears it. The write goes to a
  // temporary file in the same folder, is synced and renamed over the old one;
  // on failure the old file stays intact, Modificato stays set, and Error is raised.
  void UpdateFile();
  // The text the store would write (CR LF line ends).
  std::string Text() const;

 private:
  struct Key {
    std::string name;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Key> keys;
  };
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;

  std::string fileName_;
  std::vector<Section> sections_;
  bool modificato_ = false;
};

}  // namespace tessar
