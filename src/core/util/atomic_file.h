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
//
// This form is for the configuration file and the per-user settings, which
// hold secrets: a new file gets exactly newFileMode, whatever the umask; an
// old one of the program's own account or root keeps its permission bits
// (the administrator's choice), one of another account does not.
// A link is followed only when the program's own account or root owns it
// (as the kernel's protected_symlinks rule does), so that an administrator
// may keep the file elsewhere; a link of another account is replaced like a
// file, and what it points at is never written. A device or a pipe reached
// so (of the program's account or root) is written in place: it cannot be
// replaced, and replacing it would take the device away; one of another
// account is replaced, never opened.
// On failure the old file is intact, the temporary is gone and Error is
// raised naming the file and the system error. write, when set, replaces
// write(2) for the content (tests inject faults through it).
void WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600,
                     const WriteFunction& write = {});

// The same atomic replacement for the files a run writes in folders that
// other accounts may write into (logs, the summary, the copies of the last
// exchange): whatever stands at path is replaced and never followed nor
// opened. A link becomes a regular file (what it pointed at is untouched); a
// pipe or a device too (nothing waits on it). The new file is created with
// newFileMode, or the permission bits of an old regular file of the
// program's own account or root, and the umask applies.
void ReplaceFileAtomic(const std::string& path, std::string_view bytes, mode_t newFileMode = 0644,
                       const WriteFunction& write = {});

// Creates a new, empty file in folder under a unique name that begins with
// prefix: exclusively, never through a link (O_CREAT | O_EXCL | O_NOFOLLOW),
// with mode as open(2) takes it, so that the umask applies. Returns the
// descriptor, open for writing, with path set to the file's name; -1 with
// errno set when no file could be created.
int CreateUniqueFile(const std::string& folder, std::string_view prefix, mode_t mode, std::string& path);

// Makes the names created, renamed or removed in folder durable. A file
// system that cannot sync a folder (EINVAL) counts as done.
std::error_code SyncFolder(const std::string& folder);

}  // namespace tessar
