// The run's progress line, one text for the console and the window.
#include "core/forms/progress_text.h"

#include <gtest/gtest.h>

namespace tessar::testing {
namespace {

TEST(ProgressTextTest, BytesAndFiles) {
  DefaultMessages m;
  using Phase = RunProgress::Phase;
  const struct {
    RunProgress progress;
    const char* text;
  } cases[] = {
      {{Phase::Segmentation, 512, 2048, "t.txt"}, "segmentazione: 512 di 2048 byte"},
      {{Phase::Delivery, 0, 3, "20240101080000000!00001!TESSAR"},
       "invio file 1 di 3: 20240101080000000!00001!TESSAR"},
      {{Phase::Delivery, 2, 3, "c"}, "invio file 3 di 3: c"},
      // The last report names no file: the delivery is over.
      {{Phase::Delivery, 3, 3, ""}, "file inviati: 3 di 3"},
      {{Phase::Delivery, 1, 3, ""}, "file inviati: 1 di 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.progress, m), c.text) << c.text;
}

}  // namespace
}  // namespace tessar::testing
