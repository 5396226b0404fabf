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
  // Stopped also whenever either of these is: a run's own stop that follows
  // the one its caller holds. Both outlive this token.
  StopToken(const StopToken& first, const StopToken& second) : first_(&first), second_(&second) {}
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;

  void RequestStop() { stop_.store(true); }
  bool StopRequested() const {
    return stop_.load() || TerminationRequested() || (first_ && first_->StopRequested()) ||
           (second_ && second_->StopRequested());
  }
  // Asked of this token itself, not through the termination flag or a
  // token it follows.
  bool RequestedHere() const { return stop_.load(); }
  // For the next run of the same window.
  void Reset() { stop_.store(false); }

 private:
  std::atomic<bool> stop_{false};
  const StopToken* first_ = nullptr;
  const StopToken* second_ = nullptr;
};

// Raised where a stop was seen in the middle of a step (a segmentation cut
// short, a portal call abandoned) once that step has put things back as they
// were; the run takes it quietly, as a stop between queue files.
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "run stopped"; }
};

}  // namespace tessar
