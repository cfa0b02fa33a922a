// Numeric functions: minimum and maximum of two values of one kind, plural endings, small
// tests, rounding and the calendar time.
//
// Contract:
// - The five `minOf` / `maxOf` overloads differ on ties and on NaN, on purpose:
//   on a tie `minOf` gives its first argument; `maxOf` gives the first for int and natural
//   but the second for real, `Dyn` and `Text` (this shows when two `Dyn` values of different
//   kinds compare equal). For reals, when either argument is NaN both give the second one.
// - The `Dyn` overloads order by the `Dyn` greater-than operator; the `Text` overloads by
//   `Text::compare` (same-length numeric texts compare as numbers). Both give copies.
// - `plural` gives constant strings that are not to be released.
// - Nothing here throws, except that memory exhaustion propagates as std::bad_alloc.
#pragma once

#include <cstdint>

#include "../values/text.hpp"

namespace mg {

class Dyn;

// The smaller of a and b (ties and NaN: see the contract).
int32_t minOf(int32_t a, int32_t b);
uint64_t minOf(uint64_t a, uint64_t b);
double minOf(double a, double b);
Dyn minOf(const Dyn& a, const Dyn& b);
Text minOf(const Text& a, const Text& b);

// The larger of a and b (ties and NaN: see the contract).
int32_t maxOf(int32_t a, int32_t b);
uint64_t maxOf(uint64_t a, uint64_t b);
double maxOf(double a, double b);
Dyn maxOf(const Dyn& a, const Dyn& b);
Text maxOf(const Text& a, const Text& b);

// "s" for 2 or more, otherwise "" (0 and negative counts included).
const char* plural(int32_t count);
// True when the argument is not 0.
bool toBool(int32_t value);
// True when the value holds an Array / an IntArray.
bool isArray(const Dyn& value);
bool isIntArray(const Dyn& value);
// floor(x + 0.5), the sum rounded to a double first: 2.5 gives 3, -2.5 gives -2.
double roundHalfUp(double x);
// The calendar time in seconds since 1 January 1970 UTC.
int64_t now();

}  // namespace mg
