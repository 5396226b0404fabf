/*
 * Creates a uniquely named folder for each TempDir with mkdtemp, lets tests build child paths and
 * read or write whole files as raw bytes, and removes the folder and everything under it in the
 * destructor. MemoryFolder picks a base folder that can be passed to TempDir(base).
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessar::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  std::string templ = (base / "tessar-test-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX in place, so templ holds the created path afterwards; on
  // failure it throws before path_ is set.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

std::filesystem::path MemoryFolder() {
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  // Both checks must pass: /dev/shm must be a folder and writable by this process. The error_code
  // keeps a missing /dev/shm from throwing.
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have made a folder read-only; give the rights back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Adds owner rights so remove_all can enter and empty folders a test locked. Errors are
    // collected in ec, so the destructor never throws.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::str(const std::string& child, bool dir) const {
  std::string s = child.empty() ? path_.string() : (path_ / child).string();
  // Example: str("sub", true) under /tmp/tessar-test-abc123 gives "/tmp/tessar-test-abc123/sub/".
  // A child that already ends in "/" gets no second slash.
  if (dir && (s.empty() || s.back() != '/')) s += '/';
  return s;
}

std::string TempDir::write(const std::string& child, const std::string& bytes) const {
  auto p = path_ / child;
  // For a top-level child the parent is the temp folder itself, which already exists, so nothing
  // is created.
  std::filesystem::create_directories(p.parent_path());
  WriteFile(p, bytes);
  return p.string();
}

std::string TempDir::read(const std::string& child) const {
  return ReadFile(path_ / child);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out << bytes;
}

}  // namespace tessar::testing
