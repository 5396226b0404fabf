#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Questions to the file system about folders and the files in them. None of
// them raises for missing or unreadable entries.
namespace tessar {

// Size in bytes, or -1 for a missing, unreadable or non-regular file (a link
// counts as none), or one too big for 32 bits. Never blocks.
int64_t DimensioneFile(const std::string& fileName);
// The folder exists and a new probe file can be created in it. Whatever
// stands at the probe's name is never opened nor followed.
bool CartellaScrivibile(const std::string& folder);
// Names (no path) of the regular files in folder matching mask ("*", "?").
// False when the folder does not exist.
bool ElencoFile(const std::string& folder, std::vector<std::string>& list, const std::string& mask);
// Shell-style name match used by ElencoFile and the queue listing ("*.*"
// matches names without a dot too, as on Windows).
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace tessar
