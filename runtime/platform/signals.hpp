// Small primitives over the three signals that end a program by default and
// that a user sends to stop one: interrupt, hang-up and termination (the
// "termination signals" below). The policies built on them live elsewhere:
// temporary_files.hpp removes temporary files at them, stop_signals.hpp turns
// them into a request to stop at the next boundary.
#pragma once

namespace mg::platform {

extern "C" {
// A signal handler; it is given the signal's number.
using SignalHandler = void (*)(int);
}

// Holds the termination signals back in the calling thread for the lifetime
// of the object: one that arrives meanwhile is delivered when the object goes.
// A signal the thread held already stays held then, so holds nest.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  unsigned released_ = 0;  // one bit per termination signal this object holds
};

// Holds every signal back in the calling thread for the lifetime of the
// object, and then restores the thread's previous hold. A thread started
// meanwhile inherits the hold for good: a pool's workers so take no signal,
// and the thread that made them sees every one.
class AllSignalsHeld {
 public:
  AllSignalsHeld();
  ~AllSignalsHeld();
  AllSignalsHeld(const AllSignalsHeld&) = delete;
  AllSignalsHeld& operator=(const AllSignalsHeld&) = delete;

 private:
  alignas(8) unsigned char previous_[128];  // the thread's hold before, as the system keeps it
  bool saved_ = false;
};

// How a system call that a handled signal interrupts goes on.
enum class InterruptedCalls { fail, restart };

// From now on `handler` runs at each termination signal, for the whole
// process. With InterruptedCalls::fail a system call the signal interrupts
// fails with EINTR (for a handler that ends the process); with restart it goes
// on as if nothing happened (for a handler that only records the signal).
void handleTerminationSignals(SignalHandler handler, InterruptedCalls calls);

// From now on a broken output pipe (SIGPIPE) and the file-size limit (SIGXFSZ)
// no longer end the process: the write that met them fails with EPIPE or EFBIG.
void ignoreWriteSignals();

// Gives `sig` its default action back and raises it, which ends the process
// for a termination signal once the handler that calls it returns.
// Async-signal-safe.
void raiseWithDefaultAction(int sig);

// Ends the process by the termination signal `sig`, from outside a handler:
// its default action back, no longer held in this thread, raised. Should the
// process ignore it all the same, it exits with the status a shell gives a
// death by that signal (128 + sig).
[[noreturn]] void endBySignal(int sig);

// Removes the name `name` of the directory `dirFd` from inside a signal
// handler: async-signal-safe, straight to the system (no Env), a failure
// ignored.
void removeEntryFromHandler(int dirFd, const char* name);

}  // namespace mg::platform
