#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/message_catalogue.h"
#include "core/i18n/messages.h"
#include "core/settings/user_store.h"
#include "core/ui/console_user_messages.h"

namespace tessar {

// The language the user chose, open for what the program tells before its
// start-up activates the language, or without a start-up: the lines of the
// program's entry on standard error, why the window cannot open, and (through
// RecordText) the errors raised meanwhile, such as those of the password key
// file. Only reads: nothing is created or stored, and a language that cannot
// be opened leaves the Italian texts.
class UserLanguage : public Messages {
 public:
  struct Options {
    std::vector<std::string> arguments;  // the command line, for "/env="
    // The executable's folder when empty.
    std::string applicationFolder;
    // UserStore::DefaultRoot() when empty.
    std::string registryRoot;
  };

  explicit UserLanguage(Options options);

  // The translation, else the built-in text, also when no language opened.
  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) override;
  // The language opened; empty when none could be.
  const std::string& Lingua() const { return catalogue_.Lingua(); }

 private:
  UserStore registry_;
  std::string keyPath_;
  ConsoleUserMessages boxes_;  // the catalogue's, for a change of language: never used here
  MessageCatalogue catalogue_;
};

}  // namespace tessar
