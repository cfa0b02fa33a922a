// The optional settings file: markers and the target extension list.
#pragma once

#include "runtime/values/text.hpp"

namespace mgraft {

// Reads the settings file `name` (its extension forced to "ini") from the
// working directory, if there is one, and applies its "start", "end",
// "extensions" and "extension" lines to the globals; lines apply in file
// order, so a key given twice keeps its last value; other keys are ignored. A
// leading UTF-8 byte-order mark is skipped. A file that yields no lines (empty,
// a directory, unreadable) prints "<path> file not loaded", and one that is not
// a regular file (a FIFO, a device) prints "<path> is not a regular file,
// ignored"; either way nothing changes. A symbolic link is followed.
void loadSettings(const mg::Text& name);

}  // namespace mgraft
