// Character-string functions: case changes, substrings, trims, searches, replacements,
// widening, repetition and joining, on NUL-terminated 8-bit strings.
//
// Contract:
// - Every function that returns `char*` returns a new buffer allocated with `new[]`, always
//   NUL-terminated, which the caller owns and releases with `delete[]`. The one exception is
//   `fromMatch`, which gives a null pointer when the substring does not occur.
// - Arguments are never changed. Positions are zero-based, lengths are character counts.
// - Where a character is compared with a number it is read as a signed 8-bit value, so every
//   byte from 0x80 up counts as "32 or less" in `trimRight` and `capitalizeWords`.
// - The blank set of `trimLeft` and `trim` is tab, line feed, vertical tab, carriage return
//   and blank; form feed is not in it.
// - Nothing here throws, except that memory exhaustion propagates as std::bad_alloc.
//
// REQUIRES (all functions): every character-string argument is NUL-terminated and not null.
#pragma once

#include <cstdint>

#include "../values/text.hpp"

namespace mg {

// Copies with every character passed through tolower / toupper.
char* lower(const char* s);
char* upper(const char* s);
// A copy whose first character is upper-cased; the empty string stays empty.
char* capitalize(const char* s);
// A copy in which every character that follows a character of code 32 or less (signed
// 8-bit, so also every byte from 0x80 up), or stands first, is upper-cased.
char* capitalizeWords(const char* s);

// At most `count` characters of s from `start`; shorter when s ends earlier.
// REQUIRES: 0 <= start <= length of s; count >= 0. (Outside that, the result is empty.)
char* substring(const char* s, int32_t start, int32_t count);
// The characters of s from `start` to the end.
// REQUIRES: 0 <= start <= length of s. (Outside that, the result is empty.)
char* tailFrom(const char* s, int32_t start);

// s without its trailing characters of code 32 or less (signed 8-bit): the blank, every
// control character and every byte from 0x80 up.
char* trimRight(const char* s);
// Same as trimRight.
char* trimEnd(const char* s);
// s without its leading / leading and trailing characters from the blank set.
char* trimLeft(const char* s);
char* trim(const char* s);

// The characters of s from the first place where sub occurs, ignoring letter case, to the
// end; a null pointer when sub does not occur. An empty sub gives a copy of s.
char* fromMatch(const char* s, const char* sub);
// The first position >= start where sub occurs exactly, -1 when none. An empty sub is found
// at start while start <= length of s. A negative start counts as 0.
int32_t findFrom(const char* s, const char* sub, int32_t start);

// Every non-overlapping occurrence of `from`, left to right, replaced by `to`. Replacing
// everything by nothing gives the empty string; an empty `from` gives a copy of s.
char* replaceAll(const char* s, const char* from, const char* to);
// Each character of s that occurs in `from` becomes the character at the same position in
// `to` (the first position wins); characters of `from` beyond the length of `to` are ignored.
char* translate(const char* s, const char* from, const char* to);
// Occurrences of pattern that do not overlap (the next search starts after the end of a
// match); an empty pattern counts 0.
int32_t countOccurrences(const char* s, const char* pattern);
// The first `start` characters of s, then insert, then s from position last + 1 on: the
// range start..last, both included, is replaced.
// REQUIRES: 0 <= start <= length of s; 0 <= last + 1 <= length of s.
char* replaceRange(const char* s, const char* insert, int32_t start, int32_t last);

// s widened to `width` characters with copies of fill (the last copy cut short).
// mode 0: fill in front; 1: fill behind; 2: centred, with one fill character fewer in front
// than behind when the gap is odd; any other mode: s alone. A width at or below the length
// of s gives a copy of s.
// REQUIRES: fill is not empty (an empty fill adds nothing).
Text pad(const char* s, int32_t width, const char* fill, int32_t mode);
Text pad(const Text& s, int32_t width, const Text& fill, int32_t mode);
Text pad(const Text& s, int32_t width, const char* fill, int32_t mode);

// s repeated count times; the empty string for a count of 0 or less.
char* repeat(const char* s, int32_t count);

// The pieces after `lead` joined, up to the first null pointer; `lead` itself is not part of
// the result (callers pass ""). Example: concat("", "a", "b", nullptr) gives "ab".
// REQUIRES: the list of pieces ends with a null pointer.
char* concat(const char* lead, ...) __attribute__((sentinel));

}  // namespace mg
