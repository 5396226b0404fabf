#pragma once
#include <string>
#include <string_view>

#include "core/util/error.h"
#include "core/util/message_record.h"

namespace tessar {

// Text of a system error number, followed by the number: "No space left on device (errno=28)".
std::string SystemErrorText(int errnum);

// The errors about files: the record's text in the language in use
// (RecordText), its two placeholders filled with the path and the system
// error's text or a detail of the caller's
// ("impossibile leggere il file \"<path>\": Is a directory (errno=21)").
Error FileError(const MessageRecord& record, std::string_view path, int errnum);
Error FileError(const MessageRecord& record, std::string_view path, std::string_view detail);

// The same for a text the caller has already looked up: what + " \"" + path
// + "\": " + the system error's text, or the detail.
Error FileError(std::string_view what, std::string_view path, int errnum);
Error FileError(std::string_view what, std::string_view path, std::string_view detail);

}  // namespace tessar
