#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"

namespace tessar {

struct PlannedSegment {
  std::int64_t size = 0;
  std::int64_t lines = 0;
};

// The queue files that cutting the transactions file would make, without
// writing or moving anything.
struct SegmentPlan {
  // The transactions file exists and is not empty.
  bool input = false;
  std::vector<PlannedSegment> segments;
  // The first segment's text, as it would be written.
  std::string firstSegment;
};

// Reads the transactions file as SegmentInputFile does (same lines, same
// conversion, same size limit) and logs the lines the conversion refuses as
// a run does, two plain lines each. Raises Error when the file cannot be read.
SegmentPlan PlanSegments(const RunSettings& settings, const ConversionSettings* conversion, RunLog& log,
                         Messages& messages);

}  // namespace tessar
