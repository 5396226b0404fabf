#pragma once
#include <atomic>
#include <exception>

#include "core/util/termination.h"

namespace tessar {

// Asks a run to stop, from any thread. Long work checks it between steps (a
// queue file, a block of the transactions file) and a portal call watches it
// while it waits, so that a run can be abandoned at once when the program is
// ending or the operator asks. The process-wide termination flag (signals)
// stops every run too.
class StopToken {
 public:
  StopToken() = default;
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;

  void RequestStop() { stop_.store(true); }
  bool StopRequested() const { return stop_.load() || TerminationRequested(); }
  // For the next run of the same window.
  void Reset() { stop_.store(false); }

 private:
  std::atomic<bool> stop_{false};
};

// Raised where a stop was seen in the middle of a step (a segmentation cut
// short, a portal call abandoned) once that step has put things back as they
// were; the run takes it quietly, as a stop between queue files.
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "run stopped"; }
};

}  // namespace tessar
