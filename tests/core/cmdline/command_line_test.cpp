/*
 * Tests for the command-line parser. Each argument becomes one record with a name, an optional
 * value and a switch flag; the flag is set only when a "/" or "-" prefix was present. Lookups by
 * name ignore case, the first match wins, and an empty value counts as absent. The environment and
 * the unattended action are derived from those records. Each record can also read its value as an
 * integer, a decimal or a date. Names and values are cut at fixed character counts.
 */
#include "core/cmdline/command_line.h"

#include <gtest/gtest.h>

namespace tessar {
namespace {

using namespace std::chrono;

struct RecordCase {
  const char* argument;
  const char* parametro;
  std::optional<std::string> valore;
  // Expected flag; for an argument without a prefix the record's flag must stay empty rather than
  // hold false.
  bool is_switch;
};

TEST(CommandLine, OneRecordPerArgument) {
  const RecordCase cases[] = {
      {"/env=prova", "env", "prova", true},
      {"-env=prova", "env", "prova", true},
      {"env=prova", "env", "prova", false},
      {"/batch", "batch", std::nullopt, true},
      {"batch", "batch", std::nullopt, false},
      {"/?", "?", std::nullopt, true},
      {"/a=b=c", "a", "b=c", true},
      {"/=x", "=x", std::nullopt, true},  // "=" first after the prefix: all name
      {"=x", "=x", std::nullopt, false},
      {"/name=", "name", std::nullopt, true},  // nothing after "=": no value
      {"/", "", std::nullopt, true},
      {"", "", std::nullopt, false},
      {"--x", "-x", std::nullopt, true},
      {"ini=C:/cfg/a b.ini", "ini", "C:/cfg/a b.ini", false},
  };
  // A fresh parser for each argument, so every case must give exactly one record.
  for (const auto& c : cases) {
    CommandLine cmd;
    cmd.Add(c.argument);
    ASSERT_EQ(cmd.Records().size(), 1u);
    const auto& r = cmd.Records()[0];
    EXPECT_EQ(r.parametro, c.parametro) << c.argument;
    EXPECT_EQ(r.valore, c.valore) << c.argument;
    EXPECT_EQ(r.is_switch.value_or(false), c.is_switch) << c.argument;
    EXPECT_EQ(r.is_switch.has_value(), c.is_switch) << c.argument;  // null, not false, without prefix
  }
}

// Only the first element of argv is dropped, whatever it looks like; here it even starts with "/".
TEST(CommandLine, ArgvSkipsTheProgramPath) {
  const char* argv[] = {"/opt/tessar/bin/tessar", "/batch", "nowait"};
  CommandLine cmd(3, argv);
  ASSERT_EQ(cmd.Records().size(), 2u);
  EXPECT_EQ(cmd.Records()[0].parametro, "batch");
  EXPECT_EQ(cmd.Records()[1].parametro, "nowait");
}

TEST(CommandLine, Lookups) {
  // Mixed case, both prefixes, a bare name and a name given twice, to exercise the lookup rules
  // together.
  CommandLine cmd({"/ENV=Prova", "batch", "-nowait", "/x=first", "x=second", "/?", "/empty="});
  EXPECT_EQ(cmd.ValoreParametro("{default}", "env"), "Prova");
  EXPECT_TRUE(cmd.ParametroPresente("Batch"));
  // "batch" was given without a prefix, so it is a parameter but not a switch.
  EXPECT_FALSE(cmd.SwitchPresente("batch"));
  EXPECT_TRUE(cmd.SwitchPresente("NOWAIT"));
  EXPECT_TRUE(cmd.SwitchPresente("?"));
  EXPECT_FALSE(cmd.ParametroPresente("help"));
  // "x" appears twice, and the first record found is the one whose value comes back.
  EXPECT_EQ(cmd.ValoreParametro("d", "x"), "first");
  EXPECT_EQ(cmd.ValoreParametro("d", "batch"), "d");
  // "/empty=" gives a record with no value, so the default is returned as for a missing name.
  EXPECT_EQ(cmd.ValoreParametro("d", "empty"), "d");
  EXPECT_EQ(cmd.ValoreParametro("d", "missing"), "d");
  EXPECT_EQ(cmd.Ambiente(), "Prova");
}

struct ModeCase {
  std::vector<std::string> arguments;
  const char* ambiente;
  bool batch;
  const char* azione;
};

TEST(CommandLine, EnvironmentAndUnattendedMode) {
  // A bare or "/" action with no usable value gives "?" as the action; a value is trimmed and
  // lowered, so "  SEND  " becomes "send". The environment is read from "env" with or without a
  // prefix.
  const ModeCase cases[] = {
      {{}, "{default}", false, ""},
      {{"/env=prod"}, "prod", false, ""},
      {{"-env=prod"}, "prod", false, ""},
      {{"env=prod"}, "prod", false, ""},
      {{"/action"}, "{default}", true, "?"},
      {{"action"}, "{default}", true, "?"},
      {{"/action=  SEND  "}, "{default}", true, "send"},
      {{"/action="}, "{default}", true, "?"},
      {{"/batch"}, "{default}", false, ""},  // "batch" is the start-up's business
  };
  for (const auto& c : cases) {
    CommandLine cmd(c.arguments);
    EXPECT_EQ(cmd.Ambiente(), c.ambiente);
    EXPECT_EQ(cmd.ModoBatch(), c.batch);
    EXPECT_EQ(cmd.Azione(), c.azione);
  }
}

TEST(CommandLine, LongTextsAreCutTo500Characters) {
  const auto accents = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "é";
    return s;
  };
  // A name of 600 and a value of 700 characters are each cut to 500, independently of each other.
  const std::string name(600, 'n');
  const std::string value(700, 'v');
  CommandLine cmd(
      {name + "=" + value, "/" + std::string(400, 'a') + "=" + std::string(800, 'b'), "x=" + accents(600)});
  EXPECT_EQ(cmd.Records()[0].parametro, std::string(500, 'n'));
  EXPECT_EQ(cmd.Records()[0].valore, std::string(500, 'v'));
  // A switch is read up to 1000 characters before "=" splits it.
  EXPECT_EQ(cmd.Records()[1].parametro, std::string(400, 'a'));
  EXPECT_EQ(cmd.Records()[1].valore, std::string(500, 'b'));
  EXPECT_EQ(cmd.Records()[2].valore, accents(500));  // characters, not bytes

  // The 1000 characters are counted after the "/": 995 names plus the "=" leave 4 for the value,
  // so only 4 "b" survive.
  CommandLine cut({"/" + std::string(995, 'a') + "=" + std::string(100, 'b')});
  EXPECT_EQ(cut.Records()[0].valore, std::string(4, 'b'));
}

struct NumberCase {
  const char* valore;
  std::optional<int32_t> intero;
  std::optional<double> decimale;
};

// The integer reading takes leading blanks, a sign, and "$" or "0x" hex, but no fractions and
// nothing beyond 32 bits. The decimal reading takes "." or "," as the point and an exponent, but
// no hex and no thousands separators.
TEST(CommandLine, NumericCalculatedFields) {
  const NumberCase cases[] = {
      {"42", 42, 42.0},
      {"-7", -7, -7.0},
      {" 12", 12, 12.0},
      {"1.5", std::nullopt, 1.5},
      {"1,5", std::nullopt, 1.5},
      {"$1F", 31, std::nullopt},
      {"0x10", 16, std::nullopt},
      {"99999999999", std::nullopt, 99999999999.0},
      {"1.000,5", std::nullopt, std::nullopt},  // no thousands separators
      {"abc", std::nullopt, std::nullopt},
      {"2e3", std::nullopt, 2000.0},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    CommandLineArgument r{"p", c.valore, true};
    EXPECT_EQ(r.valore_int(), c.intero) << c.valore;
    EXPECT_EQ(r.valore_float(), c.decimale) << c.valore;
  }
  // A record without a value gives no reading of any kind.
  CommandLineArgument none{"p", std::nullopt, std::nullopt};
  EXPECT_FALSE(none.valore_int());
  EXPECT_FALSE(none.valore_float());
  EXPECT_FALSE(none.valore_date());
}

struct DataCase {
  const char* valore;
  std::optional<local_seconds> atteso;
};

TEST(CommandLine, DateCalculatedField) {
  // Midnight of the given calendar day, the base that expected times are added to.
  const auto day = [](int y, unsigned m, unsigned d) { return local_seconds(local_days(year(y) / m / d)); };
  // Day and month may have one or two digits, the year needs four, and an optional time follows
  // after a space. A time alone lands on 30/12/1899. Invalid days, hour 24, minute 60, ISO order
  // and trailing text all give no date.
  const DataCase cases[] = {
      {"31/12/2024", day(2024, 12, 31)},
      {"1/2/2024", day(2024, 2, 1)},
      {"29/02/2024 08:30", day(2024, 2, 29) + hours(8) + minutes(30)},
      {"01/03/2024 23:59:58", day(2024, 3, 1) + hours(23) + minutes(59) + seconds(58)},
      {"14:05", day(1899, 12, 30) + hours(14) + minutes(5)},
      {"7:05:09", day(1899, 12, 30) + hours(7) + minutes(5) + seconds(9)},
      {"29/02/2023", std::nullopt},
      {"32/01/2024", std::nullopt},
      {"2024-01-31", std::nullopt},
      {"24:00", std::nullopt},
      {"12:60", std::nullopt},
      {"31/12/24", std::nullopt},
      {"31/12/2024 x", std::nullopt},
      {"42", std::nullopt},
  };
  for (const auto& c : cases) {
    CommandLineArgument r{"p", c.valore, true};
    EXPECT_EQ(r.valore_date(), c.atteso) << c.valore;
  }
}

}  // namespace
}  // namespace tessar
