/*
 * Backs the conversion tab. ValidateConversionSettings reads the tab's edit texts into
 * ConversionSettings and works out RequiredLength. ApplyConversionFields validates again on each
 * change and rebuilds the preview: a column ruler, a template with letters at the field columns,
 * and the record that LineConverter makes of a compacted copy of that template.
 * SaveConversionSettings writes the keys to the configuration file, and RunConversionTest converts
 * a source file line by line into a new timestamped file in the work folder.
 */
#include "core/conversion/conversion_tab.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/conversion/conversion_keys.h"
#include "core/conversion/convert_line.h"
#include "core/i18n/message_table_main.h"
#include "core/util/file_writer.h"
#include "core/util/folders.h"
#include "core/util/line_reader.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {

using namespace fm_main;

// RequiredLength grows to the end column of each field; an end beyond 32
// bits makes the settings invalid instead of wrapping.
class RequiredLength {
 public:
  // Callers compute each end column in 64 bits. For example, a badge at column 10 with length 5
  // ends at 14, and RequiredLength only grows, never shrinks.
  explicit RequiredLength(ConversionSettings& s) : s_(s) {}
  bool Extend(int64_t end) {
    if (end > std::numeric_limits<int32_t>::max()) return false;
    if (end > s_.RequiredLength) s_.RequiredLength = static_cast<int32_t>(end);
    return true;
  }

 private:
  ConversionSettings& s_;
};

// Fills length columns from the 1-based position with c, padding the line with '#' first when it
// is shorter. A zero or negative position or length draws nothing.
void Draw(std::string& line, int32_t position, int32_t length, char c) {
  if (position <= 0 || length <= 0) return;
  const std::size_t from = static_cast<std::size_t>(position) - 1;
  const std::size_t to = from + static_cast<std::size_t>(length);
  if (line.size() < to) line.resize(to, '#');
  std::fill(line.begin() + static_cast<std::ptrdiff_t>(from), line.begin() + static_cast<std::ptrdiff_t>(to),
            c);
}

// Writes s from the 1-based position, growing the line with '#' as needed.
void Draw(std::string& line, int32_t position, std::string_view s) {
  if (position <= 0) return;
  const std::size_t from = static_cast<std::size_t>(position) - 1;
  if (line.size() < from + s.size()) line.resize(from + s.size(), '#');
  line.replace(from, s.size(), s);
}

}  // namespace

// Leading blanks are skipped. Text that ParseDecimal refuses gives -1, which every caller rejects
// because none accepts a negative value.
int32_t ReadConversionNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const auto value = text::ParseDecimal(text.substr(i));
  return value ? *value : -1;
}

bool ValidateConversionSettings(const ConversionFields& f, ConversionSettings& s) {
  // Valid and RequiredLength are reset first, so an early return leaves the settings marked
  // invalid, holding the fields read up to that point.
  s.Valid = false;
  s.RequiredLength = 0;
  RequiredLength required(s);

  s.BadgePosition = ReadConversionNumber(f.edConvBadgePos);
  if (s.BadgePosition <= 0) return false;
  s.BadgeLength = ReadConversionNumber(f.edConvBadgeLun);
  // The badge is 1 to 15 columns long.
  if (s.BadgeLength <= 0 || s.BadgeLength > 15) return false;
  if (!required.Extend(int64_t{s.BadgePosition} + s.BadgeLength - 1)) return false;

  const std::pair<int32_t ConversionSettings::*, const std::string*> dateTime[] = {
      {&ConversionSettings::YearPosition, &f.edConvAnnoPos},
      {&ConversionSettings::MonthPosition, &f.edConvMesePos},
      {&ConversionSettings::DayPosition, &f.edConvGiorPos},
      {&ConversionSettings::HourPosition, &f.edConvOrePos},
      {&ConversionSettings::MinutePosition, &f.edConvMinPos},
  };
  for (const auto& [field, textField] : dateTime) {
    s.*field = ReadConversionNumber(*textField);
    if (s.*field <= 0) return false;
    // Each date or time field is two columns wide, so a year at column 20 ends at 21.
    if (!required.Extend(int64_t{s.*field} + 1)) return false;
  }

  s.DirectionPosition = ReadConversionNumber(f.edConvSensoPos);
  if (s.DirectionPosition <= 0) return false;
  s.EntryCharacter = text::Trim(f.edConvSensoE);
  if (s.EntryCharacter.empty()) return false;
  s.ExitCharacter = text::Trim(f.edConvSensoU);
  if (s.ExitCharacter.empty() || s.ExitCharacter == s.EntryCharacter) return false;
  // This cannot fail: a single int32 column always fits in 32 bits.
  required.Extend(s.DirectionPosition);

  s.CanteenPosition = ReadConversionNumber(f.edConvMensaPos);
  // A canteen position of 0 means absent; then no sequence is needed and it adds no column.
  if (s.CanteenPosition < 0) return false;
  s.CanteenSequence = text::Trim(f.edConvMensaSeq);
  if (s.CanteenPosition > 0) {
    if (s.CanteenSequence.empty()) return false;
    if (!required.Extend(int64_t{s.CanteenPosition} + static_cast<int64_t>(s.CanteenSequence.size()) - 1)) {
      return false;
    }
  }

  // A pair is absent when both values are 0, and present when the position is at least 1 and the
  // length is from 1 to maxLength. "5"/"0" and "0"/"2" are refused. An absent pair extends to
  // column -1, which never grows RequiredLength.
  const auto pair = [&](const std::string& posText, const std::string& lenText, int32_t& position,
                        int32_t& length, int32_t maxLength) {
    position = ReadConversionNumber(posText);
    if (position < 0) return false;
    length = ReadConversionNumber(lenText);
    const bool present = position >= 1 && length >= 1 && length <= maxLength;
    const bool absent = position == 0 && length == 0;
    if (!present && !absent) return false;
    return required.Extend(int64_t{position} + length - 1);
  };
  // The reason takes at most 2 columns and the terminal at most 5.
  if (!pair(f.edConvCausPos, f.edConvCausLun, s.ReasonPosition, s.ReasonLength, 2)) return false;
  if (!pair(f.edConvTermPos, f.edConvTermLun, s.TerminalPosition, s.TerminalLength, 5)) return false;

  s.Valid = true;
  return true;
}

// Each column shows the last digit of its number: a length of 12 gives "123456789012".
std::string BuildRuler(int32_t length) {
  std::string ruler;
  if (length <= 0) return ruler;
  ruler.reserve(static_cast<std::size_t>(length));
  for (int32_t i = 1; i <= length; ++i) ruler += static_cast<char>('0' + i % 10);
  return ruler;
}

namespace {

// The template drawn only at the columns the converter reads, squeezed
// together in their order, with the settings moved to match: it converts
// exactly as the whole template would, whatever RequiredLength says.
std::string CompactTemplate(const ConversionSettings& s, ConversionSettings& compact) {
  // Every column some field reads is gathered, sorted and made unique. Each position then maps to
  // its rank in that list: a badge at 10 of length 3 with the year at 20 gives columns 10, 11, 12,
  // 20, 21, …, so the badge moves to 1 and the year to 4. A field's columns are consecutive and
  // all listed, so they stay consecutive, and the lengths need no change.
  std::vector<int64_t> columns;
  const auto cover = [&](int32_t position, int64_t length) {
    for (int64_t i = 0; position > 0 && i < length; ++i) columns.push_back(int64_t{position} + i);
  };
  cover(s.BadgePosition, s.BadgeLength);
  for (int32_t p : {s.YearPosition, s.MonthPosition, s.DayPosition, s.HourPosition, s.MinutePosition})
    cover(p, 2);
  cover(s.DirectionPosition, 1);
  cover(s.CanteenPosition, static_cast<int64_t>(s.CanteenSequence.size()));
  cover(s.ReasonPosition, s.ReasonLength);
  cover(s.TerminalPosition, s.TerminalLength);
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  const auto moved = [&](int32_t position) {
    if (position <= 0) return position;
    const auto at = std::lower_bound(columns.begin(), columns.end(), int64_t{position});
    return static_cast<int32_t>(at - columns.begin() + 1);
  };
  compact = s;
  compact.BadgePosition = moved(s.BadgePosition);
  compact.YearPosition = moved(s.YearPosition);
  compact.MonthPosition = moved(s.MonthPosition);
  compact.DayPosition = moved(s.DayPosition);
  compact.HourPosition = moved(s.HourPosition);
  compact.MinutePosition = moved(s.MinutePosition);
  compact.DirectionPosition = moved(s.DirectionPosition);
  compact.CanteenPosition = moved(s.CanteenPosition);
  compact.ReasonPosition = moved(s.ReasonPosition);
  compact.TerminalPosition = moved(s.TerminalPosition);
  // The compact line is exactly as long as the columns used, so the template is never cut.
  compact.RequiredLength = static_cast<int32_t>(columns.size());
  return BuildLayoutTemplate(compact, columns.size());
}

}  // namespace

// The line is min(RequiredLength, maxLength) long. Where fields overlap, the later Draw wins, in
// the order badge, date and time, direction, reason, terminal.
std::string BuildLayoutTemplate(const ConversionSettings& s, std::size_t maxLength) {
  if (!s.Valid) return {};
  const std::size_t length = static_cast<std::size_t>(std::max(s.RequiredLength, 0));
  std::string line(std::min(length, maxLength), '#');
  const auto drawn = [&](int32_t position, int32_t width) {
    return position > 0 &&
           static_cast<std::size_t>(position) - 1 + static_cast<std::size_t>(width) <= line.size();
  };
  // A field that would not show whole is left out rather than cut.
  if (drawn(s.BadgePosition, s.BadgeLength)) Draw(line, s.BadgePosition, s.BadgeLength, 'B');
  if (drawn(s.YearPosition, 2)) Draw(line, s.YearPosition, "yy");
  if (drawn(s.MonthPosition, 2)) Draw(line, s.MonthPosition, "mm");
  if (drawn(s.DayPosition, 2)) Draw(line, s.DayPosition, "dd");
  if (drawn(s.HourPosition, 2)) Draw(line, s.HourPosition, "hh");
  if (drawn(s.MinutePosition, 2)) Draw(line, s.MinutePosition, "nn");
  if (drawn(s.DirectionPosition, 1)) Draw(line, s.DirectionPosition, "S");
  if (drawn(s.ReasonPosition, s.ReasonLength)) Draw(line, s.ReasonPosition, s.ReasonLength, 'C');
  if (drawn(s.TerminalPosition, s.TerminalLength)) Draw(line, s.TerminalPosition, s.TerminalLength, 'T');
  // Draw grows the line only for a field running past its end, which drawn prevents. This check
  // turns any growth into an error instead of a longer template.
  if (line.size() != std::min(length, maxLength)) {
    throw std::logic_error("BuildLayoutTemplate: a field ends past RequiredLength");
  }
  return line;
}

// The ruler is capped at PreviewMaxLength, and the shown template is the full layout cut at its
// default maximum. The converted record comes from the compact template, which converts as the
// whole one would without building a line RequiredLength long. A negative n leaves the converted
// text empty.
void RefreshPreview(const ConversionSettings& s, ConversionTabState& state) {
  state.lbConvTestHeader = BuildRuler(static_cast<int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(s.RequiredLength, 0)), PreviewMaxLength)));
  state.lbConvTestPre = BuildLayoutTemplate(s);
  ConversionSettings compact;
  const std::string whole = CompactTemplate(s, compact);
  char record[ConvertedLineLength];
  const int n = LineConverter(compact).Convert(whole, false, record);
  state.lbConvTestPost.assign(record, static_cast<std::size_t>(std::max(n, 0)));
}

void ApplyConversionFields(const ConversionFields& fields, ConversionSettings& settings,
                           ConversionTabState& state) {
  // The edits follow the switch even when the values are invalid. The preview and the test button
  // are cleared first, so only valid settings show them.
  state.editsEnabled = fields.cbConv;
  state.lbConvTestPre.clear();
  state.lbConvTestPost.clear();
  state.btnConvTestEnabled = false;
  if (fields.cbConv && ValidateConversionSettings(fields, settings)) {
    RefreshPreview(settings, state);
    state.btnConvTestEnabled = true;
  }
}

void ApplyReasonPosition(ConversionFields& fields, ConversionSettings& settings, ConversionTabState& state) {
  // A reason position of 0 forces the length to "0", so clearing the position alone makes the pair
  // read as absent rather than refused.
  if (ReadConversionNumber(text::Trim(fields.edConvCausPos)) == 0) fields.edConvCausLun = "0";
  ApplyConversionFields(fields, settings, state);
}

void ApplyTerminalPosition(ConversionFields& fields, ConversionSettings& settings,
                           ConversionTabState& state) {
  // A terminal position of 0 forces the terminal length to "0", as for the reason.
  if (ReadConversionNumber(text::Trim(fields.edConvTermPos)) == 0) fields.edConvTermLun = "0";
  ApplyConversionFields(fields, settings, state);
}

// Keys are written in table order; each number or text comes from the validated settings, not from
// the edits.
void SaveConversionSettings(bool enabled, const ConversionSettings& s, IniFile& store) {
  const std::string section(ConversionSection);
  for (const ConversionKey& k : ConversionKeys()) {
    const std::string key(k.key);
    if (k.kind == ConversionKey::Kind::Switch) {
      store.WriteBool(section, key, enabled);
      // Values that do not make valid settings stay as the file has them.
      if (!enabled || !s.Valid) return;
    } else if (k.kind == ConversionKey::Kind::Number) {
      store.WriteInteger(section, key, s.*k.number);
    } else {
      store.WriteString(section, key, s.*k.text);
    }
  }
}

void SaveConversionAndConfirm(bool enabled, const ConversionSettings& settings, IniFile& store,
                              Messages& messages, UserMessages& userMessages) {
  // The confirmation follows the save unconditionally, also when only the switch was written.
  SaveConversionSettings(enabled, settings, store);
  userMessages.MessaggioInformazione(Messaggio(messages, kConversionSettingsSaved));
}

// The checks run in order: an empty source name and an unusable folder go to report, while a
// missing or non-regular source goes to userMessages. Each ends the call with resultPath still
// empty. Otherwise every source line becomes one line of the result file, and resultPath names
// that file.
ConversionTestResult RunConversionTest(const ConversionTestRequest& request,
                                       const ConversionSettings& settings, Messages& messages,
                                       UserMessages& userMessages, const ConversionTestReporter& report,
                                       const ProgressFunction& progress) {
  ConversionTestResult result;
  const std::string name = text::Trim(request.sourceField);
  if (name.empty()) {
    if (report) {
      report(ConversionTestReport::EmptySourceName,
             Messaggio(messages, kEmptyValue) + " " + request.sourceCaption);
    }
    return result;
  }

  const std::string fullPath = ExpandPath(name);
  const std::size_t slash = fullPath.rfind('/');
  // The folder keeps its trailing '/'; a name without '/' gives an empty folder.
  result.sourceFolder = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);
  result.sourceFileName = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);

  if (!CartellaScrivibile(result.sourceFolder)) {
    if (report) {
      report(ConversionTestReport::SourceFolderUnusable,
             text::Formatta(Messaggio(messages, kFolderNotWritable), {result.sourceFolder}));
    }
    return result;
  }

  const std::string sourcePath = result.sourceFolder + result.sourceFileName;
  struct stat st;
  // A directory, or a path stat cannot read, counts as a file not found.
  if (::stat(sourcePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    userMessages.MessaggioInformazione(text::Formatta(Messaggio(messages, kFileNotFound), {sourcePath}));
    return result;
  }

  // The result file is named after the program in lower case plus a compact timestamp, inside the
  // work folder.
  const std::string resultPath = WithSeparator(request.workFolder) + text::LowerAscii(request.programName) +
                                 "." + CompactTimestamp(false) + ".txt";
  FileWriter out;
  out.Create(resultPath);
  result.resultPath = resultPath;

  const LineConverter converter(settings);
  // A failed line is RequiredLength "?", written in pieces: the length comes
  // from the configuration file and may be two thousand million.
  const std::size_t failedLength = static_cast<std::size_t>(std::max(settings.RequiredLength, 0));
  const std::string failed(std::min<std::size_t>(failedLength, 65536), '?');
  const auto writeFailed = [&] {
    // One chunk of '?' is reused: a RequiredLength of 100000 is written as 65536 characters and
    // then 34464.
    for (std::size_t left = failedLength; left > 0; left -= std::min(left, failed.size()))
      out.Write(std::string_view(failed).substr(0, std::min(left, failed.size())));
  };
  char record[ConvertedLineLength];
  RunProgress done{RunProgress::Phase::ConversionTest, 0, 0, sourcePath};
  // Often enough for a progress bar, rarely enough to cost nothing.
  constexpr std::uint64_t kReportEvery = 4096;
  try {
    LineReader reader(sourcePath);
    std::string_view line;
    while (reader.NextLine(line)) {
      // A negative n marks a line that did not convert. It still yields one output line, so input
      // and output lines stay matched one for one.
      const int n = converter.Convert(line, true, record);
      if (n < 0) {
        writeFailed();
      } else {
        out.Write(std::string_view(record, static_cast<std::size_t>(n)));
      }
      out.Write("\r\n");
      // done.done counts the lines read; progress is told every 4096 lines and once more with the
      // total after the loop.
      if (++done.done % kReportEvery == 0 && progress) progress(done);
    }
  } catch (...) {
    // The lines already converted stay in the result file.
    try {
      // On any error the file is closed before the original exception is rethrown; an error from
      // Close is dropped, so it cannot replace that exception.
      out.Close(false);
    } catch (...) {
    }
    throw;
  }
  out.Close(false);
  if (progress) progress(done);
  return result;
}

}  // namespace tessar
