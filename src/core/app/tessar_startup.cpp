#include "core/app/tessar_startup.h"

#include <cstdlib>

#include "core/app/config_selection.h"
#include "core/settings/ini_file.h"
#include "core/settings/user_store.h"

namespace tessar {

namespace {
std::string LockFolderFromEnvironment() {
  const char* env = std::getenv("TESSAR_LOCK_DIR");
  return env ? env : "";
}
}  // namespace

TessarStartup::TessarStartup(Options options, std::string lockFolder)
    : Startup(std::move(options),
              Parameters{"invio file di transazioni alle applicazioni federate", 2, 0,
                         lockFolder.empty() ? LockFolderFromEnvironment() : std::move(lockFolder)}) {}

bool TessarStartup::InitApplication() {
  IniFile& ini = *IniConfigurazione;
  if (NewConfiguration) {
    UserStore& key = ChiaveApplicazione();
    const auto names = key.ValueNames("parameters");
    if (!names.empty()) {
      for (const auto& name : names)
        ini.WriteString("parameters", name, key.ReadString("parameters", name, ""));
      ini.UpdateFile();
      ChiaveApplicazione().EraseSection("parameters");
    }
  }

  // A clear password is enciphered whatever the file's age: an administrator
  // sets a new one by writing it in clear, and it must not stay so.
  if (EncipherClearPassword(ini, Cipher())) ini.UpdateFile();

  // The proxy's password, kept in clear by older versions (and by any other
  // program that shares the file and writes it again), is enciphered as the
  // portal's is, under a key of its own, whatever version wrote the file.
  if (ini.ValueExists("system", "proxy-password")) {
    ini.WriteString("system", "proxy-passwd", CriptaPassword(ini.ReadString("system", "proxy-password", "")));
    ini.DeleteKey("system", "proxy-password");
    ini.UpdateFile();
  }

  if (SwitchPresente("batch")) ModoBatch = true;
  return true;
}

}  // namespace tessar
