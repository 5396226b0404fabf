/*
 * Fills the conversion tab's fields by walking the ConversionKeys table, whose entries each name a
 * key, a kind and the ConversionFields member to set.
 */
#include "core/forms/conversion_tab_model.h"

#include "core/conversion/conversion_keys.h"
#include "core/settings/ini_file.h"

namespace tessar {

void ConversionTabModel::Load(const IniFile& ini) {
  const std::string section(ConversionSection);
  for (const ConversionKey& k : ConversionKeys()) {
    const std::string key(k.key);
    switch (k.kind) {
      case ConversionKey::Kind::Switch:
        // Pointer-to-member access. Switches default to false, numbers to 0 (kept as text), and
        // texts to the entry's defaultText.
        fields.*k.tick = ini.ReadBool(section, key, false);
        break;
      case ConversionKey::Kind::Number:
        fields.*k.edit = std::to_string(ini.ReadInteger(section, key, 0));
        break;
      case ConversionKey::Kind::Text:
        fields.*k.edit = ini.ReadString(section, key, std::string(k.defaultText));
        break;
    }
  }
}

}  // namespace tessar
