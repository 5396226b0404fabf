#pragma once
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace tessar {

// Text of a system error number, followed by the number: "No space left on device (errno=28)".
std::string SystemErrorText(int errnum);

// The one form of the errors about files that do not go through the
// catalogue: what + " \"" + path + "\": " + the system error's text, or a
// detail of its own ("file della chiave password non valido \"k\": manca la chiave.").
Error FileError(std::string_view what, std::string_view path, int errnum);
Error FileError(std::string_view what, std::string_view path, std::string_view detail);

}  // namespace tessar
