/*
 * Sets up a start of the program under one test folder and keeps the language choice in its
 * per-user store. Options points the start-up at the sandbox folders. InstallLanguages copies
 * language files from the source tree. SaveLanguage and SavedLanguage open the same key through
 * UserStore under StoreRoot, so what one writes the other reads back.
 */
#include "support/program_sandbox.h"

#include "core/crypto/password_cipher.h"
#include "core/settings/user_store.h"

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

namespace {
// The store key that holds the language choice. The reader and the writer open it the same way.
constexpr const char* kLanguageKey = "\\SOFTWARE\\Vestrando\\TESSAR\\{default}";
}  // namespace

void ProgramSandbox::InstallLanguages(const std::vector<std::string>& names) const {
  std::filesystem::create_directories(root_ / "lng");
  // Sources come from TESSAR_SOURCE_DIR at build time. A name without a file there makes copy_file
  // throw.
  for (const auto& name : names)
    std::filesystem::copy_file(std::string(TESSAR_SOURCE_DIR) + "/lng/" + name + ".ini",
                               root_ / "lng" / (name + ".ini"),
                               std::filesystem::copy_options::overwrite_existing);
}

void ProgramSandbox::SaveLanguage(const std::string& language) const {
  UserStore store(StoreRoot());
  store.OpenKey(kLanguageKey, true);
  store.WriteString("localization", "language", language);
}

std::string ProgramSandbox::SavedLanguage() const {
  UserStore store(StoreRoot());
  store.OpenKey(kLanguageKey, true);
  // Gives an empty string when no language was saved.
  return store.ReadString("localization", "language", "");
}

}  // namespace tessar::testing
