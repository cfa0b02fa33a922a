// Names and cleanup of the temporary files of the write path.
#pragma once

#include <string>

namespace mg::platform {

// ".mg-" and twelve characters from 64 letters, unpredictable from outside
// (the generator is seeded from the kernel's random source) and cheap: a name
// costs no system call. Creating it exclusively still refuses any existing
// entry. The length never depends on the file the name stands beside.
std::string temporaryName();

// Called by installReplaceCleanup(): from then on temporary files are
// registered. Until then nothing is (no handler would read the registry), so
// the write path costs no system call for it.
void enableTemporaryCleanup();
bool temporaryCleanupEnabled();

// Keeps the name `name` in the folder `dirFd` for the cleanup handler of
// installReplaceCleanup(); gives a slot for unregisterTemporary(), or -1 when
// cleanup is not enabled or every slot is taken (the file is then simply not
// cleaned up at a signal). Signals are held while a slot changes.
int registerTemporary(int dirFd, const std::string& name);
void unregisterTemporary(int slot);

// Removes every registered file; async-signal-safe.
void removeRegisteredTemporaries();

}  // namespace mg::platform
