// The whole Markgraft runtime in one include.
//
// Values:  Text (owned byte strings), Dyn (a tagged dynamic value) and its operators, the
//          value error reports and the named values of each thread.
// Arrays:  Array (text keys, Dyn values, a scan cursor), its operations, line files, and
//          the free functions over arrays.
// Files:   files and streams, directory listings, the working directory, path texts.
// Utility: numeric and conversion functions, character strings, console input, exits.
// Typed:   IntArray and RealArray.
//
// Thread policy, for the whole runtime: separate values on separate threads: safe; one
// value on two threads: the caller locks.
// - A value (Text, Dyn, Array, typed array, stream, directory listing) is used by one
//   thread at a time; different values may be used on different threads at once. The
//   caller locks also when every thread only reads: some const operations keep their
//   result inside the value (`Text::charAt`). A Dyn's shared payloads (object, intArray,
//   realArray) count as values of their own, so copies of one such Dyn on two threads
//   share a value.
// - Every state the runtime keeps between calls is per thread (thread_local): the named
//   values `runtimeStatus`, `conversionBuffer` (globals.hpp), `nullArray`, `missingValue`
//   (array.hpp) and `fileStatus` (file_status.hpp); the buffer of `toHex` (convert.hpp), of
//   `Dyn + const char*`, the detached Array of `Array::subArray` and the read buffer of
//   line files. An operation that sets one or hands one out (opening a file, the file
//   status, `toChars` of numbers, booleans and arrays and so `toText`, `shortText`, `<<`
//   and `flatText` of arrays, keyed misses, array append to a non-array, `toHex`) uses the
//   calling thread's own, which only the next such call on that thread changes. A program
//   with one thread sees each of them exactly as one process-wide value.
// - `Dyn::typedHooks` is set once, before the first typed-array Dyn exists, and only read
//   after that.
// - Two things are one for the whole process and locked inside: the report hook
//   (`setReportHook`, reports.hpp) and the holder counts of the typed arrays given to
//   `Dyn::owning`, so copies of such a Dyn may live and die on different threads.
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
