// The named values of the value unit. Each thread has its own (thread_local), there from
// the thread's start to its end; a program with one thread sees one of each, from start-up
// to the end of the process. See the thread policy in runtime.hpp. A thread's own is
// made before its first use, so they are usable from other start-up code. The Array
// unit's own, `nullArray` and `missingValue`, are in array.hpp.
#pragma once

#include "dyn.hpp"
#include "text.hpp"

namespace mg {

// Boolean false at the thread's start. Opening a file sets it to whether the file opened;
// a keyed lookup that misses sets it to true. Nothing in the runtime reads it.
extern thread_local Dyn runtimeStatus;
// Holds the characters `Dyn::toChars` makes for numbers, booleans and arrays; it grows to
// any length. Each such conversion on the thread replaces the previous content.
extern thread_local Text conversionBuffer;

}  // namespace mg
