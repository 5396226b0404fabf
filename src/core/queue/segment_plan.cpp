#include "core/queue/segment_plan.h"

#include <optional>

#include "core/conversion/convert_line.h"
#include "core/queue/transactions_file.h"
#include "core/util/line_reader.h"

namespace tessar {

SegmentPlan PlanSegments(const RunSettings& settings, const ConversionSettings* conversion, RunLog& log,
                         Messages& messages) {
  SegmentPlan plan;
  const std::string inputPath = settings.inputFolder + settings.inputFileName;
  // The same names refused as by the cut: a foreign link, a pipe.
  const auto entry = InspectTransactionsFile(inputPath, messages);
  if (!entry) return plan;
  plan.input = true;

  const std::int64_t limit = static_cast<std::int64_t>(settings.maxSegmentSizeKb) * 1024;
  std::optional<LineConverter> converter;
  if (conversion) converter.emplace(*conversion);
  char record[ConvertedLineLength + 2];
  ConversionFault fault;

  PlannedSegment open;
  std::string first;
  const auto close = [&plan](const PlannedSegment& segment) { plan.segments.push_back(segment); };
  LineReader reader(OpenTransactionsFile(inputPath, *entry, inputPath, messages), inputPath);
  std::string_view line;
  while (reader.NextLine(line)) {
    std::string_view out = line;
    if (converter) {
      const int converted = converter->Convert(line, true, record, &fault);
      if (converted < 0) {
        std::string refused = ">";
        refused += line;
        log.LogLine(refused, false);
        log.LogLine(converter->FaultMessage(fault, line, messages), false);
        continue;
      }
      out = std::string_view(record, static_cast<std::size_t>(converted));
    }
    const auto length = static_cast<std::int64_t>(out.size()) + 2;
    // As the segmentation decides: a new file before a line would push the
    // open one past the limit, even when the open one is still empty (it is
    // then written empty); a line longer than the limit gets a file of its own.
    if (open.size + length > limit) {
      close(open);
      open = {};
    }
    if (length > limit) {
      close(PlannedSegment{length, 1});
      if (plan.segments.size() == 1) first.append(out).append("\r\n");
      continue;
    }
    open.size += length;
    open.lines += 1;
    if (plan.segments.empty()) first.append(out).append("\r\n");
  }
  if (open.size >= 2) close(open);
  plan.firstSegment = std::move(first);
  return plan;
}

}  // namespace tessar
