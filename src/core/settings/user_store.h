#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessar {

// Per-user hierarchical store that takes the place of the Windows registry
// (HKEY_CURRENT_USER). A key path such as "\SOFTWARE\Vestrando\tessar\{default}"
// is a folder under the root ($XDG_CONFIG_HOME/vestrando-registry by
// default); the values of a key live in the file ".values" of its folder.
// Like an INI file over the opened key: a section is a subkey path relative
// to it ("login\ini"; empty means the key itself), an ident is a value name.
// Key and value names compare ignoring ASCII case and keep the case they were
// created with. Every write reaches the disk at once (atomic file replace).
// After an opening that failed no key is open: reads give their defaults and
// writes raise Error.
class UserStore {
 public:
  // root: folder of the store; empty means DefaultRoot().
  explicit UserStore(std::string root = {});

  // $XDG_CONFIG_HOME (when absolute, else ~/.config) + "/vestrando-registry".
  static std::string DefaultRoot();

  const std::string& Radice() const { return root_; }

  // Opens the key (absolute from the root; "\" separates the names), creating
  // the missing keys when create is true. The previous key is closed first.
  bool OpenKey(const std::string& path, bool create);
  void CloseKey();
  bool Aperta() const { return open_; }
  // The opened key's path as given to OpenKey; empty when none is open.
  const std::string& CurrentPath() const { return path_; }
  // Folder of the opened key; empty when none is open.
  const std::string& KeyFolder() const { return folder_; }

  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;
  // Value names of the section's subkey, in the order they were first written.
  std::vector<std::string> ValueNames(const std::string& section) const;

  // Writing creates the section's subkey when it is missing.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  // Deletes the section's subkey with everything under it; nothing when absent.
  // An empty section (the opened key itself) is refused with Error.
  void EraseSection(const std::string& section);
  // Deletes one value; nothing when absent.
  void DeleteKey(const std::string& section, const std::string& ident);

 private:
  struct Value {
    std::string name;
    std::string value;
  };
  // Folder of a subkey of the opened key; creates it when asked.
  // Empty when it does not exist (and create is false) or cannot be made.
  std::string SectionFolder(const std::string& section, bool create) const;
  std::optional<std::string> Read(const std::string& section, const std::string& ident) const;
  std::vector<Value> Load(const std::string& folder) const;
  void Save(const std::string& folder, const std::vector<Value>& values) const;
  void RequestKey(const char* operation) const;

  std::string root_;
  std::string path_;
  std::string folder_;
  bool open_ = false;
};

}  // namespace tessar
