// The whole Markgraft runtime in one include.
//
// Values:  Text (owned byte strings), Dyn (a tagged dynamic value) and its operators, the
//          value error reports and the process-wide values.
// Arrays:  Array (text keys, Dyn values, a scan cursor), its operations, line files, and
//          the free functions over arrays.
// Files:   files and streams, directory listings, the working directory, path texts.
// Utility: numeric and conversion functions, character strings, console input, exits.
// Typed:   IntArray and RealArray.
#pragma once

#include "runtime/version.hpp"

#include "runtime/values/text.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/globals.hpp"
#include "runtime/values/reports.hpp"

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"

#include "runtime/fs/fs.hpp"

#include "runtime/util/util.hpp"

#include "runtime/typed/int_array.hpp"
#include "runtime/typed/real_array.hpp"
#include "runtime/typed/typed_dyn.hpp"
