#pragma once
#include <string>
#include <system_error>

namespace tessar {

// Moves a file without ever replacing an existing target: a rename on the
// same file system, else a copy made durable before the source is removed
// (as the platform's move between volumes does). Returns the error when the
// move did not happen (std::errc::file_exists for an existing target); the
// source is then still in place and no partial target is left.
std::error_code MoveFile(const std::string& from, const std::string& to);

}  // namespace tessar
