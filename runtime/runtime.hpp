// The whole Markgraft runtime in one include.
//
// Values:  Text (owned byte strings), Dyn (a tagged dynamic value) and its operators, the
//          value error reports and the process-wide values.
// Arrays:  Array (text keys, Dyn values, a scan cursor), its operations, line files, and
//          the free functions over arrays.
// Files:   files and streams, directory listings, the working directory, path texts.
// Utility: numeric and conversion functions, character strings, console input, exits.
// Typed:   IntArray and RealArray.
//
// Thread policy, for the whole runtime:
// - A value (Text, Dyn, Array, typed array, stream, directory listing) is used by one
//   thread at a time; different values may be used on different threads at once. A Dyn's
//   shared payloads (object, intArray, realArray) count as values of their own.
// - Scratch storage that the runtime keeps behind a returned pointer or reference without
//   naming it is per thread (thread_local): the buffer of `Dyn + const char*`, the detached
//   Array of `Array::subArray`, the read buffer of line files. Such a result is overwritten
//   only by the next such call on the same thread.
// - The process-wide values that the contracts name are single and shared without locks:
//   `runtimeStatus`, `conversionBuffer` (globals.hpp), `nullArray`, `missingValue`
//   (array.hpp), `fileStatus` (file_status.hpp) and the buffer of `toHex` (convert.hpp).
//   The operations that set them or hand them out (opening files, file status, `toChars` of
//   numbers, booleans and arrays, keyed misses, array append to a non-array, `toHex`) belong
//   to one thread, the one that started the run.
// - `Dyn::typedHooks` is set once, before the first typed-array Dyn exists, and only read
//   after that.
#pragma once

#include "version.hpp"

#include "values/dyn.hpp"
#include "values/globals.hpp"
#include "values/reports.hpp"
#include "values/text.hpp"

#include "arrays/array.hpp"
#include "arrays/array_utils.hpp"

#include "fs/fs.hpp"

#include "util/util.hpp"

#include "typed/int_array.hpp"
#include "typed/real_array.hpp"
#include "typed/typed_dyn.hpp"
