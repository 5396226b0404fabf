#pragma once
#include <string>
#include <string_view>

// Paths and file names: the absolute form of a path, its separator, its
// file-name part, and a text made fit to be part of a file name.
namespace tessar {

// Absolute, normalised form of a path taken against the current folder
// ("made absolute, mapped drive to UNC" on Windows).
std::string ExpandPath(std::string_view path);
// Path with a trailing "/" added when missing.
std::string WithSeparator(std::string_view path);
// File-name part of a path (after the last "/", "\" or ":"), ASCII lower case.
std::string NomeFileMinuscolo(std::string_view path);
// Every character unfit for a file name replaced by "~" (per UTF-8 character).
std::string TestoPerNomeFile(std::string_view s, bool blanksAllowed);

}  // namespace tessar
