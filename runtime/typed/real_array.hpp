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

#include <cstdint>
#include <iosfwd>

#include "runtime/typed/typed_array.hpp"
#include "runtime/values/text.hpp"

namespace mg {

class RealArray : public TypedArray<RealArray, double, double> {
public:
    // Capacity 16, kind 0, empty.
    RealArray() = default;
    // Capacity 16, kind 0, the one element.
    explicit RealArray(double value);
    // Capacity 16, kind 0, one element: the natural as the nearest real, so a natural with
    // the top bit set gives at least 9223372036854775808.0.
    explicit RealArray(uint64_t natural);

    // Empty, with the kind and capacity (a negative capacity counts as 0).
    static RealArray withKind(int32_t kind, int32_t capacity = defaultCapacity);
    static RealArray withKindAndElement(int32_t kind, int32_t capacity, double value);
    // Capacity n, kind 1, the elements 0.0, 1.0, ..., n - 1, with n the size of other.
    static RealArray indexesOf(const RealArray& other);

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
    // "(" then "i:element" ("%g") joined by ", ", then ")": (0:1.5, 1:2); empty gives "()".
    Text shortText() const;
    char* shortChars() const;
    // The long form to standard output: "Array of " and the kind word ("number(",
    // "natural(", "real(", else "object("), one line per element indented by five blanks
    // per level (a natural-kind element as an unsigned 64-bit integer, every other one in
    // "%g"), and the closing ")".
    void print(int32_t level = 0) const;

    // Replaces the content (capacity 16, kind 0) with one element per line of the file,
    // each line read as a real by atof (lines longer than 65535 bytes are read in pieces).
    // A file that cannot be opened or read (a directory) changes nothing and prints nothing.
    // REQUIRES: path is NUL-terminated.
    void readFile(const char* path);
    void readFile(const Text& path) { readFile(path.chars()); }
    // Each element in "%g" and a line feed; false, silently, when the file cannot be opened
    // or written. Read back, the values hold to six significant digits.
    bool writeFile(const char* path) const;
    bool writeFile(const Text& path) const { return writeFile(path.chars()); }

    // Writes "Out of boundary ", the text and a line end to standard output and flushes.
    static void reportOutOfBoundary(Text text);
    // "%d" in a new 32-byte buffer.
    static char* toChars(int32_t value);
};

// Writes the short form.
std::ostream& operator<<(std::ostream& out, const RealArray& array);

extern template class TypedArray<RealArray, double, double>;

}  // namespace mg
