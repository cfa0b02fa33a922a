#include "runtime/platform/stop_signals.hpp"

#include <csignal>
#include <cstdio>

#include "runtime/platform/signals.hpp"

namespace mg::platform {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void askToStop(int sig) {
  if (pendingSignal == 0) pendingSignal = sig;
}

}  // namespace

void installStopSignals() {
  // Interrupted calls go on: the stop is taken at the next boundary.
  handleTerminationSignals(askToStop, InterruptedCalls::restart);
  ignoreWriteSignals();
}

bool stopRequested() { return pendingSignal != 0; }

void stopBySignal() {
  const int sig = pendingSignal;
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  endBySignal(sig);
}

}  // namespace mg::platform
