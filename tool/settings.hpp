// The optional settings file: markers and the target extension list.
#pragma once

#include "runtime/values/text.hpp"

namespace mgraft {

// Reads the settings file `name` (its extension forced to "ini") from the
// working directory, if there is one, and applies its "start", "end",
// "extensions" and "extension" lines to the globals; lines apply in file
// order, so a key given twice keeps its last value. A file that yields no
// lines prints "<path> file not loaded" and changes nothing.
void loadSettings(const mg::Text& name);

}  // namespace mgraft
