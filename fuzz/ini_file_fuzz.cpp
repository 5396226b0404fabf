// The INI store on hostile files: load the bytes, read every section and
// key, write the store out and load it again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/ini_file.h"
#include "core/util/text.h"
#include "fuzz_support.h"

using namespace tessar;
using tessar::fuzz::ScratchFolder;

namespace {

// Enough to cover the reading paths; a file of thousands of keys only costs time.
constexpr std::size_t kMaxSectionsRead = 32;
constexpr std::size_t kMaxKeysRead = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder::Path() + "input.ini";
  const std::string copyPath = ScratchFolder::Path() + "copy.ini";
  fuzz::WriteBytes(path, fuzz::AsText(data, size));

  IniFile store(path);
  FUZZ_CHECK(!store.Modificato());
  const std::string text = store.Text();
  // Whatever the bytes, the store holds UTF-8 text.
  FUZZ_CHECK(text::IsValidUtf8(text));

  const std::vector<std::string> sections = store.ReadSections();
  for (std::size_t s = 0; s < sections.size() && s < kMaxSectionsRead; ++s) {
    const std::string& section = sections[s];
    FUZZ_CHECK(store.SectionExists(section));
    FUZZ_CHECK(text::Trim(section) == section);
    const std::vector<std::string> keys = store.ReadSection(section);
    for (std::size_t k = 0; k < keys.size() && k < kMaxKeysRead; ++k) {
      const std::string& key = keys[k];
      FUZZ_CHECK(store.ValueExists(section, key));
      const std::string value = store.ReadString(section, key, "\x01");
      FUZZ_CHECK(value != "\x01");
      FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
      (void)store.ReadInteger(section, key, -7);
      (void)store.ReadBool(section, key, true);
    }
  }

  // The text written out loads back into the same store.
  fuzz::WriteBytes(copyPath, text);
  {
    const IniFile copy(copyPath);
    FUZZ_CHECK(copy.Text() == text);
    FUZZ_CHECK(copy.ReadSections() == sections);
  }

  // A value read from the file, written under a new key and saved, reads back.
  if (!sections.empty()) {
    const std::vector<std::string> keys = store.ReadSection(sections.front());
    const std::string value =
        keys.empty() ? std::string() : store.ReadString(sections.front(), keys.front(), {});
    store.EraseSection(sections.front());
    store.WriteString("fuzz copy", "value", value);
    FUZZ_CHECK(store.Modificato());
    store.UpdateFile();
    FUZZ_CHECK(!store.Modificato());
    const IniFile saved(path);
    FUZZ_CHECK(saved.Text() == store.Text());
    FUZZ_CHECK(saved.ReadString("fuzz copy", "value", "\x01") == value);
  }
  return 0;
}
