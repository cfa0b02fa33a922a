// Names and cleanup of the temporary files of the write path: the policy,
// over the primitives of os.hpp (the random seed) and signals.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/platform/env.hpp"
#include "runtime/platform/signals.hpp"

namespace mg::platform {

// ---- This run, as the write path knows it ----
//
// Asked once per process, not per file: whether it runs as root (which
// decides the namespace of the program's mark, see Env::setMark, and whether
// owners are given back), and, where the system can tell whether a process
// still runs, what names the run for as long as it lives: hashes of the
// three words of Env::systemInstance() (the machine and host, this boot, the
// process ids seen), the process id and the process's start.
struct RunIdentity {
  bool root = false;
  bool proven = false;  // the fields below name the run
  std::uint32_t machine = 0;
  std::uint32_t boot = 0;
  std::uint32_t space = 0;  // 24 bits
  std::uint32_t pid = 0;    // 22 bits
  std::uint64_t start = 0;  // 40 bits
};
const RunIdentity& runIdentity();
// Makes the next runIdentity() ask again. A forked child does so by itself
// (it is another process); a program that changes its user calls it while no
// replacement is in progress.
void forgetRunIdentity();

// A fresh name for a temporary file: ".mg-" and characters from 64 letters,
// unpredictable from outside (the generator is seeded from the kernel's
// random source) and cheap: a name costs no system call. Creating it
// exclusively still refuses any existing entry. The length never depends on
// the file the name stands beside. Where the run is proven (runIdentity()),
// the name is 32 letters that carry the run's identity and 42 random bits
// (runTemporaryName()); elsewhere 12 random letters.
std::string temporaryName();
std::string runTemporaryName(const RunIdentity& run, std::uint64_t random);
// True for a name temporaryName() may have given, of either form.
bool isTemporaryName(const std::string& name);

// ---- Leftovers of a killed run ----
//
// A named temporary file lives between its name and the rename over the
// page; a process killed then (SIGKILL, a power cut's reboot, TerminateProcess)
// leaves it behind, a full copy of the page with the page's owner and mode.
// Such a file proves itself the program's own, as a journal does, and the
// next run that lists its folder removes it. Always: its name is one
// temporaryName() gives, it is a regular file with one link, and for a run
// that is not root's it belongs to the runner. Then, by the name's form:
//  - a name that carries a run: that run is over, which is known only on
//    the same machine and host, where a run of an earlier boot is over, and
//    in the same boot only among the same process ids, where it is over when
//    no process of that id runs or the one that does started at another
//    time. A run of another machine or container sharing the files is never
//    judged. The name is given at the file's exclusive creation, so there is
//    no instant at which the file exists without it. Such a name proves
//    nothing but the form to anyone else: whoever may make an entry under it
//    may remove that entry as well, and the removal does nothing more;
//  - a name of twelve letters: the file bears the program's mark
//    (Env::setMark) naming its device and inode (root's mark is one only a
//    privileged process can set, another user's is on their own files only),
//    and it is not live: the replacement that made it holds a lock on it
//    (Env::lockFile) from before it is marked until after the rename.
// Either way a run in progress, this one or another, keeps its own. Where
// runs cannot be proven and files cannot be marked (Windows, file systems
// without extended attributes) nothing is ever removed as a leftover.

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
