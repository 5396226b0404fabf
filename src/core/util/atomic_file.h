#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>

namespace tessar {

// Replaces a file's content so that a reader sees either the old file or the
// new one, never half of it: a temporary file in the same folder (its name
// starts with "." and holds no "!", so queue listings never pick it up) is
// written and synced, renamed over the file, and the folder is synced.
// The old file's permission bits are kept; a new file gets newFileMode
// (0600 by default: configuration files hold credentials).
// On failure the old file is intact, the temporary is gone and Error is
// raised naming the file and the system error.
void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600);

// Makes the names created, renamed or removed in folder durable. A file
// system that cannot sync a folder (EINVAL) counts as done.
std::error_code SyncFolder(const std::string& folder);

}  // namespace tessar
