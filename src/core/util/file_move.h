#pragma once
#include <string>

namespace tessar {

// Moves a file without ever replacing an existing target (a plain move on
// the same file system). False when the move did not happen.
bool SpostaFile(const std::string& from, const std::string& to);

}  // namespace tessar
