#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/settings/ini_file.h"
#include "core/ui/user_messages.h"
#include "core/util/run_progress.h"

// The conversion tab without its widgets: the texts of its fields, the state
// a front shows (enabled fields, test button, preview lines), and the
// operations of its handlers, the test and the save.
namespace tessar {

// What every preview line shows when the window is first built.
inline constexpr std::string_view InitialPreviewText = "1234567890123456789012345678901234567890";

// Longest preview line shown: positions come from the configuration file,
// and a field may end at column 2147483647.
inline constexpr std::size_t PreviewMaxLength = 4096;

// The switch and the texts of the sixteen conversion edits.
struct ConversionFields {
  bool cbConv = false;
  std::string edConvBadgePos = "0";
  std::string edConvBadgeLun = "0";
  std::string edConvAnnoPos = "0";
  std::string edConvMesePos = "0";
  std::string edConvGiorPos = "0";
  std::string edConvOrePos = "0";
  std::string edConvMinPos = "0";
  std::string edConvSensoPos = "0";
  std::string edConvSensoE = "E";
  std::string edConvSensoU = "U";
  std::string edConvMensaPos = "0";
  std::string edConvMensaSeq = "M";
  std::string edConvCausPos = "0";
  std::string edConvCausLun = "0";
  std::string edConvTermPos = "0";
  std::string edConvTermLun = "0";
};

// What the tab shows besides the field texts. The switch and the save button
// are always enabled.
struct ConversionTabState {
  bool editsEnabled = false;  // the sixteen conversion edits
  bool btnConvTestEnabled = false;
  std::string lbConvTestHeader{InitialPreviewText};  // ruler
  std::string lbConvTestPre{InitialPreviewText};     // layout template
  std::string lbConvTestPost{InitialPreviewText};    // template converted leniently
};

// A numeric field: leading blanks skipped, then an optional sign and decimal
// digits to the end; anything else (empty, a trailing blank) gives -1.
int32_t ReadConversionNumber(std::string_view text);

// Fills settings from the fields; returns settings.Valid. Stops at the first
// failing check: fields read so far keep their new values, the others their
// previous ones.
bool ValidateConversionSettings(const ConversionFields& fields, ConversionSettings& settings);

// "1234567890" repeated and cut at length.
std::string BuildRuler(int32_t length);
// RequiredLength "#" with B, yy, mm, dd, hh, nn, S, C and T drawn in; empty
// when the settings are not valid. Cut at maxLength, where the fields that
// would not show whole are left out.
std::string BuildLayoutTemplate(const ConversionSettings& settings, std::size_t maxLength = PreviewMaxLength);
// Ruler, template and converted template into the three preview lines; the
// first two cut at PreviewMaxLength, the third always that of the whole template.
void RefreshPreview(const ConversionSettings& settings, ConversionTabState& state);

// The switch or a conversion edit changed (also once after loading).
void ApplyConversionFields(const ConversionFields& fields, ConversionSettings& settings,
                           ConversionTabState& state);
// The reason (terminal) position changed: a position reading as 0 zeroes the length too.
void ApplyReasonPosition(ConversionFields& fields, ConversionSettings& settings, ConversionTabState& state);
void ApplyTerminalPosition(ConversionFields& fields, ConversionSettings& settings, ConversionTabState& state);

// Section "conversion": "enabled" always; the sixteen values of settings,
// in order, only when enabled and valid.
void SaveConversionSettings(bool enabled, const ConversionSettings& settings, IniFile& store);
// The save button: SaveConversionSettings, then the confirmation msg20.
void SaveConversionAndConfirm(bool enabled, const ConversionSettings& settings, IniFile& store,
                              Messages& messages, UserMessages& userMessages);

// Reports of the test that the front shows where it likes: the empty name is
// an error line of the run log, the unusable folder a plain line.
enum class ConversionTestReport { EmptySourceName, SourceFolderUnusable };
using ConversionTestReporter = std::function<void(ConversionTestReport kind, const std::string& text)>;

struct ConversionTestRequest {
  std::string sourceField;                         // text of edNomeFile
  std::string sourceCaption = "file transazioni";  // caption of its label
  std::string workFolder;                          // the program's working folder
  std::string programName;
};

struct ConversionTestResult {
  std::string sourceFolder;  // with a trailing "/"; set once the name is not empty
  std::string sourceFileName;
  std::string resultPath;  // the file to open; empty when the test stopped before it
};

// The test button: converts every line of the transactions file, strict, into
// a new result file in the working folder (RequiredLength "?" for a line that
// fails), CR LF after each line. A missing source file is told through
// MessaggioInformazione (msg21). Read and write failures raise Error.
// progress, when given, hears of the lines converted now and then and of
// their number at the end (phase ConversionTest).
ConversionTestResult RunConversionTest(const ConversionTestRequest& request,
                                       const ConversionSettings& settings, Messages& messages,
                                       UserMessages& userMessages, const ConversionTestReporter& report,
                                       const ProgressFunction& progress = {});

}  // namespace tessar
