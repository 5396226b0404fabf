#pragma once
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace tessar {

// Text of a system error number, followed by the number: "No space left on device (errno=28)".
std::string TestoErroreSistema(int errnum);

// Errore for a failed file operation: what + " \"" + path + "\": " + system error.
Errore ErroreFile(std::string_view what, std::string_view path, int errnum);

}  // namespace tessar
