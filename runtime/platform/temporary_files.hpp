// Names and cleanup of the temporary files of the write path: the policy,
// over the primitives of os.hpp (the random seed) and signals.hpp.
#pragma once

#include <optional>
#include <string>

#include "runtime/platform/env.hpp"
#include "runtime/platform/signals.hpp"

namespace mg::platform {

// ".mg-" and twelve characters from 64 letters, unpredictable from outside
// (the generator is seeded from the kernel's random source) and cheap: a name
// costs no system call. Creating it exclusively still refuses any existing
// entry. The length never depends on the file the name stands beside.
std::string temporaryName();
// True for a name temporaryName() may have given.
bool isTemporaryName(const std::string& name);

// ---- Leftovers of a killed run ----
//
// A named temporary file lives between its name and the rename over the
// page; a process killed then (SIGKILL, a power cut's reboot, TerminateProcess)
// leaves it behind, a full copy of the page with the page's owner and mode.
// Such a file proves itself the program's own, as a journal does, and the
// next run that lists its folder removes it:
//  - its name is one temporaryName() gives, it is a regular file with one
//    link, and for a run that is not root's it belongs to the runner;
//  - it bears the program's mark (Env::setMark) naming its device and
//    inode. Root's mark is one only a privileged process can set, so no user
//    can make a file of theirs pass for one; another user's mark is on their
//    own files only;
//  - it is not live: the replacement that made it holds a lock on it
//    (Env::lockFile) from before it is marked until after the rename, so
//    a run in progress, this one or another, keeps its own.
// Where files cannot be marked (Windows, file systems without extended
// attributes) nothing is ever removed as a leftover.

// The mark of the temporary file whose status is `file`.
std::string temporaryMark(const FileInfo& file);

enum class LeftoverOutcome {
  removed,  // it was a leftover and is gone
  kept,     // not one provably ours, or one in use: left alone
  failed,   // it was ours and could not be removed
};

// Looks at the entry `name` of the folder `dirFd` by the rules above.
LeftoverOutcome removeLeftover(int dirFd, const std::string& name);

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
