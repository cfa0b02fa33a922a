#include "runtime/util/numeric.hpp"

#include <cmath>

#include "runtime/platform/os.hpp"
#include "runtime/values/dyn.hpp"

namespace mg {

int32_t minOf(int32_t a, int32_t b) { return a <= b ? a : b; }

uint64_t minOf(uint64_t a, uint64_t b) { return a <= b ? a : b; }

// Written as "b >= a" so that a NaN on either side selects b.
double minOf(double a, double b) { return b >= a ? a : b; }

Dyn minOf(const Dyn& a, const Dyn& b) { return a > b ? b : a; }

Text minOf(const Text& a, const Text& b) { return a.compare(b.chars()) <= 0 ? a : b; }

int32_t maxOf(int32_t a, int32_t b) { return a >= b ? a : b; }

uint64_t maxOf(uint64_t a, uint64_t b) { return a >= b ? a : b; }

// A tie or a NaN on either side selects b.
double maxOf(double a, double b) { return a > b ? a : b; }

// Values of different kinds that compare equal select b.
Dyn maxOf(const Dyn& a, const Dyn& b) { return a > b ? a : b; }

Text maxOf(const Text& a, const Text& b) { return a.compare(b.chars()) > 0 ? a : b; }

const char* plural(int32_t count) { return count >= 2 ? "s" : ""; }

bool toBool(int32_t value) { return value != 0; }

bool isArray(const Dyn& value) { return value.kind() == Kind::array; }

bool isIntArray(const Dyn& value) { return value.kind() == Kind::intArray; }

double roundHalfUp(double x) {
  double sum = x + 0.5;
  return std::floor(sum);
}

int64_t now() { return platform::clockSeconds(); }

}  // namespace mg
