// The Windows side of the signal primitives declared in signals.hpp.
//
// Nobody sends a Windows process a termination signal: its console sends it
// control events instead, and the system runs the handler of each on a new
// thread of its own in the process. They stand for the three termination
// signals: Ctrl+C and Ctrl+Break for an interrupt, the console window closed
// for a hang-up, log-off and shutdown for a termination. The SignalHandler is
// called on that thread with the POSIX number of the signal.
//
// As no thread of the program is ever interrupted, holding a signal back
// cannot mean masking it in a thread: a hold here keeps the handler from
// running anywhere while any thread holds, and a new hold from starting while
// a handler runs. A handler that removes temporary files so never runs
// between a file's creation and its registration, nor while a page is being
// overwritten in place, on whatever thread that happens.
#include "runtime/platform/signals.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <string>

#include "runtime/platform/windows/win32.hpp"

namespace mg::platform {

namespace {

// The hang-up signal's number on POSIX systems; no header here defines it.
constexpr int kHangUp = 1;

// How long the handler of a closed console waits for the run to stop and end
// the process itself; the system ends it anyway a few seconds after the
// window closed.
constexpr DWORD kCloseGraceMilliseconds = 10000;

std::atomic<SignalHandler> installedHandler{nullptr};
std::atomic<bool> consoleHandlerAdded{false};

// The holds: how many threads hold now, whether a handler is running (or
// waiting for the holds to end), and how deep the calling thread's holds nest.
// Both flags are sequentially consistent, so a thread that starts a hold and
// a handler that starts to run never both go on.
std::atomic<int> holdingThreads{0};
std::atomic<bool> delivering{false};
thread_local int holdDepth = 0;

void beginHold() {
  if (holdDepth++ > 0) return;
  for (;;) {
    holdingThreads.fetch_add(1);
    if (!delivering.load()) return;
    holdingThreads.fetch_sub(1);
    while (delivering.load()) ::Sleep(1);
  }
}

void endHold() {
  if (--holdDepth == 0) holdingThreads.fetch_sub(1);
}

int signalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return SIGINT;
    case CTRL_CLOSE_EVENT:
      return kHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return 0;
  }
}

// Runs on the thread the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  const int sig = signalOf(event);
  const SignalHandler handler = installedHandler.load();
  if (sig == 0 || handler == nullptr) return FALSE;  // the system's own handling
  // One handler at a time, once no thread holds.
  while (delivering.exchange(true)) ::Sleep(1);
  while (holdingThreads.load() != 0) ::Sleep(1);
  handler(sig);
  delivering.store(false);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The system ends the process as soon as this returns. A handler that
    // only records a stop request gets the run its time to stop at the next
    // boundary and end the process itself (which ends this thread too).
    ::Sleep(kCloseGraceMilliseconds);
    raiseWithDefaultAction(sig);
  }
  return TRUE;
}

}  // namespace

TerminationSignalsHeld::TerminationSignalsHeld() {
  beginHold();
  released_ = 1;
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  if (released_ != 0) endHold();
}

// Holding every signal steers the POSIX signals towards the thread that made
// the workers. Here every event comes on a thread of its own whatever any
// thread holds, so there is nothing to steer; the workers' holds of the
// termination signals (above) still count.
AllSignalsHeld::AllSignalsHeld() { (void)previous_; }

AllSignalsHeld::~AllSignalsHeld() { (void)saved_; }

void handleTerminationSignals(SignalHandler handler, InterruptedCalls calls) {
  // No call of the program's threads is ever interrupted by an event, so
  // both ways to go on are the same here.
  (void)calls;
  installedHandler.store(handler);
  if (!consoleHandlerAdded.exchange(true)) ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void ignoreWriteSignals() {
  // Nothing to do: a write to a closed pipe or past a full disk only fails
  // here (EPIPE, ENOSPC); no signal ends the process for it.
}

void raiseWithDefaultAction(int sig) {
  // A termination signal's default action ends the process at once, with no
  // clean-up of its own: here the process is terminated, with the exit status
  // a shell reports for a death by that signal. Nothing runs in the process
  // any more, so no thread stopped halfway can hold up the end.
  ::TerminateProcess(::GetCurrentProcess(), 128 + static_cast<UINT>(sig));
}

void endBySignal(int sig) {
  // Outside a handler, on a thread of the program: the process exits with
  // the status a shell reports for a death by the signal, its lines shown.
  win32::drainConsoleSink();
  ::ExitProcess(128 + static_cast<UINT>(sig));
}

void removeEntryFromHandler(int dirFd, const char* name) {
  // Runs on the event's own thread, which may allocate; a failure is ignored.
  try {
    std::wstring path = win32::descriptorPath(dirFd);
    if (path.empty()) return;
    path += L'\\';
    path += win32::widen(name);
    ::DeleteFileW(path.c_str());
  } catch (...) {}
}

}  // namespace mg::platform
