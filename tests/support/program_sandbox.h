#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/services.h"

namespace tessar::testing {

// A start of the program kept inside one test folder: the application
// folder "bin", the lock folder "lock" and the per-user store root
// "registry" below it. Nothing is made until MakeFolders().
class ProgramSandbox {
 public:
  explicit ProgramSandbox(std::filesystem::path root) : root_(std::move(root)) {}

  std::string ApplicationFolder() const { return (root_ / "bin").string(); }
  std::string LockFolder() const { return (root_ / "lock").string(); }
  std::string StoreRoot() const { return (root_ / "registry").string(); }

  // Makes the application and lock folders.
  void MakeFolders() const;

  // The start-up's options for these folders: the program named "tessar",
  // the current folder left alone, no message capture, the built-in
  // password key, console messages. A test that needs another value sets
  // that field on the result.
  Services::Options Options(std::vector<std::string> args = {}) const;

  // The program's own language files ("Italiano", "English") copied into
  // the folder "lng", replacing earlier copies.
  void InstallLanguages(const std::vector<std::string>& names) const;
  // The language the user chose, as the language dialog stores it.
  void SaveLanguage(const std::string& language) const;
  std::string SavedLanguage() const;

 private:
  std::filesystem::path root_;
};

}  // namespace tessar::testing
