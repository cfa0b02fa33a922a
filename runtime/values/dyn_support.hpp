// Internal to the Dyn operator files (dyn*.cpp): small readings of a value that every
// operator family shares. Not part of the runtime's interface.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runtime/values/dyn.hpp"
#include "runtime/values/text.hpp"

namespace mg::dyn_detail {

// Truncation toward zero to 32 bits; a NaN or a real outside the 64-bit range gives 0
// instead of undefined behaviour, everything else keeps its low 32 bits.
inline int32_t truncated(double d) {
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

inline const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

// The characters of a text value, "" when it holds no Text.
inline const char* textChars(const Dyn& value) {
  const Text* text = value.textPointer();
  return text != nullptr ? text->chars() : "";
}

// A text value whose characters pass the numeric-text test.
inline bool isNumericTextValue(const Dyn& value) {
  return value.kind() == Kind::text && isNumericText(textChars(value));
}

// The number a numeric text reads (strtod, so "12e" reads 12 and "" reads 0).
inline double readNumber(const char* s) { return std::strtod(s, nullptr); }

}  // namespace mg::dyn_detail
