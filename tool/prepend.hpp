// The prepend mode.
#pragma once

namespace mgraft {

// Writes `sourceBlock` (the whole source file) in front of the content of every
// target file of the working directory, chosen as the marker mode chooses them
// and taken in listing order, printing "<name> modified" for each one written.
// Subdirectories play no part. Rules of the safe write apply as in the marker
// mode: a target is replaced whole or not at all.
// REQUIRES: `sourceBlock` holds the lines of the source file.
void prependSource();

}  // namespace mgraft
