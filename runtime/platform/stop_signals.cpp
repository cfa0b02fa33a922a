#include "runtime/platform/stop_signals.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>

#include "runtime/platform/signals.hpp"

namespace mg::platform {

namespace {

// Set by the handler, read by every worker between pages: an atomic, so that the
// workers see it without a data race; lock-free, so that a handler may set it.
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void askToStop(int sig) {
  int none = 0;
  pendingSignal.compare_exchange_strong(none, sig);
}

}  // namespace

void installStopSignals() {
  // Interrupted calls go on: the stop is taken at the next boundary.
  handleTerminationSignals(askToStop, InterruptedCalls::restart);
  ignoreWriteSignals();
}

bool stopRequested() { return pendingSignal != 0; }

void stopBySignal() {
  const int sig = pendingSignal.load();
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  endBySignal(sig);
}

}  // namespace mg::platform
