// The prepend mode.
#pragma once

#include "tool/page_edit.hpp"

namespace mgraft {

// Writes `run.block` (the whole source file) in front of the content of every
// target file of the working directory, chosen as the marker mode chooses
// them and taken in listing order, printing "<name> modified" for each one
// written. Subdirectories play no part. Rules of the safe write apply as in
// the marker mode: a target is replaced whole or not at all. Each file gets
// the source once, however many names lead to it (see SameFiles).
void prependSource(const PageRun& run);

}  // namespace mgraft
