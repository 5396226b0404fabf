#pragma once
#include <functional>
#include <string>

#include "core/run/main_form_model.h"

namespace tessar {

class IniFile;

// Puts every key of sections "parameters" and "system" into the fields, in
// file order, with the defaults of a missing key: the field's built-in text,
// or the computer name and the default data folder. `decripta` turns the
// stored "passwd" and "proxy-passwd" back into the passwords; a
// "proxy-password" in clear (older files) is taken as it is, in their place.
void LoadParametersAndSystem(const IniFile& ini, MainFormModel& model,
                             const std::function<std::string(const std::string&)>& decripta,
                             const std::string& computerName, const std::string& defaultDataFolder);

// Writes the fields back into sections "parameters" and "system", in the
// table's order: texts trimmed, numbers as numbers (0 for text that is not
// one), ticks as "1"/"0", the passwords through `cripta`, a clear
// "proxy-password" removed. The proxy's address, port and credentials are
// written only while the proxy is enabled.
void StoreParametersAndSystem(IniFile& ini, const MainFormModel& model,
                              const std::function<std::string(const std::string&)>& cripta);

}  // namespace tessar
