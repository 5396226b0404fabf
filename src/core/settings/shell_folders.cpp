/*
 * Maps the two shell folder numbers the program uses onto Linux paths, taken from environment
 * variables, the password database or fixed locations, each returned without a trailing slash.
 */
#include "core/settings/shell_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/util/error.h"
#include "core/util/text.h"

namespace tessar {

namespace {

std::string WithoutSeparator(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string DatiUtente() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') return WithoutSeparator(x);
  std::string home;
  // HOME wins over the password database. With neither, home stays empty and the result is
  // "/.local/share".
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return WithoutSeparator(WithoutSeparator(home) + "/.local/share");
}

}  // namespace

std::optional<std::string> ShellFolderPath(int csidl) {
  switch (csidl) {
    case CSIDL_LOCAL_APPDATA:
      return DatiUtente();
    case CSIDL_COMMON_APPDATA: {
      if (const char* c = std::getenv("TESSAR_COMMON_APPDATA"); c && *c) return WithoutSeparator(c);
      // Only this process's write access is tested; no folder is created here.
      if (::access("/var/lib", W_OK) == 0) return "/var/lib";
      return DatiUtente();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tessar
