#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tessar {

// How far a run (or the conversion test) has come. Every sequence of reports
// of one phase rises, and ends with done == total when the phase completed.
//  - Segmentation: bytes of the transactions file read; total its size.
//  - Delivery: queue files finished; total the files listed; name the file
//    about to be sent (empty in the last report).
//  - ConversionTest: lines converted; total 0 (not known in advance); name
//    the file read.
struct RunProgress {
  enum class Phase { Segmentation, Delivery, ConversionTest };
  Phase phase = Phase::Segmentation;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string name;
};

// Called on the thread doing the work: a window hops to its own thread.
using ProgressFunction = std::function<void(const RunProgress&)>;

}  // namespace tessar
