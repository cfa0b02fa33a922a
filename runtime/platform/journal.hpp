// The journal of an in-place rewrite: the old bytes of a file with several
// hard links, saved beside it before they are overwritten, so that a process
// killed in the middle of the rewrite can be undone by the next run.
//
// A journal is a file named ".mg-journal-" and the file's inode in
// hexadecimal, in the file's own folder. It appears under that name only when
// it is complete (it is written unnamed, or under a temporary name, first) and
// it records what it restores: the file's name in that folder, its device,
// inode and size, and a checksum of the old bytes that follow the record.
//
// A journal is live while the rewrite it belongs to runs: the rewrite holds
// a lock on it (Env::lockFile) from before it has its name until after
// it has lost it. Recovery only tries that lock and leaves a live journal
// alone, so it never undoes a rewrite in progress, this process's own or
// another's; a journal whose lock it takes is one whose rewrite died. One
// recovery at a time runs in a process.
//
// A journal is trusted only as far as it proves itself. It is restored only
// when it is a regular file that belongs to the process's user (or to root),
// its record is whole, its bytes match the checksum, and the name it records
// is, right now, a regular file of the recorded device and inode (opened
// without following links). Anything else is reported and left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/platform/env.hpp"

namespace mg::platform {

// True for a name the journal uses (a listing's walker looks for these).
bool isJournalName(const std::string& name);

// The journal's name for the file.
std::string journalNameFor(const FileInfo& file);

// Saves the content of the file open as `fileFd` (whose status is `file` and
// whose name in `dirFd` is `name`) in a new journal in `dirFd`, using
// `buffer` for the copy. On success the journal is named, still open and
// locked: `*journalFd` reads it, `journalName` is its name (the caller removes
// the name before it closes the descriptor, which drops the lock). False with errno set
// otherwise (EEXIST: a journal of that name is already there); nothing is left.
bool writeJournal(int dirFd, const std::string& name, int fileFd, const FileInfo& file, char* buffer,
                  std::size_t bufferSize, int* journalFd, std::string& journalName);

// Copies the old bytes saved in the open journal back over the file open for
// writing as `fileFd` and cuts it to its old size. False with errno set.
bool restoreFromJournal(int journalFd, int fileFd, char* buffer, std::size_t bufferSize);

enum class JournalOutcome {
  restored,  // the file holds its old bytes again; the journal is gone
  live,      // a rewrite or a recovery in progress holds it (or it went meanwhile): left alone
  foreign,   // not a regular file of this user or of root: left alone
  broken,    // its record or its bytes do not prove themselves: left alone
  mismatch,  // the name it records is not that file any more: left alone
  failed,    // restoring failed (reason given); the journal is kept
};

// Looks at the journal `journalName` in `dirFd` and restores its file by the
// rules above. `fileName` receives the name the journal records (when it
// could be read), `reason` a few words on anything but `restored`.
JournalOutcome recoverJournal(int dirFd, const std::string& journalName, std::string& fileName, std::string& reason);

}  // namespace mg::platform
