// FileReplacer: replaces the whole content of an existing file so that the
// file is, at every moment, either its old self or its new self, and so that
// no name changed by someone else during the run can redirect the write.
//
// Opening. The file is opened once, by its name in a directory the caller
// holds open (`openAt`) or by a path (`examine`, which opens the path's folder
// first), without following a final symbolic link and without waiting (a FIFO
// or a device is refused as "not a regular file"). Every later step works from
// that descriptor and from the descriptor of its folder, never from a path
// looked up again: the new content is made in that folder and renamed over the
// name there, so a folder or link swapped after the open cannot send the write
// anywhere else.
//
// Symbolic links. A file that is a symbolic link is replaced through the link
// (the link stays a link) only when the link and the file it leads to have the
// same owner (every link of a chain included); otherwise "link to a file of
// another owner". The link's target is opened by the same rules: its folder as
// a descriptor, its last name without following links. Its owner and type are
// read on a handle that opens nothing (O_PATH) before it is opened for
// reading: a FIFO or a device a link names is never opened, and of another
// owner it is "link to a file of another owner" whatever it is.
//
// The write. The new bytes go to a temporary file in the file's own folder:
// an unnamed one where the file system allows, named only at the commit, else
// one created exclusively under an unpredictable name at once (".mg-" and 32
// characters that carry the run where the run can be proven live or over,
// else twelve; whatever the length of the file's name). Every write and the
// close are checked; then the temporary file is renamed over the file.
// A failure at any step removes the temporary file and leaves the file as it
// was, with the reason in `status()`. A process killed while the temporary
// file has a name leaves it behind, and the next run that lists the folder
// removes it once it proves itself a leftover (removeLeftover() in
// temporary_files.hpp): where the run can be proven live or over, by its
// name, which carries the run; elsewhere, where files take the program's
// mark, by the mark it gets before it has a name (a named one: while it is
// locked) and the lock held while it has one; on Windows it is made to go
// with the process (kRemovedAtClose) until the commit, whose last steps
// alone can leave it.
//
// What the replaced file keeps: its permission bits (set-id bits included);
// its group whenever the process may give it (any member of the group may);
// its owner when the process runs as root. Only what the temporary file was
// not made with is changed.
//
// Hard links. A file with several links stays one file: the new content is
// written to the temporary file first (which proves there is room for it),
// then copied over the old bytes in place. Before the first old byte is
// overwritten, the old bytes are saved in a journal beside the file (see
// journal.hpp), locked while the rewrite runs and removed once the new
// content is complete (the lock goes after the name), so a kill
// at any instant can be undone: opening a file with several links restores it
// from its journal first, wherever it is reached from. At most the new content is
// held outside the file; nothing is held in memory but one buffer.
//
// Not promised: nothing is flushed to the disk (no fsync), so a power loss may
// lose what the system had not yet written. A file the user may not write is
// refused even when its folder is writable.
//
// Errors: every step that can fail gives false and keeps a Status (see
// status.hpp). Its message is the system's alone ("No space left on device")
// or a refusal of this class ("not a regular file"), never the file's name:
// the caller names the file when it reports the reason.
//
// This class is policy only: it reaches the system through the Env (so the
// fault-injection tests can fail any step), os.hpp and the temporary files'
// registry, and its header needs no system header.
//
// Each object has its own write buffer; any number may be in progress at once.
// Use: openAt(dir, name) or examine(path); read the old content from fd();
// begin(); any number of write(...); commit(). An object that is destroyed (or
// abandon()ed) before commit() removes its temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/platform/env.hpp"
#include "runtime/platform/status.hpp"

namespace mg::platform {

class FileReplacer {
 public:
  // Why openAt() or examine() gave false.
  enum class Problem {
    none,
    missing,     // no such name (or a link to nothing)
    directory,   // the name is a directory (or a link to one)
    notRegular,  // a FIFO, a device, a socket
    otherOwner,  // a symbolic link to a file of another owner, or any link where files have no owner
    system,      // any other failure; see status()
  };

  FileReplacer() = default;
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Opens the file `name` of the directory `dirFd` (kWorkingDirectory for the
  // working directory) for reading, by the rules above. The caller keeps
  // `dirFd` open until commit() or abandon(). False, with problem() and a
  // reason, when the file may not be replaced.
  // REQUIRES: name is a bare name (no "/").
  // Unless `restore` is false, restoreInterrupted() follows at once.
  bool openAt(int dirFd, const char* name, bool restore = true);
  // For a file with several links: when the journal of an interrupted rewrite
  // stands beside it, puts the old content back from it first (the file is
  // then read as that). False, with a reason, when such a journal does not
  // prove itself, or that a rewrite in progress holds (another process's:
  // "its journal ... is in use by another run"): the file is then not
  // touched. A program that rewrites one file from several threads calls it
  // only while no other thread rewrites that file.
  // REQUIRES: openAt() gave true.
  bool restoreInterrupted();
  // The same for a path: its folder part (the links in it followed, as the
  // caller typed it) is opened first, then its last name by the rules above.
  bool examine(const char* path);

  // The open file, positioned at its start, for reading the old content.
  // REQUIRES: openAt() or examine() gave true.
  int fd() const { return fd_; }
  // Size in bytes, links, owner and mode of the file when it was opened.
  const FileInfo& original() const { return original_; }
  long long originalSize() const { return original_.size; }
  Problem problem() const { return problem_; }
  // True when opening found the journal of an interrupted rewrite beside the
  // file and put its old content back first (the file is then read as that).
  bool restoredFromJournal() const { return restored_; }

  // Starts the replacement: false, with a reason, when this user may not
  // write the file or when no temporary file can be made beside it.
  // REQUIRES: openAt() or examine() gave true and nothing was begun since.
  bool begin();
  bool begin(const char* path) { return examine(path) && begin(); }

  // Appends bytes to the new content. False, with a reason, when a write
  // failed; the replacement is then abandoned and later calls do nothing.
  // REQUIRES: begin() gave true.
  bool write(const char* data, std::size_t size);

  // Puts the new content in place. False, with a reason, when any step
  // failed; the file is then as it was before begin().
  // REQUIRES: begin() gave true.
  bool commit();

  // Drops a replacement in progress, removing its temporary file, and closes
  // the file. Safe to call at any time. Gives the name of a temporary file
  // that could not be removed (its folder was locked meanwhile, say), else the
  // empty text.
  std::string abandon();

  // The last failure; success while nothing failed since the last open.
  const Status& status() const { return status_; }
  // Its message ("No space left on device", "not a regular file").
  const std::string& reason() const { return status_.message(); }

 private:
  bool fail(int error);
  bool refuse(Problem problem, Status status);
  bool openInFolder(int dirFd, const char* name, int hops, bool viaLink, std::uint32_t linkOwner);
  bool followLink(int dirFd, const char* name, int hops, bool viaLink, std::uint32_t linkOwner);
  bool openLinkTarget(int dirFd, const char* name, int hops, std::uint32_t linkOwner);
  void adopt(int dirFd, const char* name, int fd, const FileInfo& info);
  bool flushBuffer();
  bool keepOwnerAndMode(int fd);
  bool nameTemporary();
  void markTemporary(bool named);
  bool copyInPlace();
  void closeFolder();

  int dirFd_ = -1;  // folder of the file; ours to close when ownsDir_
  bool ownsDir_ = false;
  std::string name_;  // the file's name in that folder
  int fd_ = -1;       // the file, opened for reading
  FileInfo original_;
  Problem problem_ = Problem::none;
  int tempFd_ = -1;
  std::string tempName_;         // empty while the temporary file has no name
  int tempSlot_ = -1;            // its place in the cleanup registry
  int holdFd_ = -1;              // the marked temporary file again, its lock held until its name is gone
  bool removedAtClose_ = false;  // the temporary file goes at its close (until the commit)
  bool opened_ = false;
  bool active_ = false;
  bool root_ = false;       // the process runs as root (runIdentity(), asked once)
  bool tempKnown_ = false;  // temp_ holds the temporary file's status
  FileInfo temp_;
  bool restored_ = false;
  unsigned createdMode_ = 0;
  char* buffer_ = nullptr;
  std::size_t buffered_ = 0;
  Status status_;
};

// Arranges that an interrupt, hang-up or termination signal removes the
// named temporary files of replacements in progress before the process dies,
// so a stopped program leaves no stray files (installTemporaryCleanup() in
// temporary_files.hpp). For programs that end at such a signal; the update
// tool instead stops at the next page boundary (see stop_signals.hpp). Call
// once, early in a program.
void installReplaceCleanup();

}  // namespace mg::platform
