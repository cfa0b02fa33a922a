// Directory functions: listings read entry by entry or into an Array, the
// working directory, directory maintenance, renaming and deleting, and two
// existence tests.
//
// Contract:
// - A listing is a snapshot taken by `openDir`: every entry name, "." and ".."
//   and hidden names included; "." and ".." first, then the other names
//   sorted by their bytes. Names are bare (no directory part) and never empty.
// - A listing belongs to its opener, who closes it with `closeDir`. A null
//   listing stands for a directory that cannot be listed; `readDir` on it
//   gives the empty text, so a walk over it simply ends.
// - Paths are passed to the system unchanged: nothing here expands,
//   normalises or interprets them.
// - Failures are told by the result only (false, the empty text, an empty
//   Array), except `closeDir`, which prints "Unable to close directory".
// - Nothing here throws, except that memory exhaustion propagates as
//   std::bad_alloc.
// REQUIRES (all functions): every character-string argument is NUL-terminated
// and not null.
#pragma once

#include "../values/text.hpp"

namespace mg {

class Array;

// An open listing: a handle that only the functions below make, read and
// release. Its contents are the library's own business.
class DirectoryListing;

// A new listing of the directory; null when the path is empty, missing, not a
// directory, or cannot be read.
DirectoryListing* openDir(const char* path);

// The next entry name; the empty text once the listing is exhausted, or for a
// null listing.
Text readDir(DirectoryListing* listing);

// Starts the listing again at its first entry; nothing for a null listing.
void rewindDir(DirectoryListing* listing);

// Releases the listing. For a null listing, prints "Unable to close
// directory" and a line end to standard output.
void closeDir(DirectoryListing* listing);

// One text value per entry name in listing order, under the automatic keys
// 0, 1, ... ("." and ".." included); an empty Array when the path cannot be
// listed.
Array directoryNames(const char* path);

// The whole path of the working directory however long; the empty text when
// the system cannot tell it (for instance after the directory was removed).
Text currentDir();

// True when the working directory is now the path.
bool changeDir(const char* path);
// True when the directory was created.
bool makeDir(const char* path);
// True when the (empty) directory was removed.
bool removeDir(const char* path);
// True when the file or directory now has the new path. As the system does
// it, a file already at the new path is replaced.
bool renamePath(const char* from, const char* to);
// True when the file was deleted (directories are not).
bool removeFile(const char* path);

// True when the path can be listed as a directory or opened for reading.
bool pathExists(const char* path);
// True when the path can be listed as a directory.
bool dirExists(const char* path);

}  // namespace mg
