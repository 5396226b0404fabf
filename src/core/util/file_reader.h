#pragma once
#include <optional>
#include <string>

namespace tessar {

// The whole content of a file, as bytes. nullopt when the file does not exist
// (nor a folder on its path); any other failure to open or to read raises
// the Error of file_messages::kReadFile (Italian: "impossibile leggere il
// file "<path>": <reason> (errno=N)"), so that a file read only in part is
// never taken for the whole.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The same for a file in a folder that other accounts may write into (a
// queue file, the run's summary): the entry itself must be a regular file.
// A link is never followed (ELOOP), and a pipe or a device is never waited
// on (EINVAL; a folder EISDIR): each raises the Error above.
std::optional<std::string> ReadRegularFile(const std::string& path);

// Opens path for reading when it is a regular file and not a link, without
// ever blocking; else -1 with errno as ReadRegularFile tells it.
int OpenRegularFile(const std::string& path);

}  // namespace tessar
