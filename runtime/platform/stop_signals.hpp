// Signals for a program that works through many files and must never stop in
// the middle of one: interrupt, termination and hang-up only ask it to stop at
// the next boundary it chooses; a broken output pipe and the file-size limit
// turn into errors of the call that met them (EPIPE, EFBIG) instead of ending
// the process.
#pragma once

namespace mg::platform {

// Installs the handlers: SIGINT, SIGTERM and SIGHUP set the stop request;
// SIGPIPE and SIGXFSZ are ignored. Call once, early, before any thread starts.
void installStopSignals();

// True once one of the three signals arrived.
bool stopRequested();

// Flushes standard output, then ends the process by the signal that asked
// for the stop (its default action), so the caller's shell sees that signal.
// REQUIRES: stopRequested().
[[noreturn]] void stopBySignal();

}  // namespace mg::platform
