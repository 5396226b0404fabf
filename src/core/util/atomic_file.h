#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>

#include "core/util/file_writer.h"

namespace tessar {

// Replaces a file's content so that a reader sees either the old file or the
// new one, never half of it: a temporary file in the same folder (its name
// starts with "." and holds no "!", so queue listings never pick it up) is
// written and synced, renamed over the file, and the folder is synced.
// The old file's permission bits are kept; a new file gets newFileMode
// (0600 by default: configuration files hold credentials).
// A name that stands for a device or a pipe (directly or through a link) is
// written in place: such a file cannot be replaced, and replacing it would
// take the device away.
// On failure the old file is intact, the temporary is gone and Error is
// raised naming the file and the system error. write, when set, replaces
// write(2) for the content (tests inject faults through it).
void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600,
                     const WriteFunction& write = {});

// Makes the names created, renamed or removed in folder durable. A file
// system that cannot sync a folder (EINVAL) counts as done.
std::error_code SyncFolder(const std::string& folder);

}  // namespace tessar
