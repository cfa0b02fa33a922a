// The marker mode's walk over the target files.
#pragma once

#include <string>

#include "runtime/platform/file_replacer.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// Replaces the block of every target file in the working directory (and, with
// `recursive`, in every directory below it, depth first: a directory's files
// before its subdirectories, subdirectories in listing order) by
// `sourceBlock`, printing a header per directory and a line per target, and
// counting written targets in `updatedCount`.
//
// The walk never follows a symbolic link to a directory, enters no directory
// twice (by device and inode), reports a subdirectory it cannot enter and goes
// on, and always comes back to the directory it started in. A directory that
// cannot be found again after one of its subdirectories (moved, renamed or
// removed meanwhile) is reported and its remaining subdirectories are left;
// the walk goes on from the nearest directory it still holds or finds again
// by identity, and never enters one it has not verified.
// REQUIRES: loadSourceBlock() has filled `sourceBlock`.
void updateDirectory();

// One page of the marker mode, opened in `out` already (openTarget()): read,
// given the block, written or checked, and reported exactly as the walk does
// it; `relative` is its path from the start folder (for --diff). True when it
// counts. It touches nothing of the walk, so it may run on any thread.
bool updateOpenedPage(const mg::Text& name, const std::string& relative, mg::platform::FileReplacer& out);

}  // namespace mgraft
