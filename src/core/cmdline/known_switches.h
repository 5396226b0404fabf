#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/i18n/message_table_riga_comando.h"
#include "core/i18n/messages.h"

namespace tessar {

// What a switch asks the program to do; None for the switches that only
// qualify a mode (nowait, ini, ...). A start without a mode opens the window.
enum class SwitchMode {
  None,
  Batch,
  Test,
  DryRun,
  Status,
  Guide,
  Usage,
  Version,
  SetPassword,
  Queue,
  Hold,
  Release,
  Show,
  Resend,
};

// One switch the program knows.
struct KnownSwitch {
  // The name after "/" or "-" (any letter case); empty for a switch that has
  // only the long form.
  std::string_view name;
  // The name after "--"; empty when there is no long form.
  std::string_view longName;
  // The mode it selects.
  SwitchMode mode;
  // True when the name without "/" or "-" acts as well (read with
  // ParametroPresente); otherwise such a plain argument is accepted and does
  // nothing, as it always did.
  bool plainActs;
  // The value's placeholder in the usage ("FILE"); an empty id: no value.
  MessageRecord value;
  // Its line in "--help".
  MessageRecord help;
};

// Every switch the program knows, in the order of the usage. A new switch is
// one line here (and its text in the catalogue); the check of the command
// line, the long form and "--help" follow from it.
inline constexpr KnownSwitch kKnownSwitches[] = {
    {"batch", "batch", SwitchMode::Batch, false, {}, riga_comando::kBatch},
    {"action", "", SwitchMode::Batch, true, riga_comando::kValueAction, riga_comando::kAction},
    {"nowait", "nowait", SwitchMode::None, false, {}, riga_comando::kNoWait},
    {"nosplash", "nosplash", SwitchMode::None, true, {}, riga_comando::kNoSplash},
    {"ini", "ini", SwitchMode::None, true, riga_comando::kValueFile, riga_comando::kIni},
    {"env", "env", SwitchMode::None, true, riga_comando::kValueName, riga_comando::kEnv},
    {"test", "test", SwitchMode::Test, false, {}, riga_comando::kTest},
    {"dryrun", "dry-run", SwitchMode::DryRun, false, {}, riga_comando::kDryRun},
    {"status", "status", SwitchMode::Status, false, {}, riga_comando::kStatus},
    {"json", "json", SwitchMode::None, false, {}, riga_comando::kJson},
    {"prometheus", "prometheus", SwitchMode::None, false, {}, riga_comando::kPrometheus},
    {"queue", "queue", SwitchMode::Queue, false, {}, riga_comando::kQueue},
    {"hold", "hold", SwitchMode::Hold, false, riga_comando::kValueName, riga_comando::kHold},
    {"release", "release", SwitchMode::Release, false, riga_comando::kValueName, riga_comando::kRelease},
    {"show", "show", SwitchMode::Show, false, riga_comando::kValueName, riga_comando::kShow},
    {"resend", "resend", SwitchMode::Resend, false, riga_comando::kValueName, riga_comando::kResend},
    {"?", "", SwitchMode::Guide, false, {}, riga_comando::kGuide},
    {"help", "", SwitchMode::Guide, false, {}, riga_comando::kGuide},
    {"", "help", SwitchMode::Usage, false, {}, riga_comando::kUsageSwitch},
    {"", "version", SwitchMode::Version, false, {}, riga_comando::kVersion},
    {"", "set-password", SwitchMode::SetPassword, false, {}, riga_comando::kSetPassword},
};

// The command line as the program takes it: every argument must name a
// known switch, and the modes asked for must go together.
struct CommandLineCheck {
  // The arguments with every long form written in its "/" form ("--dry-run"
  // becomes "/dryrun", "--ini=F" "/ini=F"); the long-only switches stay as
  // given. What the rest of the program reads.
  std::vector<std::string> arguments;
  // What the program is asked to do (None: the window).
  SwitchMode mode = SwitchMode::None;
  // The first argument that names no switch, as it names itself: its prefix
  // and name, without the value.
  std::optional<std::string> unknown;
  // Two arguments whose modes exclude each other, in the same form.
  std::optional<std::pair<std::string, std::string>> conflict;

  bool Accepted() const { return !unknown && !conflict; }
};

CommandLineCheck CheckCommandLine(const std::vector<std::string>& arguments);

// Why the command line was refused, one line (empty when it was accepted).
std::string RefusalText(const CommandLineCheck& check, Messages& messages, const std::string& program);

// The usage lines of the switches: each form, its value, its meaning.
std::string SwitchUsage(Messages& messages);

}  // namespace tessar
