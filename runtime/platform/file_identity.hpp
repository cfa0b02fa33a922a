// FileIdentity: what a path names at one moment, as the file system tells it.
//
// Two paths name the same file exactly when their device and inode agree; a
// walk over a tree keeps the identities of the directories it has entered so
// that a directory reached twice (through a bind mount, say) is entered once.
// `size` is the byte count of the file at that moment, which lets a reader
// tell whether a read dropped bytes. `directory` and `link` give the kind of
// the entry itself when links are not followed.
#pragma once

#include <cstdint>

#include "runtime/platform/status.hpp"

namespace mg::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  bool directory = false;
  bool link = false;
};

// Fills `out` for the file that `path` names. With `followLinks` a symbolic
// link is followed and the identity is that of the file it leads to (`link`
// is then false); without, a link is described as itself. A failure leaves
// `out` alone ("cannot examine '<path>': No such file or directory").
// REQUIRES: path is not null.
Status readFileIdentity(const char* path, FileIdentity& out, bool followLinks = true);

// True when both identities name the same file (size and kind play no part).
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// Success when the directory at `path` can be listed and entered by this
// process; else why not ("cannot enter directory '<path>': Permission
// denied").
// REQUIRES: path is not null.
Status checkDirectoryAccess(const char* path);

}  // namespace mg::platform
