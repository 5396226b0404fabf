/*
 * Assembles the help text: the usage line with the program name, the call forms, the switch list
 * from SwitchUsage, then one indented line per kExitCodes entry, in table order, giving the code
 * number and then its text.
 */
#include "core/app/exit_code.h"

#include "core/cmdline/known_switches.h"
#include "core/util/text.h"

namespace tessar {

std::string UsageText(Messages& messages, const std::string& program) {
  using namespace riga_comando;
  std::string out = text::Formatta(Messaggio(messages, kUsage), {program}) + "\n";
  out += Messaggio(messages, kUsageForms) + "\n\n";
  out += Messaggio(messages, kUsageSwitches) + "\n";
  out += SwitchUsage(messages) + "\n";
  out += Messaggio(messages, kUsageExitCodes) + "\n";
  for (const ExitCodeDescription& d : kExitCodes)
    out += "  " + std::to_string(ToInt(d.code)) + "  " + Messaggio(messages, d.text) + "\n";
  return out;
}

}  // namespace tessar
