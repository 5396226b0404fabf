#include "core/util/termination.h"

#include <atomic>

namespace tessar {
namespace {
// Lock-free so that a signal handler may set it.
std::atomic<bool> g_terminate{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace
bool TerminazioneRichiesta() {
  return g_terminate.load();
}
void RichiediTerminazione() {
  g_terminate.store(true);
}
void AnnullaRichiestaTerminazione() {
  g_terminate.store(false);
}
}  // namespace tessar
