// TypedArray: the storage, cursor, range and set machinery that IntArray and RealArray share.
//
// Contract:
// - Five members: `elements` (capacity slots), `size` (slots 0..size-1 in use), `capacity`,
//   `cursor` (scan position) and `kind` (an element kind code, the Dyn kind codes). How two
//   elements compare is the derived type's `compareElements(a, b)`, read by this array's
//   kind; all searches, set operations and the sort go through it.
// - Growth: addressing slot i with i >= size makes the array i + 1 long; when i >= capacity
//   the capacity becomes i + 16. Every slot growth brings into use starts as 0 (0.0, nil).
// - Re-initialisation (every constructor, every whole-array assignment) starts from fresh
//   storage of a stated capacity with size, cursor and kind 0. The default capacity is 16.
// - The cursor is not kept in bounds by structural changes; reads at the cursor check it.
// - Out-of-range reads give 0, out-of-range index queries -1, and removals, replacements and
//   exchanges outside the array change nothing. Nothing prints, throws or stops; memory
//   exhaustion propagates as std::bad_alloc.
// - Copies start with the source's capacity and kind and cursor 0; assigning an array to
//   itself keeps its elements. A moved-from array is left empty with capacity 0 (it grows
//   again on use). An operand may be the array itself (`a.appendAll(a)`, `a -= a`).
// - The element storage is released when the array is destroyed or rebuilt. What an element
//   points to (the characters of a text element) is never released by the array.
//
// The two-operand set operations build a new array; their compound forms other than `+=`
// compute from copies of both operands and assign the result, so the cursor ends at 0 and
// the capacity is the result's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../values/dyn.hpp"
#include "../values/text.hpp"

namespace mg {

namespace typed_detail {
// atoi without its undefined overflow: leading blanks and a sign, then digits up to the
// first non-digit; 0 when there are none (or s is null); beyond 32 bits it saturates.
int32_t leadingInt(const char* s) noexcept;

// The element storage: owns one new[] block (null while the capacity is 0) and hands it
// over on a move. A typed array is copied element by element, never through this.
template <class E>
class OwnedSlots {
 public:
  OwnedSlots() noexcept = default;
  explicit OwnedSlots(E* block) noexcept : block_(block) {}
  OwnedSlots(OwnedSlots&& other) noexcept : block_(other.release()) {}
  OwnedSlots& operator=(OwnedSlots&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedSlots(const OwnedSlots&) = delete;
  OwnedSlots& operator=(const OwnedSlots&) = delete;
  ~OwnedSlots() { delete[] block_; }

  E* get() const noexcept { return block_; }
  E& operator[](std::size_t i) const noexcept { return block_[i]; }
  void reset(E* block) noexcept {
    delete[] block_;
    block_ = block;
  }
  E* release() noexcept {
    E* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  E* block_ = nullptr;
};
}  // namespace typed_detail

// Derived: the array type (IntArray, RealArray), which provides
//   `int compareElements(Element a, Element b) const` (negative, 0 or positive), and, for
//   the text forms and files below, to this base only:
//   `static constexpr int32_t toCharsBytes` (the buffer size of `toChars`),
//   `const char* kindWord() const` (the long form's heading),
//   `void appendShortElement(Text& out, Element e) const`,
//   `void appendLongElement(Text& out, Element e) const`,
//   `void pushLine(const char* line, std::size_t length)` (one line read from a file) and
//   `bool writeElement(std::FILE* file, Element e) const` (false when the write failed).
// Element: what a slot holds. Arg: what callers hand in as an element (converts to Element).
template <class Derived, class Element, class Arg>
class TypedArray {
 public:
  // The capacity of a new or cleared array.
  static constexpr int32_t defaultCapacity = 16;

  // The number of elements, the slots in use, the cursor and the element kind.
  int32_t size() const noexcept { return size_; }
  int32_t capacity() const noexcept { return capacity_; }
  int32_t cursor() const noexcept { return cursor_; }
  int32_t kind() const noexcept { return kind_; }
  // The kind decides ordering and text forms; an array read from a file has kind 0 until
  // its user gives it one.
  void setKind(int32_t kind) noexcept { kind_ = kind; }
  void setKind(Kind kind) noexcept { kind_ = static_cast<int32_t>(kind); }
  // Slots 0..size-1; may be null while the capacity is 0.
  const Element* elements() const noexcept { return elements_.get(); }
  // Range-for over the elements 0..size-1 (`for (double x : reals)`); elements may be
  // changed in place. Growth and every re-initialisation invalidate the pointers.
  Element* begin() noexcept { return elements_.get(); }
  Element* end() noexcept { return elements_.get() + size_; }
  const Element* begin() const noexcept { return elements_.get(); }
  const Element* end() const noexcept { return elements_.get() + size_; }

  // Assigns this array to target (the copy runs from this array to target).
  void copyInto(Derived& target) const;
  // Capacity 16, kind unchanged, empty, cursor 0.
  void clear();

  // ---- Element access ----
  // The element, or 0 when the index is negative or at least size.
  Element at(int32_t index) const noexcept;
  // The element at atoi of s when s passes the numeric-text test (the empty text does:
  // it reads index 0); otherwise 0.
  // REQUIRES: s is null (gives 0) or NUL-terminated.
  Element at(const char* s) const noexcept;
  Element at(const Text& t) const noexcept { return at(t.chars()); }
  // A reference to the element; an index at or past the end grows the array to it. A
  // negative index addresses a scratch slot outside the array, reset to 0 on each such
  // call, so a bad index can never write before the storage.
  Element& slot(int32_t index);
  // The same with atoi of s as the index.
  // REQUIRES: s is NUL-terminated.
  Element& slot(const char* s);
  // Below size: overwrites that element; from size up: appends the value at the end,
  // whatever the index. A negative index changes nothing.
  void setAt(int32_t index, Arg value);
  // index when 0 <= index < size, else -1.
  int32_t checkIndex(int32_t index) const noexcept;
  // atoi of t when it passes the numeric-text test, else -1.
  int32_t textIndex(const Text& t) const noexcept;
  // size minus atoi of t when it passes the numeric-text test, else -1.
  int32_t lengthFrom(const Text& t) const noexcept;

  // ---- Cursor ----
  void reset() noexcept { cursor_ = 0; }
  Element first() noexcept;
  // The cursor goes to 1 first, then to size - 1 when not empty (an empty array leaves it
  // at 1).
  Element last() noexcept;
  // The cursor grows by one and stops at size.
  Element next() noexcept;
  // The cursor shrinks by one and stops at 0; 0 when it went below 0 or is past the end.
  Element previous() noexcept;
  Element current() const noexcept { return at(cursor_); }
  int32_t cursorIndex() const noexcept { return checkIndex(cursor_); }
  // The cursor grows by one without a limit; true while it is below size.
  bool advance() noexcept {
    if (cursor_ < INT32_MAX) ++cursor_;
    return cursor_ < size_;
  }
  bool atEnd() const noexcept { return cursor_ >= size_; }
  // Removes and returns the last element (0 when empty); the cursor goes to 0.
  Element pop() noexcept;
  // Removes and returns element 0 (0 when empty); the cursor stays.
  Element shift() noexcept;

  // ---- Tests and search, by compareElements under this array's kind ----
  bool isEmpty() const noexcept { return size_ == 0; }
  bool truthEquals(bool value) const noexcept { return (size_ > 0) == value; }
  bool equals(const Derived& other) const;
  // A smaller size is less; at equal sizes the first pair that differs decides.
  bool less(const Derived& other) const;
  bool greater(const Derived& other) const;
  bool contains(Arg value) const;
  int32_t indexOfValue(Arg value) const;

  // ---- Adding, removing, replacing ----
  void push(Arg value);
  // A negative index counts back from the end (still negative: nothing); at or past the
  // end it pushes; otherwise the later elements move up one place.
  void insert(int32_t index, Arg value);
  void unshift(Arg value) { insert(0, value); }
  // Pushes each element of other in order; other may be this array (it then doubles).
  void appendAll(const Derived& other);
  // A negative index counts back from the end (still negative: nothing); at or past the
  // end it appends a copy of other; otherwise the array becomes its elements before the
  // index, other's elements, then its remaining ones (kind kept, capacity the sum of both
  // sizes, cursor 0).
  void insertArray(int32_t index, const Derived& other);
  // An index outside 0..size-1 changes nothing.
  void removeAt(int32_t index);
  // Removes start..last: a negative start counts back and is clamped to 0, a negative last
  // counts back once (still negative: nothing), last is clamped to size - 1.
  void removeRange(int32_t start, int32_t last);
  // removeRange(start, end + inclusive - 1).
  void removeRange(int32_t start, int32_t end, int32_t inclusive);
  // Replaces start..end + inclusive - 1 by all of source's elements in order; an empty
  // array becomes a copy of source whatever the bounds, a start past the end appends.
  void replaceRange(int32_t start, int32_t end, const Derived& source, int32_t inclusive);
  // Element start becomes value and the rest of the range is removed; an empty or
  // inverted range changes nothing.
  void replaceRange(int32_t start, int32_t end, Arg value, int32_t inclusive);
  // Removes every element equal to 0 (0.0, nil), keeping the order of the others.
  void pack();
  // Exchanges two elements; an index outside the array changes nothing.
  void swap(int32_t i, int32_t j) noexcept;
  // Quicksort ascending by compareElements, middle element as pivot. Not stable; for a
  // kind whose elements all compare equal it still exchanges, so the order changes
  // (three elements come out reversed).
  void sort();
  // By the order `less` gives (a strict weak ordering of two elements), whatever the
  // kind. Stable: elements that neither precedes keep their order.
  template <class Less>
  void sort(Less less) {
    if (size_ > 1) std::stable_sort(begin(), end(), less);
  }
  // Keeps, in order, each element equal to none kept before it; capacity becomes the old
  // size, cursor 0.
  void unique();
  // Pushes value only when no element compares equal to it.
  void addIfNew(Arg value);

  // ---- Text forms, printing, files ----
  // "(" then "i:element" joined by ", ", then ")"; an empty array gives "()". How an
  // element looks is the derived type's.
  Text shortText() const;
  // The short form in a new `new[]` buffer that the caller owns.
  char* shortChars() const;
  // The long form to standard output: "Array of " and the kind word, then one line per
  // element, "   i : element", indented by five blanks per level (each line flushed), and
  // the closing ")" at the same indentation.
  void print(int32_t level = 0) const;
  // Replaces the content (capacity 16, kind 0) with one element per line of the file; a
  // line longer than 65535 bytes comes in pieces of 65535. A file that cannot be opened
  // or read (a directory) changes nothing and prints nothing.
  // REQUIRES: path is NUL-terminated.
  void readFile(const char* path);
  void readFile(const Text& path) { readFile(path.chars()); }
  // Writes the elements in order in the derived type's file form; false, silently, when
  // the file cannot be opened or written.
  // REQUIRES: path is NUL-terminated.
  bool writeFile(const char* path) const;
  bool writeFile(const Text& path) const { return writeFile(path.chars()); }
  // Writes "Out of boundary ", the text and a line end to standard output and flushes.
  static void reportOutOfBoundary(const Text& text);
  // "%d" in a new buffer of `Derived::toCharsBytes` bytes that the caller owns.
  static char* toChars(int32_t value);

  // ---- Constructors by operation ----
  // Empty, with the kind and capacity (a negative capacity counts as 0).
  static Derived withKind(int32_t kind, int32_t capacity = defaultCapacity);
  static Derived withKind(Kind kind, int32_t capacity = defaultCapacity) {
    return withKind(static_cast<int32_t>(kind), capacity);
  }
  static Derived withKindAndElement(int32_t kind, int32_t capacity, Arg value);
  // Capacity n, kind int (1), the elements 0, 1, ..., n - 1, with n the size of other.
  static Derived indexesOf(const Derived& other);
  // Capacity equal to source's size, source's kind, its elements in reverse order.
  static Derived reversedCopy(const Derived& source);
  // Source elements start..last, last = end + inclusive - 1: a negative last counts back
  // once (still negative: empty), last is clamped to size - 1, a negative start counts
  // back and is clamped to 0. An empty result has kind 0; otherwise the capacity is the
  // count and the kind the source's.
  static Derived slice(const Derived& source, int32_t start, int32_t end, int32_t inclusive);

  // ---- Set operations ----
  // a's elements that compare equal (by a's kind) to no element of b, in order.
  static Derived difference(const Derived& a, const Derived& b);
  static Derived difference(const Derived& a, Arg value);
  // For each element of a, one copy per element of b that compares equal to it.
  static Derived intersection(const Derived& a, const Derived& b);
  // Capacity 16, a's kind; the value once when a contains it, else empty.
  static Derived intersection(const Derived& a, Arg value);
  // Each element of a, then of b, pushed when nothing in the result equals it yet.
  static Derived unionWith(const Derived& a, const Derived& b);
  // A copy of a, then addIfNew of the value.
  static Derived unionWith(const Derived& a, Arg value);
  // a's elements that b lacks (by b's kind), then b's that a lacks (by a's kind), each
  // added with addIfNew.
  static Derived symmetricDifference(const Derived& a, const Derived& b);

  friend Derived operator+(const Derived& a, const Derived& b) {
    Derived result(a);
    result.appendAll(b);
    return result;
  }
  friend Derived operator+(const Derived& a, Arg value) {
    Derived result(a);
    result.push(value);
    return result;
  }
  friend Derived operator-(const Derived& a, const Derived& b) { return difference(a, b); }
  friend Derived operator-(const Derived& a, Arg value) { return difference(a, value); }
  friend Derived operator&(const Derived& a, const Derived& b) { return intersection(a, b); }
  friend Derived operator&(const Derived& a, Arg value) { return intersection(a, value); }
  friend Derived operator|(const Derived& a, const Derived& b) { return unionWith(a, b); }
  friend Derived operator|(const Derived& a, Arg value) { return unionWith(a, value); }
  friend Derived operator^(const Derived& a, const Derived& b) { return symmetricDifference(a, b); }

  // Pushes the value; kind and cursor stay.
  Derived& operator+=(Arg value) {
    push(value);
    return self();
  }
  Derived& operator-=(const Derived& other) { return assignResult(difference(copyOf(self()), copyOf(other))); }
  Derived& operator-=(Arg value) { return assignResult(difference(copyOf(self()), value)); }
  Derived& operator&=(const Derived& other) { return assignResult(intersection(copyOf(self()), copyOf(other))); }
  Derived& operator&=(Arg value) { return assignResult(intersection(copyOf(self()), value)); }
  Derived& operator|=(const Derived& other) { return assignResult(unionWith(copyOf(self()), copyOf(other))); }
  Derived& operator|=(Arg value) { return assignResult(unionWith(copyOf(self()), value)); }
  Derived& operator^=(const Derived& other) { return assignResult(symmetricDifference(copyOf(self()), copyOf(other))); }

 protected:
  // Capacity 16, kind 0, empty.
  TypedArray() { reinit(defaultCapacity); }
  TypedArray(const TypedArray& other);
  TypedArray(TypedArray&& other) noexcept;
  TypedArray& operator=(const TypedArray& other);
  TypedArray& operator=(TypedArray&& other) noexcept;
  ~TypedArray() = default;

  // Fresh storage of `capacity` slots (a negative capacity counts as 0); size, cursor and
  // kind 0. The old storage is released.
  void reinit(int32_t capacity);
  // Makes slot index part of the array (growth rule of the contract) and returns it.
  // REQUIRES: index >= 0.
  Element& grow(int32_t index);
  int compare(Element a, Element b) const { return self().compareElements(a, b); }
  Element* data() noexcept { return elements_.get(); }

  typed_detail::OwnedSlots<Element> elements_;  // the slots
  int32_t size_ = 0;                            // elements in use
  int32_t capacity_ = 0;                        // slots there are
  int32_t cursor_ = 0;                          // the scan position
  int32_t kind_ = 0;                            // the element kind

 private:
  Derived& self() noexcept { return static_cast<Derived&>(*this); }
  const Derived& self() const noexcept { return static_cast<const Derived&>(*this); }
  static Derived copyOf(const Derived& a) { return Derived(a); }
  Derived& assignResult(Derived&& result) {
    self() = static_cast<Derived&&>(result);
    cursor_ = 0;
    return self();
  }
  // The slot handed out by `slot` for a negative index.
  static Element scratch;
  // The first element that compares equal to wanted, -1 when none.
  int32_t indexOfElement(Element wanted) const;
  // How many elements of `in` compare equal to x by the kind of `by` (x on the left),
  // counting no further than `enough`.
  static int32_t matchesIn(const Derived& by, Element x, const Derived& in, int32_t enough);
  // Removes start..last, both already inside the array.
  void eraseSpan(int32_t start, int32_t last) noexcept;
  void sortSpan(int32_t lo, int32_t hi);
  void copyFrom(const TypedArray& other);
};

}  // namespace mg
