// Conversions between the runtime's scalar kinds, character codes and hexadecimal text.
//
// The kinds: int is a signed 32-bit integer, natural an unsigned 64-bit integer, real a
// double, boolean an 8-bit value (0 is false), character a signed 8-bit character, and a
// character string a pointer to NUL-terminated 8-bit characters.
//
// Contract:
// - Text that is not a number converts to 0; text that begins with a number converts that
//   number and ignores the rest. Nothing reports an error.
// - `toChars` of a boolean, an int or a real gives a new `new[]` buffer the caller owns and
//   releases with `delete[]`. `toChars` of a character string gives the argument itself, of a
//   `Text` the text's own characters (valid while the text lives unchanged), of a `Dyn` what
//   `Dyn::toChars` gives.
// - `toHex` writes into one 32-character buffer that belongs to the library, one per
//   thread: every call on the thread overwrites it and returns it. Do not release it.
// - Reals outside the range of the target integer convert without undefined behaviour: NaN
//   gives 0 and other values saturate at the nearest end of the range.
// - Nothing here throws, except that memory exhaustion propagates as std::bad_alloc.
//
// REQUIRES (all functions): character-string arguments are NUL-terminated and not null.
#pragma once

#include <cstdint>

#include "../values/text.hpp"

namespace mg {

class Dyn;

// ---- To natural ----
uint64_t toNatural(const Dyn& value);
// Boolean or byte: the 8-bit value, zero-extended.
uint64_t toNatural(bool value);
uint64_t toNatural(unsigned char value);
// Sign-extended, then read as unsigned: -1 gives 18446744073709551615.
uint64_t toNatural(int32_t value);
uint64_t toNatural(uint64_t value);
// Truncated toward zero; values from 2^63 up keep their top bit, so the whole unsigned
// range converts; a negative value gives the two's complement of its truncation.
uint64_t toNatural(double value);
// The text read as a real, truncated toward zero to a signed 64-bit integer whose low 32
// bits, zero-extended, are the result: "4294967297" gives 1 and "-1" gives 4294967295.
uint64_t toNatural(const Text& value);
// Read as a real, then converted as a real is: "-1" gives 18446744073709551615.
uint64_t toNatural(const char* value);

// ---- To real ----
double toReal(const char* value);
double toReal(const Text& value);
double toReal(const Dyn& value);
double toReal(int32_t value);
// The nearest double.
double toReal(uint64_t value);
double toReal(double value);

// ---- To int ----
// The leading decimal integer (leading blanks and a sign allowed), 0 when there is none.
int32_t toInt(const Text& value);
int32_t toInt(const char* value);
int32_t toInt(const Dyn& value);
// Truncated toward zero.
int32_t toInt(double value);
int32_t toInt(int32_t value);

// ---- To Text ----
// "%d".
Text toText(int32_t value);
// Converted to the nearest double, then "%g": a natural of seven or more digits comes out
// with six significant digits and an exponent.
Text toText(uint64_t value);
// "%g".
Text toText(double value);
Text toText(const Dyn& value);
Text toText(const char* value);
// "true" or "false".
Text toText(bool value);
// A text of that one character; the character 0 gives the empty text.
Text toText(char value);

// ---- Character codes, as signed 8-bit values (bytes from 0x80 up are negative) ----
// The first character; 0 for the empty string.
int32_t charCode(const char* value);
int32_t charCode(const Text& value);
int32_t charCode(char value);

// ---- To a character string ----
// Boolean or byte: the low 8 bits as an unsigned decimal ("1" for true, "0" for false).
char* toChars(bool value);
char* toChars(unsigned char value);
// "%d".
char* toChars(int32_t value);
// "%g".
char* toChars(double value);
const char* toChars(const Dyn& value);
// The argument itself.
const char* toChars(const char* value);
// The text's own characters, not copied.
const char* toChars(const Text& value);

// Lower-case hexadecimal ("%x"); negative values as their 32-bit two's complement, so -1
// gives "ffffffff". The result is the thread's buffer of the library (see the contract).
const char* toHex(int32_t value);

}  // namespace mg
