#include "core/app/user_language.h"

#include <exception>

#include "core/app/services.h"
#include "core/cmdline/command_line.h"
#include "core/util/paths.h"
#include "core/util/process.h"
#include "tessar/version_info.h"

namespace tessar {

UserLanguage::UserLanguage(Options options)
    : registry_(options.registryRoot),
      keyPath_(
          ApplicationKeyPath(kNomeSocieta, version::InternalName, CommandLine(options.arguments).Ambiente())),
      catalogue_(
          WithSeparator(options.applicationFolder.empty() ? ExecutableFolder() : options.applicationFolder),
          false,
          [this]() -> UserStore& {
            // Read only: a user who never chose a language gets no key.
            registry_.OpenKey(keyPath_, false);
            return registry_;
          },
          boxes_) {
  try {
    catalogue_.UseLanguage(catalogue_.LinguaSalvata());
  } catch (const std::exception&) {
    // The start-up opens the language again and tells what keeps it from it.
  }
}

std::string UserLanguage::Messaggio(std::string_view unit, std::string_view id, std::string_view def) {
  std::string text = catalogue_.Messaggio(unit, id, def);
  return text.empty() ? std::string(def) : text;
}

}  // namespace tessar
