// The headless program's front selection. It links no Qt or X library, so a
// machine without a desktop needs none and an unattended run maps none.
// Where a display is named it replaces itself (same process, same arguments)
// with the window program, which decides as it always did: the window where
// the display answers, else the console for an unattended run, else exit 3.
// The window program has the same file name in the folder "window" beside the
// program's own folder: the lock, the working folder and the window layout are
// named after the executable's file name, so both programs share them.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/window_start.h"
#include "core/i18n/message_table_avvio.h"
#include "core/util/process.h"
#include "core/util/text.h"

namespace tessar::app {

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::optional<int> StartWindowFront(int argc, char** argv, const std::vector<std::string>& arguments,
                                    Messages& texts, std::string& reason) {
  (void)argc;
  (void)arguments;
  // The variables the window program's display probe looks at: without any
  // of them it would find no display either, and Qt stays unloaded.
  if (!Named("QT_QPA_PLATFORM") && !Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
    reason = Messaggio(texts, avvio::kNoDisplay);
    return std::nullopt;
  }
  // From the real executable's folder, never a search of PATH.
  const std::filesystem::path self = ExecutablePath();
  if (self.empty()) {
    reason = Messaggio(texts, avvio::kNoProgramPath);
    return std::nullopt;
  }
  const std::string window = (self.parent_path().parent_path() / "window" / self.filename()).string();
  ::execv(window.c_str(), argv);
  const int code = errno;
  reason = code == ENOENT
               ? Messaggio(texts, avvio::kWindowNotInstalled)
               : text::Formatta(Messaggio(texts, avvio::kCannotStart), {window, std::strerror(code)});
  return std::nullopt;
}

}  // namespace tessar::app
