// RealArray: a typed array of 64-bit reals, the twin of IntArray.
//
// Contract (the shared storage, cursor, range and set rules are in typed_array.hpp, with
// 0.0 wherever a missing element reads 0):
// - Element kinds (the Dyn kind codes): number (2) and natural (3) order their elements
//   numerically (a NaN on either side compares equal); every other kind, real (4), none (0)
//   and int (1) included, makes all elements compare equal, so searches find element 0,
//   `unique` keeps the first element and `sort` still exchanges (three elements come out
//   reversed). A real array never holds pointers.
// - `min`, `max`, `sum`, `join`, the short form and `writeFile` use every element whatever
//   the kind; only the long form and the ordering read the kind.
// - `shortChars` and `toChars` give new `new[]` buffers that the caller owns.
// - How "%g" writes NaN, infinities and exponents is the C library's.
// - Nothing prints except `print` and `reportOutOfBoundary`; nothing throws except that
//   memory exhaustion propagates as std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iosfwd>

#include "../values/text.hpp"
#include "typed_array.hpp"

namespace mg {

// A typed array of 64-bit reals (see the contract at the top of this file).
class RealArray : public TypedArray<RealArray, double, double> {
 public:
  // Capacity 16, kind 0, empty.
  RealArray() = default;
  // Capacity 16, kind 0, the one element.
  explicit RealArray(double value);
  // Kind number, so the elements order (`RealArray{1.5, 2.0}`); capacity 16 or the list's
  // length when longer. A braced single real is this list (kind number), while
  // `RealArray(1.5)` is the one-element constructor above (kind 0).
  RealArray(std::initializer_list<double> values);
  // Capacity 16, kind 0, one element: the natural as the nearest real, so a natural with
  // the top bit set gives at least 9223372036854775808.0.
  explicit RealArray(uint64_t natural);

  // -1, 0 or 1 for the kinds number and natural; 0 for every other kind.
  int compareElements(double a, double b) const;

  // The smallest element that is not NaN; 2147483647.0 when there is none.
  double min() const;
  // The largest element that is not NaN; -2147483648.0 when there is none.
  double max() const;
  // The elements added in order in extended precision, rounded once at the end.
  double sum() const;

  // Every element in "%g", separated by separator.
  // REQUIRES: separator is NUL-terminated.
  Text join(const char* separator) const;

  // The text forms and files of typed_array.hpp, with these element forms:
  // - short form: "%g", as in (0:1.5, 1:2);
  // - long form: the kind words "number(", "natural(", "real(", else "object("; a
  //   natural-kind element as an unsigned 64-bit integer, every other one in "%g";
  // - readFile: each line read as a real by atof (a long line's pieces each give one);
  // - writeFile: each element in "%g" and a line feed; read back, the values hold to six
  //   significant digits;
  // - toChars: a 32-byte buffer.
  static constexpr int32_t toCharsBytes = 32;

 private:
  friend class TypedArray<RealArray, double, double>;

  const char* kindWord() const;
  void appendShortElement(Text& out, double x) const;
  void appendLongElement(Text& out, double x) const;
  void pushLine(const char* line, std::size_t length);
  bool writeElement(std::FILE* file, double x) const;
};

// Writes the short form.
std::ostream& operator<<(std::ostream& out, const RealArray& array);

extern template class TypedArray<RealArray, double, double>;

}  // namespace mg
