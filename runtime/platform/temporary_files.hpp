// Names and cleanup of the temporary files of the write path: the policy,
// over the primitives of os.hpp (the random seed) and signals.hpp.
#pragma once

#include <optional>
#include <string>

#include "runtime/platform/signals.hpp"

namespace mg::platform {

// ".mg-" and twelve characters from 64 letters, unpredictable from outside
// (the generator is seeded from the kernel's random source) and cheap: a name
// costs no system call. Creating it exclusively still refuses any existing
// entry. The length never depends on the file the name stands beside.
std::string temporaryName();

// Arranges that an interrupt, hang-up or termination signal removes every
// registered temporary file before the process dies by that signal. From then
// on temporary files are registered; until then nothing is (no handler would
// read the registry), so the write path costs no system call for it.
// Call once, early in a program.
void installTemporaryCleanup();
bool temporaryCleanupEnabled();

// Holds the termination signals back while a temporary file gets its name
// and is registered (or while old bytes are overwritten in place), so the
// cleanup handler finds every name it must remove. Holds nothing in a program
// that did not install the cleanup: only such a program dies at those
// signals, and for any other there is nothing to hold back.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    if (temporaryCleanupEnabled()) held_.emplace();
  }

 private:
  std::optional<TerminationSignalsHeld> held_;
};

// Keeps the name `name` in the folder `dirFd` for the cleanup handler; gives a
// slot for unregisterTemporary(), or -1 when cleanup is not enabled or every
// slot is taken (the file is then simply not cleaned up at a signal). Signals
// are held while a slot changes.
int registerTemporary(int dirFd, const std::string& name);
void unregisterTemporary(int slot);

}  // namespace mg::platform
