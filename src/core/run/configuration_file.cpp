/*
 * Moves the main window's fields between the model and the configuration file by walking the
 * shared key table. Loading reads each entry into the field or flag its member pointer names.
 * Storing writes the entries back in table order. The caller supplies both cipher functions.
 */
#include "core/run/configuration_file.h"

#include "core/run/main_form_keys.h"
#include "core/settings/ini_file.h"
#include "core/util/text.h"

namespace tessar {

void LoadParametersAndSystem(const IniFile& ini, MainFormModel& m,
                             const std::function<std::string(const std::string&)>& decripta,
                             const std::string& computerName, const std::string& defaultDataFolder) {
  for (const MainFormKey& k : MainFormKeys()) {
    const std::string section(k.section), key(k.key);
    if (k.kind == MainFormKeyKind::Tick) {
      // A tick's default comes from defaultNumber: any non-zero value reads as true when the key
      // is missing.
      m.*k.tick = ini.ReadBool(section, key, k.defaultNumber != 0);
      continue;
    }
    LabelledField& field = m.*k.edit;
    if (k.kind == MainFormKeyKind::Number) {
      field.text = std::to_string(ini.ReadInteger(section, key, k.defaultNumber));
      continue;
    }
    std::string def(k.defaultText);
    // With Fixed none of these checks applies, so defaultText (empty unless set) stays as the
    // default.
    if (k.defaultFrom == MainFormKeyDefault::BuiltInText) def = field.builtInText;
    if (k.defaultFrom == MainFormKeyDefault::ComputerName) def = computerName;
    if (k.defaultFrom == MainFormKeyDefault::DefaultDataFolder) def = defaultDataFolder;
    const std::string clearKey(k.clearKey);
    // A clear key that is present wins over the enciphered key and is taken without decripta; e.g.
    // a file holding only proxy-password=abc loads abc.
    if (!clearKey.empty() && ini.ValueExists(section, clearKey)) {
      field.text = ini.ReadString(section, clearKey, def);
      continue;
    }
    field.text = ini.ReadString(section, key, def);
    // decripta also receives the default when the enciphered key is missing.
    if (k.kind == MainFormKeyKind::Password) field.text = decripta(field.text);
  }
}

void StoreParametersAndSystem(IniFile& ini, const MainFormModel& m,
                              const std::function<std::string(const std::string&)>& cripta) {
  for (const MainFormKey& k : MainFormKeys()) {
    // Skipped proxy entries leave whatever the file already holds for them untouched.
    if (k.onlyWithProxy && !m.cbProxyEnabled) continue;
    const std::string section(k.section), key(k.key);
    if (k.kind == MainFormKeyKind::Tick) {
      ini.WriteBool(section, key, m.*k.tick);
      continue;
    }
    const std::string value = text::Trim((m.*k.edit).text);
    switch (k.kind) {
      case MainFormKeyKind::Number:
        // When ParseDecimal gives no value for the trimmed text, 0 is written.
        ini.WriteInteger(section, key, text::ParseDecimal(value).value_or(0));
        break;
      case MainFormKeyKind::Password:
        ini.WriteString(section, key, cripta(value));
        // Deleted only when there: a run that changes nothing writes nothing.
        if (const std::string clearKey(k.clearKey); !clearKey.empty() && ini.ValueExists(section, clearKey))
          ini.DeleteKey(section, clearKey);
        break;
      default:
        ini.WriteString(section, key, value);
        break;
    }
  }
}

}  // namespace tessar
