// IntArray: a typed array of 32-bit values, or of pointers for text and object elements.
//
// Contract (the shared storage, cursor, range and set rules are in typed_array.hpp):
// - A slot is pointer-sized so that text and object elements fit on 64-bit builds; numeric
//   elements keep 32-bit behaviour: they are read as the low 32 bits of the slot, compared
//   signed, summed with wrap-around at 32 bits and written with "%d".
// - Element kinds (the Dyn kind codes) and their orders: int (1), number (2), natural (3):
//   signed integer order. text (16): a character string or null (nil); two numeric texts
//   (digits with at most one 'e' that is not first; the empty text is numeric) compare by
//   their values truncated to 32-bit integers, anything else by the bytes, and nil orders
//   before every other text. Every other kind, none (0) and object (50) included: all
//   elements compare equal.
// - Text elements are not owned: the array never releases their characters. `pushCopy`,
//   the operators with a Text operand and `readFile` store new `new[]` copies that belong
//   to whoever keeps them (release with `delete[]`, or hand them to a `TextKeeper`); the
//   other operations store the caller's pointer itself, and copying an array copies the
//   pointers. `pushCopy` with a TextKeeper is the owning form.
// - A nil text element joins and prints in the short form as the empty text, reads as 0 in
//   the aggregates and is written as nothing by `writeFile`; the long form shows "nil".
// - `shortChars` and `toChars` give new `new[]` buffers that the caller owns.
// - Nothing prints except `print` and `reportOutOfBoundary`; nothing throws except that
//   memory exhaustion propagates as std::bad_alloc.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iosfwd>

#include "../values/text.hpp"
#include "text_keeper.hpp"
#include "typed_array.hpp"

namespace mg {

// An element handed to an IntArray: any integer (kept in a pointer-sized slot), a character
// string or an opaque pointer. A literal 0 is the integer 0.
struct SlotValue {
  // The integer, the pointer or a null pointer, as the slot's bits.
  template <std::integral T>
  constexpr SlotValue(T value) noexcept : bits(static_cast<std::intptr_t>(value)) {}
  SlotValue(const char* s) noexcept : bits(reinterpret_cast<std::intptr_t>(s)) {}
  SlotValue(const void* p) noexcept : bits(reinterpret_cast<std::intptr_t>(p)) {}
  constexpr SlotValue(std::nullptr_t) noexcept : bits(0) {}
  constexpr operator std::intptr_t() const noexcept { return bits; }

  std::intptr_t bits;  // the slot's contents
};

// A typed array of pointer-sized slots: integers, character strings or opaque pointers, by
// its kind (see the contract at the top of this file).
class IntArray : public TypedArray<IntArray, std::intptr_t, SlotValue> {
 public:
  using Slot = std::intptr_t;  // an element as stored
  using Value = SlotValue;     // an element as handed in

  // Capacity 16, kind 0, empty. Kind 0 orders nothing and prints its elements as blanks,
  // so new code gives its arrays a kind: a list below, or `withKind(Kind::integer)`.
  IntArray() = default;
  // Kind int (`IntArray{1, 2, 3}`), or kind text with the pointers as elements, not
  // copied (`IntArray{"a", "b"}`); the capacity that pushing them one by one leaves.
  IntArray(std::initializer_list<int32_t> values);
  IntArray(std::initializer_list<const char*> texts);
  // Capacity 16, kind int, the one element.
  explicit IntArray(int32_t value);
  // Capacity 16, kind text, the pointer as the one element (not copied).
  explicit IntArray(const char* s);
  // Capacity 16, kind text, each pointer before the terminating null one (not copied).
  // REQUIRES: list is null (gives an empty array) or ends with a null pointer.
  explicit IntArray(const char* const* list);

  // Capacity 16, kind 0, the one element.
  static IntArray withElement(Value value);
  using TypedArray::withKindAndElement;
  // Capacity 16.
  static IntArray withKindAndElement(int32_t kind, Value value);
  // The element is first's own character buffer, not copied.
  // REQUIRES: first outlives every use of that element.
  static IntArray withKindAndText(int32_t kind, int32_t capacity, const Text& first);

  // Negative, 0 or positive, by this array's kind (see the contract).
  // REQUIRES: for kind text, a and b are null or NUL-terminated character strings.
  int compareElements(Slot a, Slot b) const;

  // The element at index read as a character string; null out of range.
  const char* textAt(int32_t index) const noexcept { return reinterpret_cast<const char*>(at(index)); }

  // Pushes a new copy of t's characters (length + 1 bytes).
  void pushCopy(const Text& t);
  // The owning form: pushes a copy that keeper owns (text_keeper.hpp).
  void pushCopy(const Text& t, TextKeeper& keeper) { push(keeper.keep(t)); }

  // The operators take a Text for a copy of its characters and a Value for the element
  // itself; a bare character string would fit both, so it does not compile: write Text(s)
  // or Value(s).
  using TypedArray::intersection;
  using TypedArray::unionWith;
  using TypedArray::operator+=;
  // Capacity 16, a's kind; a new copy of t's characters once when a contains t.
  static IntArray intersection(const IntArray& a, const Text& t);
  // A copy of a, then addIfNew of a new copy of t's characters (the copy is made only
  // when it is added).
  static IntArray unionWith(const IntArray& a, const Text& t);
  friend IntArray operator+(const IntArray& a, const Text& t) {
    IntArray result(a);
    result.pushCopy(t);
    return result;
  }
  friend IntArray operator&(const IntArray& a, const Text& t) { return intersection(a, t); }
  friend IntArray operator|(const IntArray& a, const Text& t) { return unionWith(a, t); }
  // Appends a copy of other, so adding an array to itself doubles it; kind and cursor
  // stay.
  IntArray& operator+=(const IntArray& other);

  // ---- Aggregates, signed 32-bit. The reading of an element is the element for int,
  // number and natural, atoi of it for text (nil reads 0), and 0 for every other kind.
  // The smallest reading, starting from 2147483647.
  int32_t min() const;
  // The largest reading, starting from -2147483648.
  int32_t max() const;
  // The sum of the readings, wrapping at 32 bits; 0 when empty.
  int32_t sum() const;

  // Only a text array is joined (any other kind gives the empty text): the separator goes
  // before each element once the result is not empty, so leading empty texts add no
  // separator.
  // REQUIRES: separator is NUL-terminated.
  Text join(const char* separator) const;

  // The text forms and files of typed_array.hpp, with these element forms:
  // - short form: "%d" for kind int, the characters for text, one blank for every other
  //   kind;
  // - long form: the kind words "int(", "number(", "natural(", "text(", else "object(";
  //   "%d" for kind int, the characters or "nil" for text, "Object" for object, and for
  //   the other kinds the 32-bit value's bits (the whole slot for untyped kinds) as
  //   "0x..." hexadecimal, 0 as "0";
  // - readFile: each line a new copy keeping its line feed;
  // - writeFile: with nothing added, the characters of each element (nil writes
  //   nothing); for kinds int, number and natural, whose elements are not character
  //   strings, each element in "%d" followed by a line feed; for kind object nothing.
  //   REQUIRES: for kinds other than int, number, natural and object, every element is a
  //   NUL-terminated character string or nil.
  // - toChars: a 16-byte buffer.
  static constexpr int32_t toCharsBytes = 16;

 private:
  friend class TypedArray<IntArray, std::intptr_t, SlotValue>;

  // A new[] copy of t's characters with its terminator.
  static char* copyChars(const Text& t);
  const char* kindWord() const;
  void appendShortElement(Text& out, Slot slot) const;
  void appendLongElement(Text& out, Slot slot) const;
  void pushLine(const char* line, std::size_t length);
  bool writeElement(std::FILE* file, Slot slot) const;
};

// Writes the short form.
std::ostream& operator<<(std::ostream& out, const IntArray& array);

extern template class TypedArray<IntArray, std::intptr_t, SlotValue>;

}  // namespace mg
