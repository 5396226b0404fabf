/*
 * Turns a RunProgress report into one translated line and a bar fill in thousandths. The
 * end-of-run bar takes the same path, with its own text when the run reported nothing.
 */
#include "core/forms/progress_text.h"

#include <algorithm>
#include <cstdint>

#include "core/i18n/message_table_operazioni.h"
#include "core/util/text.h"

namespace tessar {

std::string ProgressText(const RunProgress& p, Messages& messages) {
  using namespace operazioni;
  switch (p.phase) {
    case RunProgress::Phase::Segmentation:
      return text::Formatta(Messaggio(messages, kProgressSegmenting),
                            {std::to_string(p.done), std::to_string(p.total)});
    case RunProgress::Phase::Delivery:
      if (p.name.empty())
        return text::Formatta(Messaggio(messages, kProgressSent),
                              {std::to_string(p.done), std::to_string(p.total)});
      // Here done counts the files already sent, so the file in flight is shown as done+1, capped
      // at total: done 2 of 5 reads "3 of 5".
      return text::Formatta(Messaggio(messages, kProgressSending),
                            {std::to_string(std::min(p.done + 1, p.total)), std::to_string(p.total), p.name});
    case RunProgress::Phase::ConversionTest:
      // The conversion test phase has no message of its own and falls through to the bare count.
      break;
  }
  return std::to_string(p.done);
}

ProgressBarState ProgressBarOf(const RunProgress& p, Messages& messages) {
  constexpr std::uint64_t kSteps = 1000;
  // A total of 0 counts as 1 to avoid dividing by zero. done is capped at total, keeping the fill
  // within 0 to 1000: 300 of 1200 gives 250.
  const std::uint64_t total = p.total ? p.total : 1;
  return {static_cast<int>(std::min(p.done, total) * kSteps / total), ProgressText(p, messages)};
}

ProgressBarState EndOfRunBar(const std::optional<RunProgress>& end, Messages& messages) {
  // No end report means an empty bar with the "nothing done" text.
  if (!end) return {0, Messaggio(messages, operazioni::kProgressNothingDone)};
  return ProgressBarOf(*end, messages);
}

}  // namespace tessar
