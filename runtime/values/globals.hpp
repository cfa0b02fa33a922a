// The process-wide values of the value unit. They exist from start-up to the end of the
// process and are shared without locks (see the thread policy in runtime.hpp).
// `runtimeStatus` is constant-initialised, so it is usable from other start-up code. The
// Array unit's own process-wide values, `nullArray` and `missingValue`, are in array.hpp.
#pragma once

#include "dyn.hpp"
#include "text.hpp"

namespace mg {

// Boolean false at start-up. Opening a file sets it to whether the file opened; a keyed
// lookup that misses sets it to true. Nothing in the runtime reads it.
extern Dyn runtimeStatus;
// Holds the characters `Dyn::toChars` makes for numbers, booleans and arrays; it grows to
// any length. Each such conversion replaces the previous content.
extern Text conversionBuffer;

}  // namespace mg
