// The decimal form of an automatic key number, as the array files write and
// compare keys. Internal to the runtime; not installed.
#pragma once

#include <cstdint>

namespace mg {

// 21 bytes hold any 64-bit value and the terminator, so the form is never cut.
struct Decimal {
  char chars[21];
  explicit Decimal(int64_t n) {
    char digits[20];
    int count = 0;
    uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    char* out = chars;
    if (n < 0) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
  }
};

}  // namespace mg
