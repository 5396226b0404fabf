#include "core/util/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "core/util/atomic_file.h"
#include "core/util/paths.h"
#include "core/util/text.h"

namespace tessar {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Wildcard match with "*" (any run) and "?" (one character), ignoring ASCII
// case as Windows does; greedy with one back-track point, so linear in practice.
bool Corrisponde(std::string_view name, std::string_view mask) {
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      n += text::Utf8CharLength(name, n);
      ++m;
    } else if (m < mask.size() && LowerChar(mask[m]) == LowerChar(name[n])) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      starName += text::Utf8CharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

int64_t DimensioneFile(const std::string& fileName) {
  struct stat st {};
  // A link is not a file of its own, and a pipe never holds the caller up.
  if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Opened for writing too, so a file that cannot be replaced later counts as unusable.
  const int fd = ::open(fileName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  int64_t size = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= std::numeric_limits<int32_t>::max())
    size = st.st_size;
  ::close(fd);
  return size;
}

bool CartellaScrivibile(const std::string& folder) {
  if (folder.empty() || !IsDirectory(folder)) return false;
  const std::string probe = WithSeparator(folder) + "$$TEST$$.$$$";
  // A probe an earlier run of this account left behind goes; anything else
  // at that name (another account's link or pipe) is left as it is, never
  // opened nor followed, and a probe of a name of its own is made instead.
  struct stat st {};
  if (::lstat(probe.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
    ::unlink(probe.c_str());
  std::string made = probe;
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0 && errno == EEXIST) fd = CreateUniqueFile(folder, "$$TEST$$.", 0600, made);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(made.c_str());
  return true;
}

bool ElencoFile(const std::string& folder, std::vector<std::string>& list, const std::string& mask) {
  list.clear();
  const std::string dir = WithSeparator(ExpandPath(folder));
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (IsDirectory(dir + name)) continue;
    if (MatchesMask(name, mask)) list.push_back(name);
  }
  ::closedir(d);
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (Corrisponde(name, mask)) return true;
  // A trailing ".*" also matches a name without extension ("*.*" matches all).
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return Corrisponde(name, mask.substr(0, mask.size() - 2));
  return false;
}

}  // namespace tessar
