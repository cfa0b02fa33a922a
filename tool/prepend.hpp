// The prepend mode.
#pragma once

#include "runtime/platform/file_replacer.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// Writes `sourceBlock` (the whole source file) in front of the content of every
// target file of the working directory, chosen as the marker mode chooses them
// and taken in listing order, printing "<name> modified" for each one written.
// Subdirectories play no part. Rules of the safe write apply as in the marker
// mode: a target is replaced whole or not at all.
// REQUIRES: `sourceBlock` holds the lines of the source file.
void prependSource();

// One page of the prepend mode, opened in `out` already (openTarget()):
// `sourceBlock` written in front of its content and reported as
// prependSource() does it. True when it counts. Any thread.
bool prependToOpened(const mg::Text& name, mg::platform::FileReplacer& out);

}  // namespace mgraft
