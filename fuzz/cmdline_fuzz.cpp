// The command line on hostile arguments: the input is the arguments, each
// ended by a NUL as in the process's argument block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cmdline/command_line.h"
#include "core/cmdline/known_switches.h"
#include "core/util/text.h"
#include "fuzz_support.h"

using namespace tessar;

namespace {

constexpr std::size_t kMaxCharacters = 500;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments;
  std::string_view rest = fuzz::AsText(data, size);
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }

  const CommandLine cmd(arguments);
  FUZZ_CHECK(cmd.Records().size() == arguments.size());

  // The argv form reads the same records after the program's own path.
  std::vector<const char*> argv{"tessar"};
  for (const auto& a : arguments) argv.push_back(a.c_str());
  const CommandLine fromArgv(static_cast<int>(argv.size()), argv.data());
  FUZZ_CHECK(fromArgv.Records().size() == cmd.Records().size());

  for (std::size_t i = 0; i < cmd.Records().size(); ++i) {
    const CommandLineArgument& r = cmd.Records()[i];
    const CommandLineArgument& a = fromArgv.Records()[i];
    FUZZ_CHECK(r.parametro == a.parametro && r.valore == a.valore && r.is_switch == a.is_switch);
    FUZZ_CHECK(text::Utf8Length(r.parametro) <= kMaxCharacters);
    FUZZ_CHECK(!r.valore || (!r.valore->empty() && text::Utf8Length(*r.valore) <= kMaxCharacters));
    FUZZ_CHECK(r.is_switch.value_or(false) ==
               (!arguments[i].empty() && (arguments[i][0] == '/' || arguments[i][0] == '-')));
    (void)r.valore_int();
    (void)r.valore_float();
    (void)r.valore_date();

    // The first record of a name answers for it.
    const CommandLineArgument* found = cmd.Trova(r.parametro);
    FUZZ_CHECK(found != nullptr && found <= &r);
    FUZZ_CHECK(text::EqualsIgnoreCase(found->parametro, r.parametro));
    FUZZ_CHECK(cmd.ParametroPresente(r.parametro));
    FUZZ_CHECK(cmd.SwitchPresente(r.parametro) == found->is_switch.value_or(false));
    FUZZ_CHECK(cmd.ValoreParametro("\x01", r.parametro) == found->valore.value_or("\x01"));
  }

  (void)cmd.Ambiente();
  const std::string azione = cmd.Azione();
  FUZZ_CHECK(cmd.ModoBatch() || azione.empty());
  FUZZ_CHECK(text::Trim(azione) == azione && text::LowerAscii(azione) == azione);

  // The check of the command line: one argument out for each in; a refusal
  // names printable text; what it accepts, written in the "/" form, is
  // accepted again with the same mode.
  const CommandLineCheck check = CheckCommandLine(arguments);
  FUZZ_CHECK(check.arguments.size() == arguments.size());
  if (check.unknown)
    for (const char c : *check.unknown) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
  if (check.Accepted()) {
    const CommandLineCheck again = CheckCommandLine(check.arguments);
    FUZZ_CHECK(again.Accepted() && again.mode == check.mode);
  }
  return 0;
}
