#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ui/user_messages.h"

namespace tessar {

// The console boxes' own texts. The built-in Italian ones are here because
// the boxes come before the catalogue; the catalogue's unit "console" lists
// them, and a front with a language replaces them (SetTexts).
struct ConsoleTexts {
  static constexpr std::string_view kError = "Errore";
  static constexpr std::string_view kQuestion = "Domanda";
  static constexpr std::string_view kWarning = "Avviso";
  static constexpr std::string_view kInformation = "Informazione";
  static constexpr std::string_view kAnswerOk = "Risposta predefinita: OK";
  static constexpr std::string_view kAnswerCancel = "Risposta predefinita: Annulla";
  static constexpr std::string_view kAskOk = "OK/Annulla? [OK]";
  static constexpr std::string_view kAskCancel = "OK/Annulla? [Annulla]";

  std::string error{kError};
  std::string question{kQuestion};
  std::string warning{kWarning};
  std::string information{kInformation};
  std::string answerOk{kAnswerOk};
  std::string answerCancel{kAnswerCancel};
  std::string askOk{kAskOk};
  std::string askCancel{kAskCancel};
};

// Message "boxes" on the console: caption and text on standard error.
// An OK/Cancel question is asked on the terminal only when standard input
// and standard error are terminals; otherwise the default button answers at
// once, so an unattended start never waits. When standard error is the
// journal, every line carries the priority of its box (error, warning, info).
class ConsoleUserMessages : public UserMessages {
 public:
  // inFd/errFd: the streams used (standard input and error by default).
  // interactive: forces asking (true) or not asking (false) instead of
  // looking whether both are terminals.
  explicit ConsoleUserMessages(int inFd = 0, int errFd = 2, std::optional<bool> interactive = std::nullopt);

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override;
  bool CanAsk() const override { return Interactive(); }

  // Set once, before the boxes may be shown from more than one thread.
  void SetTexts(ConsoleTexts texts) { texts_ = std::move(texts); }

 private:
  const char* KindCaption(int flags) const;

  bool Interactive() const;
  void Write(const std::string& s) const;
  // One line from the input; nullopt at end of input or on error.
  std::optional<std::string> ReadLine() const;

  int inFd_;
  int errFd_;
  std::optional<bool> interactive_;
  bool journal_;
  ConsoleTexts texts_;
};

}  // namespace tessar
