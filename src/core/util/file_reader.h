#pragma once
#include <optional>
#include <string>

namespace tessar {

// The whole content of a file, as bytes. nullopt when the file does not exist
// (nor a folder on its path); any other failure to open or to read raises
// Error "impossibile leggere il file "<path>": <reason> (errno=N)", so that a file read
// only in part is never taken for the whole.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace tessar
