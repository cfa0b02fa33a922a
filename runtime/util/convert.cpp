#include "runtime/util/convert.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/values/dyn.hpp"

namespace mg {
namespace {

constexpr double twoTo63 = 9223372036854775808.0;

// Truncation toward zero into a signed 64-bit integer; NaN gives 0, values beyond the range
// saturate (the cast itself would be undefined there).
int64_t truncateToInt64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= twoTo63) return INT64_MAX;
  if (x <= -twoTo63) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// Below 2^63 the truncation's bits are the natural (so negatives give the two's complement);
// from 2^63 up, 2^63 is taken off, the rest truncated and the top bit set again.
uint64_t realToNatural(double x) {
  if (std::isnan(x)) return 0;
  if (x < twoTo63) return static_cast<uint64_t>(truncateToInt64(x));
  if (x >= 2.0 * twoTo63) return UINT64_MAX;
  return static_cast<uint64_t>(truncateToInt64(x - twoTo63)) | (uint64_t{1} << 63);
}

// The buffers below are sized for the longest form of their formats ("%d" of a 32-bit value
// takes 12 bytes, "%g" 14, "%x" 9), so a form is never cut.
char* formatted(size_t size, const char* format, auto value) {
  char* out = new char[size];
  (void)std::snprintf(out, size, format, value);
  return out;
}

Text formattedText(const char* format, auto value) {
  char buffer[64];
  (void)std::snprintf(buffer, sizeof buffer, format, value);
  return Text(buffer);
}

// The buffer of `toHex`: one per thread, shared by every call on it.
thread_local char hexBuffer[32];

}  // namespace

uint64_t toNatural(const Dyn& value) { return value.toNatural(); }

uint64_t toNatural(bool value) { return value ? 1 : 0; }

uint64_t toNatural(unsigned char value) { return value; }

uint64_t toNatural(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

uint64_t toNatural(uint64_t value) { return value; }

uint64_t toNatural(double value) { return realToNatural(value); }

uint64_t toNatural(const Text& value) {
  // A text goes through a signed 64-bit integer and keeps only its low 32 bits, unlike a
  // character string, which keeps all 64.
  double real = value.isEmpty() ? 0.0 : std::atof(value.chars());
  return static_cast<uint64_t>(truncateToInt64(real)) & 0xFFFFFFFFu;
}

uint64_t toNatural(const char* value) { return realToNatural(std::strtod(value, nullptr)); }

double toReal(const char* value) { return std::strtod(value, nullptr); }

double toReal(const Text& value) { return std::strtod(value.chars(), nullptr); }

double toReal(const Dyn& value) { return value.toReal(); }

double toReal(int32_t value) { return value; }

double toReal(uint64_t value) {
  // One rounding to the nearest double, as reading the bits signed and adding 2^64 in
  // extended precision would give.
  return static_cast<double>(value);
}

double toReal(double value) { return value; }

int32_t toInt(const Text& value) { return std::atoi(value.chars()); }

int32_t toInt(const char* value) { return std::atoi(value); }

int32_t toInt(const Dyn& value) { return value.toInt(); }

int32_t toInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t toInt(int32_t value) { return value; }

Text toText(int32_t value) { return formattedText("%d", value); }

Text toText(uint64_t value) { return formattedText("%g", toReal(value)); }

Text toText(double value) { return formattedText("%g", value); }

Text toText(const Dyn& value) { return value.toText(); }

Text toText(const char* value) { return Text(value); }

Text toText(bool value) { return Text(value ? "true" : "false"); }

Text toText(char value) { return Text(value); }

int32_t charCode(const char* value) { return static_cast<signed char>(value[0]); }

int32_t charCode(const Text& value) { return static_cast<signed char>(value.firstChar()); }

int32_t charCode(char value) { return static_cast<signed char>(value); }

char* toChars(bool value) { return formatted(16, "%d", value ? 1 : 0); }

char* toChars(unsigned char value) { return formatted(16, "%d", static_cast<int>(value)); }

char* toChars(int32_t value) { return formatted(16, "%d", value); }

char* toChars(double value) { return formatted(32, "%g", value); }

const char* toChars(const Dyn& value) { return value.toChars(); }

const char* toChars(const char* value) { return value; }

const char* toChars(const Text& value) { return value.chars(); }

const char* toHex(int32_t value) {
  (void)std::snprintf(hexBuffer, sizeof hexBuffer, "%x", static_cast<unsigned>(value));
  return hexBuffer;
}

}  // namespace mg
