#include "runtime/platform/stop_signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace mg::platform {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void askToStop(int sig) {
  if (pendingSignal == 0) pendingSignal = sig;
}

}  // namespace

void installStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = askToStop;
  sigemptyset(&sa.sa_mask);
  // Interrupted calls go on: the stop is taken at the next boundary.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : {SIGPIPE, SIGXFSZ}) ::sigaction(sig, &ignore, nullptr);
}

bool stopRequested() { return pendingSignal != 0; }

void stopBySignal() {
  const int sig = pendingSignal;
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  // Not reached for these signals; a process that ignores them by inheritance
  // still ends with the status a shell gives a death by that signal.
  ::_exit(128 + sig);
}

}  // namespace mg::platform
