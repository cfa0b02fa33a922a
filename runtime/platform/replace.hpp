// FileReplacer: replaces the whole content of an existing file so that the
// file is, at every moment, either its old self or its new self.
//
// The new bytes go to a temporary file in the target's own directory: an
// unnamed one where the file system allows, given an unpredictable name
// (created exclusively) only at the commit, else one created exclusively
// under such a name at once. Every write and the close are checked, and only
// then is the temporary file renamed over the target. A failure at any step removes the temporary file and leaves the
// target exactly as it was, with the system's reason in `reason()`.
//
// What the replaced file keeps:
// - its permission bits and, when the process runs as root, its owner and
//   group;
// - a symbolic link stays a link: the file it leads to is replaced;
// - a file with several hard links stays one file: the new content is first
//   written to the temporary file (which proves there is room for it), then
//   copied over the old bytes in place and the file cut to its new length;
//   if that copy fails, the old bytes are put back.
// A file the user may not write is refused even when its directory is
// writable. Nothing is flushed to the disk per file: a killed process leaves
// each file old or new, never half-written. A temporary file that cannot be
// removed after a failure is named in the reason.
//
// Use: begin(path) (or examine(path) then begin()), any number of write(...),
// then commit(). An object that is destroyed (or abandon()ed) before commit()
// removes its temporary file.
#pragma once

#include <cstddef>
#include <string>

namespace mg::platform {

class FileReplacer {
 public:
  FileReplacer() = default;
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Looks at the existing file at `path` (relative paths use the current
  // working directory; a link is followed to its file) and keeps what it
  // found: size, permission bits, owner, links. False, with a reason, when
  // the file is missing or is not a regular file ("not a regular file": a
  // device or a pipe is never replaced). Nothing is created.
  // REQUIRES: path is not null; no replacement is in progress on this object.
  bool examine(const char* path);

  // Starts the replacement of the file examine() looked at: false, with a
  // reason, when this user may not write it or when no temporary file can be
  // created beside it.
  // REQUIRES: examine() gave true and nothing was begun since.
  bool begin();

  // examine(path), then begin().
  bool begin(const char* path) { return examine(path) && begin(); }

  // Appends bytes to the new content. False, with a reason, when a write
  // failed; the replacement is then abandoned and later calls do nothing.
  // REQUIRES: begin() gave true.
  bool write(const char* data, std::size_t size);

  // Puts the new content in place. False, with a reason, when any step
  // failed; the target is then as it was before begin().
  // REQUIRES: begin() gave true.
  bool commit();

  // Drops a replacement in progress, removing its temporary file. Safe to
  // call at any time. Gives the name of a temporary file that could not be
  // removed (its directory was locked meanwhile, say), else the empty text.
  std::string abandon();

  // The system's message for the last failure ("No space left on device").
  const std::string& reason() const { return reason_; }

  // Size in bytes of the target as it was when examine() looked at it.
  long long originalSize() const { return originalSize_; }

 private:
  bool fail(int error);
  bool flushBuffer();
  bool copyInPlace();
  std::string temporaryStem() const;
  // Gives the unnamed temporary file a name beside the target.
  bool nameTemporary();

  std::string target_;     // the file that is replaced (links resolved)
  std::string tempPath_;   // empty while the temporary file has no name
  int tempFd_ = -1;
  bool examined_ = false;
  bool active_ = false;
  bool failed_ = false;
  long long originalSize_ = 0;
  unsigned originalMode_ = 0;
  unsigned createdMode_ = 0;  // permission bits the temporary file got
  unsigned originalOwner_ = 0;
  unsigned originalGroup_ = 0;
  unsigned long long originalLinks_ = 1;
  char* buffer_ = nullptr;  // shared, see replace.cpp
  std::size_t buffered_ = 0;
  std::string reason_;
};

// Arranges that an interrupt, hang-up or termination signal removes the
// temporary file of a replacement in progress before the process dies, so a
// stopped run leaves no stray files. Call once, early in a program.
void installReplaceCleanup();

}  // namespace mg::platform
