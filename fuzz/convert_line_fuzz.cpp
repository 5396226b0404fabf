// The line conversion with hostile settings and lines: the first sixteen
// lines of the input are the texts of the conversion edits, in the order of
// the tab, the rest is the line to convert.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion/conversion_tab.h"
#include "core/conversion/convert_line.h"
#include "core/i18n/messages.h"
#include "core/util/error.h"
#include "fuzz_support.h"

using namespace tessar;

namespace {

constexpr std::size_t kEdits = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::SplitFields(fuzz::AsText(data, size), '\n', kEdits + 1);
  ConversionFields fields;
  fields.cbConv = true;
  std::string* const edits[kEdits] = {
      &fields.edConvBadgePos, &fields.edConvBadgeLun, &fields.edConvAnnoPos,  &fields.edConvMesePos,
      &fields.edConvGiorPos,  &fields.edConvOrePos,   &fields.edConvMinPos,   &fields.edConvSensoPos,
      &fields.edConvSensoE,   &fields.edConvSensoU,   &fields.edConvMensaPos, &fields.edConvMensaSeq,
      &fields.edConvCausPos,  &fields.edConvCausLun,  &fields.edConvTermPos,  &fields.edConvTermLun,
  };
  for (std::size_t i = 0; i < kEdits; ++i) edits[i]->assign(parts[i]);
  const std::string_view line = parts[kEdits];

  // As the tab does on every change: validate, then draw the preview.
  ConversionSettings settings;
  ConversionTabState state;
  ApplyConversionFields(fields, settings, state);
  FUZZ_CHECK(state.btnConvTestEnabled == settings.Valid);
  if (!settings.Valid) {
    std::string record = "stale";
    FUZZ_CHECK(ConvertLineInto(settings, line, false, record) && record.empty());
    return 0;
  }
  FUZZ_CHECK(settings.RequiredLength >= 1);
  FUZZ_CHECK(state.lbConvTestPost.size() <= static_cast<std::size_t>(ConvertedLineLength));
  FUZZ_CHECK(state.lbConvTestPre.size() == state.lbConvTestHeader.size());

  DefaultMessages messages;
  const std::string lenient = ConvertLine(settings, line, false, messages);
  const bool full = line.size() >= static_cast<std::size_t>(settings.RequiredLength);
  FUZZ_CHECK(lenient.size() <= static_cast<std::size_t>(ConvertedLineLength));
  FUZZ_CHECK(!full || lenient.size() == static_cast<std::size_t>(ConvertedLineLength));
  FUZZ_CHECK(lenient.starts_with("01 "));
  const char kind = lenient.back();
  FUZZ_CHECK(kind == 'P' || kind == 'M' || kind == 'Q');

  std::string strict;
  ConversionFault fault = ConversionFault::None;
  const bool converted = ConvertLineInto(settings, line, true, strict, &fault);
  FUZZ_CHECK(converted == (fault == ConversionFault::None));
  if (converted) {
    // A strict record is the lenient one of a whole line with a direction.
    FUZZ_CHECK(strict == lenient && full && kind != 'Q');
  } else {
    FUZZ_CHECK(strict.empty());
    FUZZ_CHECK(fault == (full ? ConversionFault::Direction : ConversionFault::TooShort));
  }
  try {
    FUZZ_CHECK(ConvertLine(settings, line, true, messages) == strict && converted);
  } catch (const Error& e) {
    FUZZ_CHECK(!converted && *e.what() != '\0');
  }
  return 0;
}
