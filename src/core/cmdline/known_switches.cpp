#include "core/cmdline/known_switches.h"

#include "core/util/text.h"

namespace tessar {

namespace {

// The longest name a refusal repeats: enough to recognise a mistyped switch.
constexpr std::size_t kShownName = 200;

struct Argument {
  const KnownSwitch* known = nullptr;
  bool acts = false;       // selects its mode in this form
  std::string shown;       // prefix and name, as typed
  std::string normalised;  // what the rest of the program reads
};

// Control characters would reach the terminal as they are.
std::string Printable(std::string_view s) {
  std::string out = text::Utf8Left(s, kShownName);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// The name part as the command line splits it: up to the first "=", unless
// the "=" comes first (then the whole text is the name).
std::string_view NamePart(std::string_view body) {
  const auto eq = body.find('=');
  return eq == std::string_view::npos || eq == 0 ? body : body.substr(0, eq);
}

Argument Classify(const std::string& argument) {
  Argument a;
  a.normalised = argument;
  const std::string_view arg(argument);
  if (arg.size() > 2 && arg.starts_with("--")) {
    const std::string_view body = arg.substr(2);
    const std::string_view name = NamePart(body);
    a.shown = "--" + Printable(name);
    for (const KnownSwitch& s : kKnownSwitches) {
      if (s.longName.empty() || !text::EqualsIgnoreCase(s.longName, name)) continue;
      a.known = &s;
      a.acts = s.mode != SwitchMode::None;
      if (!s.name.empty()) a.normalised = "/" + std::string(s.name) + std::string(body.substr(name.size()));
      break;
    }
    return a;
  }
  const bool isSwitch = !arg.empty() && (arg[0] == '/' || arg[0] == '-');
  const std::string_view body = isSwitch ? arg.substr(1) : arg;
  const std::string_view name = NamePart(body);
  a.shown = (isSwitch ? std::string(1, arg[0]) : std::string()) + Printable(name);
  for (const KnownSwitch& s : kKnownSwitches) {
    if (s.name.empty() || !text::EqualsIgnoreCase(s.name, name)) continue;
    a.known = &s;
    a.acts = s.mode != SwitchMode::None && (isSwitch || s.plainActs);
    break;
  }
  return a;
}

// The modes that make sense together: the dry run of an unattended run, the
// help request that stops an unattended start before anything else, and the
// usage and version answers, which do nothing else whatever else is asked.
bool GoTogether(SwitchMode a, SwitchMode b) {
  if (a == b) return true;
  const auto either = [&](SwitchMode x) { return a == x || b == x; };
  const auto pair = [&](SwitchMode x, SwitchMode y) { return (a == x && b == y) || (a == y && b == x); };
  return either(SwitchMode::Usage) || either(SwitchMode::Version) ||
         pair(SwitchMode::Batch, SwitchMode::DryRun) || pair(SwitchMode::Batch, SwitchMode::Guide);
}

// Which of the modes that go together is done.
int Precedence(SwitchMode mode) {
  switch (mode) {
    case SwitchMode::None:
      return 0;
    case SwitchMode::Usage:
      return 4;
    case SwitchMode::Version:
      return 3;
    case SwitchMode::DryRun:
    case SwitchMode::Guide:
      return 2;  // they qualify "batch"
    default:
      return 1;
  }
}

}  // namespace

CommandLineCheck CheckCommandLine(const std::vector<std::string>& arguments) {
  CommandLineCheck check;
  std::vector<Argument> acting;
  for (const std::string& argument : arguments) {
    Argument a = Classify(argument);
    if (!a.known && !check.unknown) check.unknown = a.shown;
    check.arguments.push_back(a.normalised);
    if (a.acts) acting.push_back(std::move(a));
  }
  if (check.unknown) return check;
  for (std::size_t i = 0; i < acting.size() && !check.conflict; ++i)
    for (std::size_t j = i + 1; j < acting.size() && !check.conflict; ++j)
      if (!GoTogether(acting[i].known->mode, acting[j].known->mode))
        check.conflict = std::pair{acting[i].shown, acting[j].shown};
  if (check.conflict) return check;
  for (const Argument& a : acting)
    if (Precedence(a.known->mode) > Precedence(check.mode)) check.mode = a.known->mode;
  return check;
}

std::string RefusalText(const CommandLineCheck& check, Messages& messages, const std::string& program) {
  if (check.unknown)
    return text::Formatta(Messaggio(messages, riga_comando::kUnknownSwitch), {*check.unknown, program});
  if (check.conflict)
    return text::Formatta(Messaggio(messages, riga_comando::kConflict),
                          {check.conflict->first, check.conflict->second});
  return {};
}

std::string SwitchUsage(Messages& messages) {
  constexpr std::size_t kColumn = 28;
  std::string out;
  std::string forms;
  const auto flush = [&](const KnownSwitch& s) {
    std::string line = "  " + forms;
    line += text::Utf8Length(line) + 2 <= kColumn ? std::string(kColumn - text::Utf8Length(line), ' ') : "  ";
    out += line + Messaggio(messages, s.help) + "\n";
    forms.clear();
  };
  const std::size_t count = std::size(kKnownSwitches);
  for (std::size_t i = 0; i < count; ++i) {
    const KnownSwitch& s = kKnownSwitches[i];
    const std::string value = s.value.id.empty() ? std::string() : "=" + Messaggio(messages, s.value);
    const auto add = [&](const std::string& form) { forms += (forms.empty() ? "" : ", ") + form + value; };
    if (!s.name.empty()) add("/" + std::string(s.name));
    if (!s.longName.empty()) add("--" + std::string(s.longName));
    // Two spellings of one switch ("/?", "/help") share their line.
    const bool sameAsNext = i + 1 < count && kKnownSwitches[i + 1].help.id == s.help.id;
    if (!sameAsNext) flush(s);
  }
  return out;
}

}  // namespace tessar
