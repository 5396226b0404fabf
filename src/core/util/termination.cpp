#include "core/util/termination.h"

#include <atomic>

namespace tessar {
namespace {
// Lock-free so that a signal handler may set it.
std::atomic<bool> g_terminate{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace
bool TerminationRequested() {
  return g_terminate.load();
}
void RequestTermination() {
  g_terminate.store(true);
}
void ClearTerminationRequest() {
  g_terminate.store(false);
}
}  // namespace tessar
