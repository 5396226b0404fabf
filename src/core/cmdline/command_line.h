#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessar {

// One command-line argument as a record of CommandLine.
struct CommandLineArgument {
  std::string parametro;              // name without "/" or "-" and without "=value"
  std::optional<std::string> valore;  // text after the first "=", when there is one
  std::optional<bool> is_switch;      // true when the argument began with "/" or "-"

  // Calculated fields; nullopt when valore does not read as such.
  // Integer: optional blanks and sign, decimal digits or hexadecimal after
  // "$" or "0x", 32-bit.
  std::optional<int32_t> valore_int() const;
  // Decimal number with "." or "," as decimal separator (no thousands
  // separators), optional sign and exponent.
  std::optional<double> valore_float() const;
  // "dd/mm/yyyy", "dd/mm/yyyy hh:nn" or "dd/mm/yyyy hh:nn:ss" (day and month
  // of one or two digits), else "hh:nn" or "hh:nn:ss". A time alone lies on
  // 30/12/1899, the zero day of the Delphi date type.
  std::optional<std::chrono::local_seconds> valore_date() const;
};

// The program's command line as an in-memory table, one record per argument
// in argument order. Names compare ignoring case; when a name occurs twice
// the first record answers.
class CommandLine {
 public:
  CommandLine() = default;
  // argv[0] (the program's own path) is not an argument.
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(const std::vector<std::string>& arguments);

  // Appends the record of one argument. Names and values are cut to 500
  // characters. "name=" (nothing after "=") gives no value, like "name".
  void Add(std::string_view argument);

  const std::vector<CommandLineArgument>& Records() const { return records_; }
  const CommandLineArgument* Trova(std::string_view name) const;

  bool ParametroPresente(std::string_view name) const;
  bool SwitchPresente(std::string_view name) const;
  std::string ValoreParametro(std::string_view def, std::string_view name) const;

  // Value of "env", or "{default}".
  std::string Ambiente() const;
  // "action" is present.
  bool ModoBatch() const;
  // Value of "action" (or "?" without value) trimmed and lower case; empty
  // without "action".
  std::string Azione() const;

 private:
  std::vector<CommandLineArgument> records_;
};

}  // namespace tessar
