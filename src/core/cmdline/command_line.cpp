/*
 * Splits each argument into a record of name, optional value and switch flag, keeps the records in
 * argument order, and answers every lookup by a linear, case-insensitive search in which the first
 * record of a name wins. The typed readers on a record turn its value into an integer, a number or
 * a local date and time. They return nullopt when the whole text does not read, and never throw.
 * Ambiente, ModoBatch and Azione are fixed lookups over the same records.
 */
#include "core/cmdline/command_line.h"

#include <charconv>

#include "core/util/text.h"

namespace tessar {

namespace {

// Add stores names and values cut to kLunghezzaCampo characters. Before that, it cuts the text
// after the prefix, and the value after "=", to kLunghezzaLetta.
constexpr std::size_t kLunghezzaCampo = 500;
constexpr std::size_t kLunghezzaLetta = 1000;

// Reads from minDigits to maxDigits decimal digits at i and advances i past them. A further digit
// right after makes it fail, so "123" with a maximum of 2 is refused rather than read as 12. On
// failure i is left where the scan stopped.
bool Cifre(std::string_view s, std::size_t& i, int minDigits, int maxDigits, int& value) {
  int count = 0;
  value = 0;
  while (i < s.size() && count < maxDigits && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i++] - '0');
    ++count;
  }
  return count >= minDigits && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
}

// Consumes c only when it is the character at i; otherwise i is unchanged.
bool Carattere(std::string_view s, std::size_t& i, char c) {
  if (i < s.size() && s[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// "hh:nn" or "hh:nn:ss" from position i.
std::optional<std::chrono::seconds> LeggiOra(std::string_view s, std::size_t& i) {
  // sec starts at 0 so that "9:05" reads as 9 h 5 min 0 s; the hour may have one digit, the
  // minutes and seconds need two.
  int h, m, sec = 0;
  if (!Cifre(s, i, 1, 2, h) || !Carattere(s, i, ':') || !Cifre(s, i, 2, 2, m)) return std::nullopt;
  // A second colon commits to seconds: "12:30:" and "12:30:5" fail instead of stopping after the
  // minutes.
  if (Carattere(s, i, ':') && !Cifre(s, i, 2, 2, sec)) return std::nullopt;
  if (h > 23 || m > 59 || sec > 59) return std::nullopt;
  return std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(sec);
}

std::optional<std::chrono::local_seconds> LeggiData(std::string_view s) {
  using namespace std::chrono;
  // The trimmed copy is kept in t because v only views it.
  const std::string t = text::Trim(s);
  std::string_view v(t);
  std::size_t i = 0;
  int d, mo, y;
  // The day and month take one or two digits and the year exactly four, so "1/2/2024" reads as 1
  // February 2024 and "01/02/24" fails the date form.
  if (Cifre(v, i, 1, 2, d) && Carattere(v, i, '/') && Cifre(v, i, 1, 2, mo) && Carattere(v, i, '/') &&
      Cifre(v, i, 4, 4, y)) {
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days that do not exist, such as 31/04/2024 or 29/02/2023.
    if (!ymd.ok()) return std::nullopt;
    local_seconds result = local_days(ymd);
    if (i == v.size()) return result;
    // Only spaces, one or more, may separate the date from the time; "01/02/2024T10:00" fails.
    if (v[i] != ' ') return std::nullopt;
    while (i < v.size() && v[i] == ' ') ++i;
    const auto time = LeggiOra(v, i);
    if (!time || i != v.size()) return std::nullopt;
    return result + *time;
  }
  // Any failure of the date form starts again from the beginning and tries a time alone.
  i = 0;
  const auto time = LeggiOra(v, i);
  if (!time || i != v.size()) return std::nullopt;
  return local_days(year(1899) / December / 30) + *time;
}

}  // namespace

std::optional<int32_t> CommandLineArgument::valore_int() const {
  if (!valore) return std::nullopt;
  return text::ParseIntegerLoose(*valore);
}

std::optional<double> CommandLineArgument::valore_float() const {
  if (!valore) return std::nullopt;
  // A comma becomes a point, so "1,5" reads as 1.5. "1.000,5" becomes "1.000.5", and the scan
  // below refuses its second separator.
  std::string s = text::Trim(*valore);
  for (char& c : s)
    if (c == ',') c = '.';
  // Exactly: sign, digits with at most one separator, optional exponent.
  std::size_t i = 0;
  // Only the stated shape passes this scan, so texts that from_chars would also take, such as
  // "inf" or "nan", are refused. ".5" and "5." pass, but "." alone has no digits.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // from_chars takes a leading "-" but not a "+", so a "+" is stepped over. s is not empty here
  // because at least one digit was found.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
  // An exponent out of range, as in "1e999", sets ec and gives nullopt.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::chrono::local_seconds> CommandLineArgument::valore_date() const {
  if (!valore) return std::nullopt;
  return LeggiData(*valore);
}

CommandLine::CommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) Add(argv[i] ? argv[i] : "");
}

CommandLine::CommandLine(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments) Add(a);
}

// "/Ini=a.txt" gives is_switch true, parametro "Ini" and valore "a.txt". "x=1" leaves is_switch
// empty, and SwitchPresente reads that as false.
void CommandLine::Add(std::string_view argument) {
  CommandLineArgument r;
  std::string work;
  if (!argument.empty() && (argument[0] == '/' || argument[0] == '-')) {
    work = text::Utf8Left(argument.substr(1), kLunghezzaLetta);
    r.is_switch = true;
  } else {
    work = std::string(argument);
  }
  const auto eq = work.find('=');
  // eq > 0 keeps a leading "=" in the name: "=abc" is a name with no value.
  if (eq != std::string::npos && eq > 0) {
    std::string value = text::Utf8Left(std::string_view(work).substr(eq + 1), kLunghezzaLetta);
    if (!value.empty()) r.valore = text::Utf8Left(value, kLunghezzaCampo);
    work.resize(eq);
  }
  r.parametro = text::Utf8Left(work, kLunghezzaCampo);
  records_.push_back(std::move(r));
}

const CommandLineArgument* CommandLine::Trova(std::string_view name) const {
  for (const auto& r : records_)
    if (text::EqualsIgnoreCase(r.parametro, name)) return &r;
  return nullptr;
}

bool CommandLine::ParametroPresente(std::string_view name) const {
  return Trova(name) != nullptr;
}

bool CommandLine::SwitchPresente(std::string_view name) const {
  const CommandLineArgument* r = Trova(name);
  // A plain "batch" without "/" or "-" is present but is not a switch.
  return r && r->is_switch.value_or(false);
}

std::string CommandLine::ValoreParametro(std::string_view def, std::string_view name) const {
  const CommandLineArgument* r = Trova(name);
  // def is returned both when the name is absent and when it has no value.
  return r && r->valore ? *r->valore : std::string(def);
}

std::string CommandLine::Ambiente() const {
  return ValoreParametro("{default}", "env");
}

bool CommandLine::ModoBatch() const {
  return ParametroPresente("action");
}

std::string CommandLine::Azione() const {
  // Without "action" the answer is empty; "/action" with no value reads as "?".
  if (!ModoBatch()) return {};
  return text::LowerAscii(text::Trim(ValoreParametro("?", "action")));
}

}  // namespace tessar
