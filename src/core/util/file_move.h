#pragma once
#include <string>
#include <system_error>

#include "core/util/file_writer.h"

namespace tessar {

// Gives the file at from the name to, within one file system, never
// replacing a file of that name (std::errc::file_exists then). Nothing is
// synced: the caller syncs the folder when the name must last.
std::error_code RenameNoReplace(const std::string& from, const std::string& to);

// Moves a file without ever replacing an existing target: a rename on the
// same file system, else a copy made durable before the source is removed
// (as the platform's move between volumes does). Returns the error when the
// move did not happen (std::errc::file_exists for an existing target); the
// source is then still in place and no partial target is left.
//
// Once it returns without error the move survives a power loss: both folders
// are synced, the target's first. Between file systems the copy is written
// under a hidden temporary name in the target's folder and takes the final
// name only when complete and synced, so a crash never leaves a partial file
// under the target's name; a crash after that may leave the file in both
// places, never in neither. write, when set, replaces write(2) for the copy.
std::error_code MoveFile(const std::string& from, const std::string& to, const WriteFunction& write = {});

}  // namespace tessar
