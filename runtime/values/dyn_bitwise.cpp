// The bit operators of Dyn: shifts, bitwise and logical operators, and their free forms
// with a number on the left.
#include <cstdint>

#include "runtime/values/dyn.hpp"
#include "runtime/values/dyn_support.hpp"

namespace mg {

using dyn_detail::truncated;

// ---- Shifts ----

void Dyn::operator<<=(int n) & {
  switch (kind_) {
    case Kind::integer: {
      // Shifting as unsigned lets bits move into or past the sign position without overflowing a
      // signed int.
      uint32_t bits = static_cast<uint32_t>(truncated(payload_.number));
      // Only the low five bits of n count, so a shift by 33 is a shift by 1 and turns 3 into 6.
      // The result is read back as signed: 1 shifted by 31 is stored as -2147483648.
      payload_.number = static_cast<double>(static_cast<int32_t>(bits << (n & 31)));
      return;
    }
    default:
      reportKindMismatch('<');
      return;
  }
}

void Dyn::operator>>=(int n) & {
  switch (kind_) {
    case Kind::integer: {
      // A negative v is complemented, shifted and complemented back: -5 shifted by 1 goes through
      // 4 and 2 to -3, so it rounds down, not toward zero.
      int32_t v = truncated(payload_.number);
      // An arithmetic shift: the sign bit is copied in from the left.
      int32_t shifted = v >= 0 ? v >> (n & 31) : ~(~v >> (n & 31));
      payload_.number = static_cast<double>(shifted);
      return;
    }
    default:
      reportKindMismatch('>');
      return;
  }
}

// ---- Bitwise and logical operators ----

int32_t Dyn::operator&(int n) const { return kind_ == Kind::number ? (truncated(payload_.number) & n) : 0; }

int32_t Dyn::operator&(double x) const {
  return kind_ == Kind::number ? (truncated(x) & truncated(payload_.number)) : 0;
}

int32_t Dyn::operator&(const Dyn& o) const {
  if (kind_ == Kind::number && o.kind_ == Kind::number) {
    return truncated(payload_.number) & truncated(o.payload_.number);
  }
  return 0;
}

int32_t Dyn::operator|(int n) const { return kind_ == Kind::number ? (n | truncated(payload_.number)) : n; }

int32_t Dyn::operator|(double x) const {
  return kind_ == Kind::number ? (truncated(x) | truncated(payload_.number)) : truncated(x);
}

// A side that is not a number adds no bits, so the other comes back truncated: 6.9 with a text
// gives 6. Nothing is reported.
int32_t Dyn::operator|(const Dyn& o) const {
  bool mine = kind_ == Kind::number;
  bool theirs = o.kind_ == Kind::number;
  if (mine && theirs) return truncated(o.payload_.number) | truncated(payload_.number);
  if (theirs) return truncated(o.payload_.number);
  return mine ? truncated(payload_.number) : 0;
}

// An overloaded && has both operands evaluated before the call, so only the isTrue() test of o is
// skipped when this value is false.
bool Dyn::operator&&(const Dyn& o) const { return isTrue() && o.isTrue(); }
bool Dyn::operator&&(int n) const { return isTrue() && n != 0; }
// x is truncated before the test, so 0.5 and NaN both count as false.
bool Dyn::operator&&(double x) const { return isTrue() && truncated(x) != 0; }
bool Dyn::operator||(const Dyn& o) const { return isTrue() || o.isTrue(); }
bool Dyn::operator||(int n) const { return isTrue() || n != 0; }
bool Dyn::operator||(double x) const { return isTrue() || truncated(x) != 0; }

// ---- Free operators with the Dyn on the right ----

int32_t operator&(int n, const Dyn& o) { return o & n; }
// Swapping the operands reaches the member operator, and the order does not change the resulting
// bits.
int32_t operator&(double x, const Dyn& o) { return o & x; }
int32_t operator|(int n, const Dyn& o) { return o | n; }
int32_t operator|(double x, const Dyn& o) { return o | x; }
bool operator&&(int n, const Dyn& o) { return o && n; }
bool operator&&(double x, const Dyn& o) { return o && x; }
bool operator||(int n, const Dyn& o) { return o || n; }
bool operator||(double x, const Dyn& o) { return o || x; }

}  // namespace mg
