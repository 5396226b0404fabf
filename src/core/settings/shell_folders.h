#pragma once
#include <optional>
#include <string>

namespace tessar {

// The two Windows shell folders the program asks for, on Linux:
//   28 (CSIDL_LOCAL_APPDATA)  -> $XDG_DATA_HOME when absolute, else ~/.local/share
//   35 (CSIDL_COMMON_APPDATA) -> $TESSAR_COMMON_APPDATA when set; else /var/lib
//                                when this user may create folders there; else
//                                the per-user folder of 28
// The result has no trailing "/"; nullopt for any other number.
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;

std::optional<std::string> ShellFolderPath(int csidl);

}  // namespace tessar
