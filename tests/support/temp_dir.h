#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tessar::testing {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir();
  // Under base instead of the system's temporary folder.
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of a child, as text, with a trailing "/" when dir is true.
  std::string str(const std::string& child = {}, bool dir = false) const;
  // Writes bytes to a child file (parents created) and returns its path.
  std::string write(const std::string& child, const std::string& bytes) const;
  std::string read(const std::string& child) const;

 private:
  std::filesystem::path path_;
};

class TempDirTest : public ::testing::Test {
 protected:
  TempDir tmp;
};

// /dev/shm when it is a writable folder of its own, else the system's
// temporary folder: for tests that sync many files and only care about
// process kills, not the medium.
std::filesystem::path MemoryFolder();

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace tessar::testing
