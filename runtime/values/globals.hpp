// The process-wide values of the value and array units. They exist from start-up to the end
// of the process, are shared without locks (there is one thread), and are constant-
// initialised (the Dyn and Array ones), so they are usable from other start-up code.
#pragma once

#include <string>

#include "runtime/values/dyn.hpp"

namespace mg {

class Array;

// Boolean false at start-up. Opening a file sets it to whether the file opened; a keyed
// lookup that misses sets it to true. Nothing in the runtime reads it.
extern Dyn runtimeStatus;
// An empty Array, handed out by the array-append operator when its left side is no array.
extern Array nullArray;
// Holds the characters `Dyn::toChars` makes for numbers, booleans and arrays; it grows to
// any length. Each such conversion replaces the previous content.
extern std::string conversionBuffer;
// Boolean false at start-up; keyed lookups that miss return a reference to it. Never reset.
extern Dyn missingValue;

}  // namespace mg
