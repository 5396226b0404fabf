/*
 * Works out, without writing anything, how the input file would be cut into queue files. Each line
 * is read, converted when conversion settings are given, and its length plus CR LF is added to the
 * current segment. A new segment opens when the limit would be passed. The result holds each
 * segment's size and line count and the full text of the first one.
 */
#include "core/run/segment_plan.h"

#include <filesystem>
#include <optional>

#include "core/conversion/convert_line.h"
#include "core/util/line_reader.h"

namespace tessar {

SegmentPlan PlanSegments(const RunSettings& settings, const ConversionSettings* conversion, RunLog& log,
                         Messaggi& messaggi) {
  SegmentPlan plan;
  const std::string inputPath = settings.inputFolder + settings.inputFileName;
  std::error_code ec;
  // A missing, non-regular, unreadable or empty input returns the plan with input false and no
  // segments.
  if (!std::filesystem::is_regular_file(inputPath, ec)) return plan;
  const auto size = std::filesystem::file_size(inputPath, ec);
  if (size == 0 || ec) return plan;
  plan.input = true;

  // Computed in 64 bits, so a large kilobyte setting does not overflow; e.g. 1024 KB gives 1048576
  // bytes.
  const std::int64_t limit = static_cast<std::int64_t>(settings.maxSegmentSizeKb) * 1024;
  std::optional<LineConverter> converter;
  if (conversion) converter.emplace(*conversion);
  char record[ConvertedLineLength + 2];
  ConversionFault fault;

  LineReader reader(inputPath);
  std::string_view line;
  while (reader.NextLine(line)) {
    std::string_view out = line;
    if (converter) {
      const int converted = converter->Convert(line, true, record, &fault);
      // A refused line is logged with a leading ">" and its fault message, and is counted in no
      // segment.
      if (converted < 0) {
        std::string refused = ">";
        refused += line;
        log.LogLine(refused, false);
        log.LogLine(converter->FaultMessage(fault, line, messaggi), false);
        continue;
      }
      out = std::string_view(record, static_cast<std::size_t>(converted));
    }
    // Each line counts two more bytes for its CR LF; e.g. a 98-byte line adds 100.
    const auto length = static_cast<std::int64_t>(out.size()) + 2;
    // A new file before a line would push the current one past the limit;
    // a line longer than the limit stands alone in its file.
    if (plan.segments.empty() || (plan.segments.back().size > 0 && plan.segments.back().size + length > limit))
      plan.segments.emplace_back();
    plan.segments.back().size += length;
    plan.segments.back().lines += 1;
    // Only the first segment's text is kept, so memory grows with that segment alone.
    if (plan.segments.size() == 1) {
      plan.firstSegment.append(out);
      plan.firstSegment += "\r\n";
    }
  }
  return plan;
}

}  // namespace tessar
