// The marker mode's walk over the target files.
#pragma once

#include <string>

#include "tool/page_edit.hpp"

namespace mgraft {

// Replaces the block of every target file in the working directory (and, with
// `recursive`, in every directory below it, depth first: a directory's files
// before its subdirectories, subdirectories in listing order) by
// `run.block`, printing a header per directory and a line per target, and
// counting written targets in `updatedCount`.
//
// The walk never follows a symbolic link to a directory, enters no directory
// twice (by device and inode), reports a subdirectory it cannot enter and goes
// on, and always comes back to the directory it started in. A directory that
// cannot be found again after one of its subdirectories (moved, renamed or
// removed meanwhile) is reported and its remaining subdirectories are left;
// the walk goes on from the nearest directory it still holds or finds again
// by identity, and never enters one it has not verified.
void updateDirectory(const PageRun& run);

}  // namespace mgraft
