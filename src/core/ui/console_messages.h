#pragma once
#include <optional>
#include <string>

#include "core/ui/user_messages.h"

namespace tessar {

// Message "boxes" on the console: caption and text on standard error.
// An OK/Cancel question is asked on the terminal only when standard input
// and standard error are terminals; otherwise the default button answers at
// once, so an unattended start never waits.
class ConsoleMessaggiUtente : public MessaggiUtente {
 public:
  // inFd/errFd: the streams used (standard input and error by default).
  // interattivo: forces asking (true) or not asking (false) instead of
  // looking whether both are terminals.
  explicit ConsoleMessaggiUtente(int inFd = 0, int errFd = 2, std::optional<bool> interattivo = std::nullopt);

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override;

 private:
  bool Interattivo() const;
  void Scrivi(const std::string& s) const;
  // One line from the input; nullopt at end of input or on error.
  std::optional<std::string> LeggiRiga() const;

  int inFd_;
  int errFd_;
  std::optional<bool> interattivo_;
};

}  // namespace tessar
