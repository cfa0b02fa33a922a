// The POSIX side of the signal primitives declared in signals.hpp.
#include "runtime/platform/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace mg::platform {

namespace {

// Blocks, handles, ignores and raises signals. The two holder classes change the calling thread's
// mask from construction to destruction, while the free functions set dispositions, which the
// whole process shares. The order of this array decides which bit of released_ belongs to which
// signal.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

TerminationSignalsHeld::TerminationSignalsHeld() {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for (int sig : kTerminationSignals) sigaddset(&held, sig);
  if (::pthread_sigmask(SIG_BLOCK, &held, &before) != 0) return;
  unsigned bit = 1;
  for (int sig : kTerminationSignals) {
    // A signal that was already blocked gets no bit, so the destructor leaves an outer hold in
    // place: with SIGTERM alone blocked before, bits 1 and 4 are set here.
    if (sigismember(&before, sig) != 1) released_ |= bit;
    bit <<= 1;
  }
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  if (released_ == 0) return;
  sigset_t release;
  sigemptyset(&release);
  unsigned bit = 1;
  for (int sig : kTerminationSignals) {
    if ((released_ & bit) != 0) sigaddset(&release, sig);
    bit <<= 1;
  }
  ::pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
}

AllSignalsHeld::AllSignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof previous_, "a signal set fits the object");
  sigset_t all;
  sigfillset(&all);
  // If this fails, the destructor must not install a mask that was never stored.
  saved_ = ::pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(previous_)) == 0;
}

AllSignalsHeld::~AllSignalsHeld() {
  if (saved_) ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr);
}

void handleTerminationSignals(SignalHandler handler, InterruptedCalls calls) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Without SA_RESTART, a blocking call the handler interrupts fails with EINTR.
  sa.sa_flags = calls == InterruptedCalls::restart ? SA_RESTART : 0;
  for (int sig : kTerminationSignals) ::sigaction(sig, &sa, nullptr);
}

void ignoreWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : {SIGPIPE, SIGXFSZ}) ::sigaction(sig, &ignore, nullptr);
}

void raiseWithDefaultAction(int sig) {
  (void)std::signal(sig, SIG_DFL);
  (void)std::raise(sig);
}

void endBySignal(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  // Inside its own handler the signal is normally blocked, and raise would only leave it pending.
  // Should the process survive the raise, it exits with 128 + sig, 143 for SIGTERM.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(sig);
  ::_exit(128 + sig);
}

void removeEntryFromHandler(int dirFd, const char* name) { ::unlinkat(dirFd, name, 0); }

}  // namespace mg::platform
