#pragma once
#include <string>

namespace tessar {

// Names the run writes in its header and uses for folders and queue names.
struct AppIdentity {
  std::string company;      // NomeSocieta
  std::string program;      // NomeProdotto: the internal name
  std::string versionText;  // VersionText
  std::string environment;  // Ambiente, "{default}" when none
};

// Common application data + company + program [+ environment] + "/": the
// save folder of a configuration that names none.
std::string DefaultDataFolder(const std::string& commonAppData, const AppIdentity& id);

}  // namespace tessar
