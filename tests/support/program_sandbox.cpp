#include "support/program_sandbox.h"

#include "core/crypto/password_cipher.h"

namespace tessar::testing {

void ProgramSandbox::MakeFolders() const {
  std::filesystem::create_directories(ApplicationFolder());
  std::filesystem::create_directories(LockFolder());
}

Services::Options ProgramSandbox::Options(std::vector<std::string> args) const {
  Services::Options o(std::move(args));
  o.applicationFolder = ApplicationFolder();
  o.setCurrentFolder = false;
  o.executableName = "tessar";
  o.registryRoot = StoreRoot();
  o.captureMode = false;
  o.passwordKey = DefaultPasswordKey();
  return o;
}

}  // namespace tessar::testing
