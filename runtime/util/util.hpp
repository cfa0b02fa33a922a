// The utility function library in one include: numeric functions, conversions, ending the
// process, character-string functions and the console.
#pragma once

#include "console.hpp"
#include "convert.hpp"
#include "numeric.hpp"
#include "owned.hpp"
#include "process.hpp"
#include "strings.hpp"
