// The utility function library in one include: numeric functions, conversions, ending the
// process, character-string functions and the console.
#pragma once

#include "runtime/util/console.hpp"
#include "runtime/util/convert.hpp"
#include "runtime/util/numeric.hpp"
#include "runtime/util/process.hpp"
#include "runtime/util/strings.hpp"
