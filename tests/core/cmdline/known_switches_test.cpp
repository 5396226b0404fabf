/*
 * Tests for the check run on the raw arguments before they are parsed. Known switches are accepted
 * with "/", "-" or no prefix, some only with a prefix. The long "--" forms that have a "/"
 * counterpart are rewritten to it, and one mode is chosen for the run. Unknown arguments and pairs
 * of modes that exclude each other are refused. The refusal text quotes only the part before "=".
 * The usage text built from the table of known switches must list every form and every help text.
 */
#include "core/cmdline/known_switches.h"

#include <gtest/gtest.h>

#include "core/cmdline/command_line.h"

namespace tessar {
namespace {

using Args = std::vector<std::string>;

// Every form the command line took keeps its meaning: the same records for
// the rest of the program, the long forms read as their "/" form.
TEST(CheckCommandLine, AcceptedFormsAndTheirMode) {
  // Each case gives the raw arguments, the mode that must be chosen and the argument list handed
  // on after normalising.
  const struct {
    Args args;
    SwitchMode mode;
    Args normalised;
  } cases[] = {
      {{}, SwitchMode::None, {}},
      {{"/batch"}, SwitchMode::Batch, {"/batch"}},
      {{"-BATCH", "-NoWait"}, SwitchMode::Batch, {"-BATCH", "-NoWait"}},
      {{"batch"}, SwitchMode::None, {"batch"}},  // without a prefix it never ran anything
      {{"action"}, SwitchMode::Batch, {"action"}},
      {{"/action=Invia"}, SwitchMode::Batch, {"/action=Invia"}},
      {{"nosplash", "ini=a.ini", "env=x", "nowait", "json"},
       SwitchMode::None,
       {"nosplash", "ini=a.ini", "env=x", "nowait", "json"}},
      {{"/ini=a.ini", "/INI=b.ini"}, SwitchMode::None, {"/ini=a.ini", "/INI=b.ini"}},
      {{"/ini"}, SwitchMode::None, {"/ini"}},
      {{"/ini=x=y"}, SwitchMode::None, {"/ini=x=y"}},
      {{"/batch", "/dryrun"}, SwitchMode::DryRun, {"/batch", "/dryrun"}},
      {{"/dryrun", "-Batch"}, SwitchMode::DryRun, {"/dryrun", "-Batch"}},
      {{"/dryrun"}, SwitchMode::DryRun, {"/dryrun"}},
      {{"/test", "/nowait", "/nosplash"}, SwitchMode::Test, {"/test", "/nowait", "/nosplash"}},
      {{"/status", "/json"}, SwitchMode::Status, {"/status", "/json"}},
      {{"/?"}, SwitchMode::Guide, {"/?"}},
      {{"?"}, SwitchMode::None, {"?"}},
      {{"-help", "/batch"}, SwitchMode::Guide, {"-help", "/batch"}},
      {{"--batch", "--nowait", "--nosplash", "--ini=F", "--env=N"},
       SwitchMode::Batch,
       {"/batch", "/nowait", "/nosplash", "/ini=F", "/env=N"}},
      {{"--Dry-Run", "--batch"}, SwitchMode::DryRun, {"/dryrun", "/batch"}},
      {{"--test"}, SwitchMode::Test, {"/test"}},
      {{"--status", "--json"}, SwitchMode::Status, {"/status", "/json"}},
      {{"--ini"}, SwitchMode::None, {"/ini"}},
      {{"--help"}, SwitchMode::Usage, {"--help"}},
      {{"--version", "--nowait"}, SwitchMode::Version, {"--version", "/nowait"}},
      {{"--set-password", "--ini=F"}, SwitchMode::SetPassword, {"--set-password", "/ini=F"}},
      // The usage and the version answer whatever else is asked, and do nothing else.
      {{"/batch", "--help"}, SwitchMode::Usage, {"/batch", "--help"}},
      {{"--version", "--help", "/test"}, SwitchMode::Usage, {"--version", "--help", "/test"}},
      {{"/status", "--version"}, SwitchMode::Version, {"/status", "--version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLineCheck check = CheckCommandLine(c.args);
    // On failure, shows the argument reported as unknown or the conflicting pair, joined together.
    EXPECT_TRUE(check.Accepted()) << check.unknown.value_or("") << " "
                                  << (check.conflict ? check.conflict->first + check.conflict->second : "");
    EXPECT_EQ(check.mode, c.mode);
    EXPECT_EQ(check.arguments, c.normalised);
  }
}

// The long forms answer the same lookups as the forms they stand for; the
// long "--help" is not the help switch that opens the guide.
TEST(CheckCommandLine, LongFormsAnswerTheSameLookups) {
  // The long forms are normalised first and only then parsed, so "--batch" answers as the "/batch"
  // switch.
  const CommandLine cmd(CheckCommandLine({"--batch", "--ini=a b.ini", "--env=Prova", "--help"}).arguments);
  EXPECT_TRUE(cmd.SwitchPresente("batch"));
  EXPECT_EQ(cmd.ValoreParametro("", "ini"), "a b.ini");
  EXPECT_EQ(cmd.Ambiente(), "Prova");
  // "--help" is kept as typed rather than turned into "/help", so it is not taken as the guide
  // switch.
  EXPECT_FALSE(cmd.SwitchPresente("help"));
}

TEST(CheckCommandLine, UnknownArgumentsAreNamedWithoutTheirValue) {
  // Only the first unknown argument is named, as "/uno" before "/due" shows. A value after "=" is
  // dropped, though "--=x" is kept whole. A control character is shown as "?".
  const struct {
    Args args;
    const char* named;
  } cases[] = {
      {{"/batch", "/dryrn"}, "/dryrn"},
      {{"/batch", "--frobnicate"}, "--frobnicate"},
      {{"--dryrun"}, "--dryrun"},  // the long form is spelt "--dry-run"
      {{"-dry-run"}, "-dry-run"},
      {{"--action"}, "--action"},
      {{"/batch", "timbrature.txt"}, "timbrature.txt"},
      {{"/pasword=segreto"}, "/pasword"},
      {{"--=x"}, "--=x"},
      {{"/"}, "/"},
      {{"--"}, "--"},
      {{""}, ""},
      {{"/set-password"}, "/set-password"},  // long form only
      {{"/version"}, "/version"},
      {{"/x\x1b[2J"}, "/x?[2J"},
      {{"/uno", "/due"}, "/uno"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLineCheck check = CheckCommandLine(c.args);
    EXPECT_FALSE(check.Accepted());
    ASSERT_TRUE(check.unknown);
    EXPECT_EQ(*check.unknown, c.named);
    // Default texts, with the program name passed in, build the refusal message shown to the user.
    DefaultMessages texts;
    const std::string why = RefusalText(check, texts, "tessar");
    EXPECT_NE(why.find("\"" + std::string(c.named) + "\""), std::string::npos) << why;
    // The value given after "=" must never appear in the refusal text.
    EXPECT_EQ(why.find("segreto"), std::string::npos) << why;
  }
}

TEST(CheckCommandLine, ModesThatExcludeEachOtherAreRefused) {
  // The pair is reported as typed and in order of appearance, not in normalised form: "-action"
  // and "--status" rather than "/action".
  const struct {
    Args args;
    const char* first;
    const char* second;
  } cases[] = {
      {{"/test", "/batch"}, "/test", "/batch"},
      {{"/status", "/test"}, "/status", "/test"},
      {{"/nowait", "-action", "--status"}, "-action", "--status"},
      {{"/dryrun", "/test"}, "/dryrun", "/test"},
      {{"/status", "/?"}, "/status", "/?"},
      {{"/batch", "--set-password"}, "/batch", "--set-password"},
      {{"/?", "/dryrun"}, "/?", "/dryrun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLineCheck check = CheckCommandLine(c.args);
    EXPECT_FALSE(check.Accepted());
    EXPECT_FALSE(check.unknown);
    ASSERT_TRUE(check.conflict);
    EXPECT_EQ(check.conflict->first, c.first);
    EXPECT_EQ(check.conflict->second, c.second);
  }
}

// "--help" lists every form of every switch the program accepts.
TEST(SwitchUsage, ListsEveryForm) {
  DefaultMessages texts;
  const std::string usage = SwitchUsage(texts);
  // Each table entry may lack a short or a long name, so each form is checked only when the entry
  // has it.
  for (const KnownSwitch& s : kKnownSwitches) {
    if (!s.name.empty()) {
      EXPECT_NE(usage.find("/" + std::string(s.name)), std::string::npos) << s.name;
    }
    if (!s.longName.empty()) {
      EXPECT_NE(usage.find("--" + std::string(s.longName)), std::string::npos) << s.longName;
    }
    EXPECT_NE(usage.find(std::string(s.help.def)), std::string::npos) << s.help.id;
  }
  // An option with a value is listed as its short and long forms joined by ", ", each with its
  // placeholder.
  EXPECT_NE(usage.find("/ini=FILE, --ini=FILE"), std::string::npos) << usage;
  EXPECT_NE(usage.find("/?, /help "), std::string::npos) << usage;
}

}  // namespace
}  // namespace tessar
