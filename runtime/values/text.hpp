// Text: a byte string that owns its characters.
//
// Contract:
// - `length()` is the number of characters before the terminator; `chars()` is never null,
//   always NUL-terminated, and owned by the Text. A Text holds no NUL byte inside its
//   characters: building one from bytes stops at the first NUL (`makeHeap` and
//   `assignIfRoom`, made for bytes already cut there, require that none is left).
// - `charAt` leaves its one-character result in the Text's own slot and returns a reference
//   to it; the reference stays valid until the next `charAt` on the same Text or until the
//   Text is destroyed. A Text is made, and copied, with an empty slot.
// - Assignment (`assign`, `operator=`) replaces the characters and keeps the slot; the new
//   characters are copied before the old buffer is released, so a source that points into
//   the Text's own characters is fine.
// - Texts whose characters pass `isNumericText` compare as numbers when both sides have the
//   same length ("100" equals "1e2"); all others compare as bytes. That ordering is not a
//   strict weak ordering ("9e1" < "100" < "2" < "9e1"), so it must not order standard
//   containers or algorithms. They get the byte order instead: `Text::ByteLess`,
//   `ByteEqual` and `ByteHash` (transparent, so a std::string_view or a character string
//   looks a Text up without a copy), which are also what std::less<Text>,
//   std::equal_to<Text> and std::hash<Text> are, so `std::map<Text, V>` and
//   `std::unordered_map<Text, V>` key by exact bytes, as an Array does. `operator==` and
//   `std::find` keep the numeric-text rule; `std::sort` of Texts needs `Text::ByteLess`.
// - A Text views as a std::string_view of its characters (valid while the Text is
//   unchanged), and is made from one up to its first NUL byte.
// - Short texts live inline in the object; longer ones on the heap, grown geometrically.
//   A Text made by `makeHeap` keeps its characters in the same heap block as the object,
//   right behind its fixed fields; it behaves like any other Text and is released with
//   `delete`.
// - Nothing here throws, except that memory exhaustion propagates as std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

namespace mg {

// A byte string that owns its characters (see the contract at the top of this file).
class Text {
 public:
  // Characters a Text holds without a heap allocation (keys, short lines).
  static constexpr int32_t inlineCapacity = 15;

  constexpr Text() noexcept = default;
  // REQUIRES: s is null or NUL-terminated. A null s gives the empty text.
  Text(const char* s);  // NOLINT: implicit on purpose, texts are written as literals
  // The first `length` bytes of s, or fewer when a NUL comes first; no second scan.
  // REQUIRES: s points to at least `length` readable bytes (or length <= 0).
  Text(const char* s, int32_t length);
  // The characters of s up to its first NUL byte (all of them when it holds none).
  // A view longer than a Text can count is memory exhaustion (std::bad_alloc).
  explicit Text(std::string_view s);
  Text(const Text& other);
  // Leaves `other` empty; the slot moves along with the characters. Characters that a
  // `makeHeap` Text holds in its own block cannot move, so they are copied; memory
  // exhaustion there ends the process, as the move cannot throw.
  Text(Text&& other) noexcept;
  // "1" for true, the empty text for false.
  explicit Text(bool value);
  // A one-character text; the empty text for the NUL character.
  explicit Text(char c);
  // The characters of "%d", "%u" and "%g".
  explicit Text(int value);
  explicit Text(unsigned value);
  explicit Text(double value);
  // Converted to the nearest double first, then "%g".
  explicit Text(uint64_t value);
  // Concatenations: the first operand's characters followed by the second's.
  Text(const Text& first, const Text& second);
  Text(const Text& first, const char* second);
  ~Text();

  // A heap Text holding the first `length` bytes of s, made with one allocation: the
  // characters follow the object's fixed fields in the same block, with room for at
  // least `length` of them. Release it with `delete`; a copy or a move of it is an
  // ordinary Text. The bytes are not scanned for a NUL: the caller cuts them there.
  // REQUIRES: s points to `length` readable bytes, none of them NUL (or length <= 0).
  static Text* makeHeap(const char* s, int32_t length);
  // Every heap Text goes through these, so that `delete` releases a block made by
  // `makeHeap` as a whole: the unsized form does not depend on the object's size.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  // Assignments keep this Text's slot (see the contract).
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  Text& operator=(const char* s);
  Text& assign(const Text& other);
  // REQUIRES: s is null (gives the empty text) or NUL-terminated; it may point into *this.
  Text& assign(const char* s);
  Text& assign(const char* s, int32_t length);
  // The first `length` bytes of s become the characters when they fit the room this Text
  // already has; false, and nothing changed, when they would need a new buffer. As with
  // `makeHeap`, the bytes are not scanned for a NUL.
  // REQUIRES: s points to `length` readable bytes, none of them NUL (or length <= 0).
  bool assignIfRoom(const char* s, int32_t length) noexcept;

  // Characters added at the end; the source may be this Text's own characters.
  Text& append(const char* s);
  Text& append(const Text& other);
  Text& append(const char* s, int32_t length);
  Text& append(char c);

  // The number of characters, and the characters themselves (never null, NUL-terminated).
  int32_t length() const noexcept { return length_; }
  const char* chars() const noexcept { return chars_; }
  // The characters, valid while this Text is unchanged.
  std::string_view view() const noexcept { return {chars_, static_cast<std::size_t>(length_)}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: implicit on purpose

  // The byte order for standard containers and algorithms (see the contract): strict and
  // total, the order of std::string_view (unsigned bytes), with equality and a hash that
  // agree with it.
  struct ByteLess {
    using is_transparent = void;  // looks up by any std::string_view
    // a before b by their bytes.
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
  };
  // Equality of the bytes, the one that agrees with ByteLess.
  struct ByteEqual {
    using is_transparent = void;  // looks up by any std::string_view
    // The same bytes.
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  };
  // A hash of the bytes, the one that agrees with ByteEqual.
  struct ByteHash {
    using is_transparent = void;  // looks up by any std::string_view
    // The hash of the bytes, as std::hash<std::string_view> gives it.
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  // -1, 0 or 1 by the bytes alone.
  int compareBytes(std::string_view other) const noexcept {
    int c = view().compare(other);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // The Text made by the latest `charAt`, null before the first one.
  const Text* charAtSlot() const noexcept { return charAtSlot_; }

  // -1, 0 or 1. Same-length numeric texts compare as numbers, everything else as bytes.
  // REQUIRES: s is NUL-terminated (null counts as the empty string).
  int compare(const char* s) const;
  // 0 when equal; otherwise only the sign carries meaning.
  int compareNoCase(const char* s) const;

  // The comparisons by `compare`: same-length numeric texts as numbers, others as bytes.
  bool operator==(const char* s) const { return compare(s) == 0; }
  bool operator!=(const char* s) const { return compare(s) != 0; }
  bool operator<(const char* s) const { return compare(s) < 0; }
  bool operator<=(const char* s) const { return compare(s) <= 0; }
  bool operator>(const char* s) const { return compare(s) > 0; }
  bool operator>=(const char* s) const { return compare(s) >= 0; }
  bool operator==(const Text& t) const { return compare(t.chars_) == 0; }
  bool operator!=(const Text& t) const { return compare(t.chars_) != 0; }
  bool operator<(const Text& t) const { return compare(t.chars_) < 0; }
  bool operator<=(const Text& t) const { return compare(t.chars_) <= 0; }
  bool operator>(const Text& t) const { return compare(t.chars_) > 0; }
  bool operator>=(const Text& t) const { return compare(t.chars_) >= 0; }

  // A text is true when not empty, except that a numeric text is true only when its value
  // is not 0: "0", "00" and "0e5" are false.
  bool operator==(bool b) const;
  bool operator!=(bool b) const { return !(*this == b); }
  // Equal only when the characters pass the numeric-text test and `toReal` equals x, so
  // "-1" never equals -1 and "1.5" never equals 1.5.
  bool operator==(int x) const;
  bool operator!=(int x) const { return !(*this == x); }
  bool operator==(double x) const;
  bool operator!=(double x) const { return !(*this == x); }

  // No characters.
  bool isEmpty() const noexcept { return length_ == 0; }
  // The terminator for the empty text.
  char firstChar() const noexcept { return chars_[0]; }
  // 0.0 for the empty text, else the decimal prefix of the characters read as a real.
  double toReal() const;
  // The leading decimal integer of the characters (after blanks and a sign), 0 when there
  // is none; values beyond 32 bits saturate at the limits.
  int32_t toInt() const;
  // `toReal` truncated toward zero to 64 bits; the result is its low 32 bits.
  int32_t toIntViaReal() const;
  bool isNumeric() const;

  // A one-character text for 0 <= index < length, else the empty text.
  const Text& charAt(int32_t index) const;
  // Replaces the character at index by t's first one; an index at or past the end appends
  // all of t. An empty t or a negative index changes nothing.
  Text& setCharAt(int32_t index, const Text& t);

  // ---- Constructors by operation; the source is never changed. ----
  static Text lowerCopy(const Text& t);
  static Text upperCopy(const Text& t);
  // First byte upper-cased, the rest unchanged.
  static Text capitalizedCopy(const Text& t);
  // A part of t: negative positions count back from the length, an exclusive end of 0
  // stays 0, and (start 0, end 0) is always empty.
  static Text slice(const Text& t, int32_t start, int32_t end, bool inclusive);
  // Drops trailing bytes whose signed 8-bit value is at most 32: controls, blank and every
  // byte from 0x80 up.
  static Text trimRight(const Text& t);
  // Leading / both-end trims drop only tab, line feed, vertical tab, carriage return, blank.
  static Text trimLeft(const Text& t);
  static Text trim(const Text& t);
  // The empty text for a count of zero or less.
  static Text repeat(const Text& t, int32_t count);

  // ---- Operations on this text. ----
  // The characters start..last, both included; last is clamped to the end.
  // A negative start counts as 0.
  Text rangeChars(int32_t start, int32_t last) const;
  Text charsFrom(int32_t start) const;
  // s before the character at position; position <= 0 prepends, >= length appends.
  Text& insertAt(int32_t position, const char* s);
  Text& insertAt(int32_t position, const Text& s);
  // Smallest index >= from where s occurs, -1 when none. An empty s is found at from when
  // from <= length. A negative from counts as 0.
  int32_t find(const char* s, int32_t from = 0) const;
  int32_t findNoCase(const char* s, int32_t from = 0) const;
  bool contains(const char* s) const { return find(s, 0) != -1; }
  bool contains(const Text& s) const { return find(s.chars_, 0) != -1; }
  // Every non-overlapping occurrence, left to right. Replacing the whole text by nothing
  // gives the empty text. An empty `from` text changes nothing.
  Text& replaceAll(const char* from, const char* to);
  Text& replaceAll(const Text& from, const Text& to);
  // Replaces start..(end + inclusive - 1) by s; negative positions count back from the
  // length. An empty range right at start inserts, a start past the end appends.
  Text& replaceSpan(int32_t start, int32_t end, const char* s, int32_t inclusive);
  Text& replaceSpan(int32_t start, int32_t end, const Text& s, int32_t inclusive);
  // The text becomes s repeated count times (empty for a count of zero or less).
  Text& assignRepeat(const char* s, int32_t count);

 private:
  // Makes room for `capacity` characters plus the terminator, keeping the current ones.
  void reserve(int32_t capacity);
  // Replaces the characters with the n bytes at s, which may lie inside this Text.
  void replaceWith(const char* s, int32_t n);
  // Frees a separate character buffer; the characters then live in `inline_` again.
  void releaseHeap() noexcept;
  // True while the characters start at `inline_`: no separate buffer to free. In a
  // `makeHeap` Text they may run on past the object's end into the rest of its block,
  // which `capacity_` covers; they are reached only through `chars_`.
  bool isInline() const noexcept { return chars_ == inline_; }

  int32_t length_ = 0;
  int32_t capacity_ = inlineCapacity;  // characters that fit, terminator not counted
  char* chars_ = inline_;
  mutable Text* charAtSlot_ = nullptr;
  // Last member on purpose: `makeHeap` extends it into the rest of the block.
  char inline_[inlineCapacity + 1] = {};
};

// Decimal digits and at most one lower-case 'e' that is not the first character. The empty
// string passes; a null pointer does not.
bool isNumericText(const char* s);

// Case-insensitive comparison of the first n bytes: -1 when a is shorter than n, else 1 when
// b is; else, at the first position where the lower-case forms differ, the original byte of
// a minus that of b (both as signed 8-bit values); else 0.
// REQUIRES: a and b are NUL-terminated.
int compareNoCaseN(const char* a, const char* b, int32_t n);

// 0.0 for the empty (or null) string, else the decimal prefix read as a real.
double realOf(const char* s);

// Writes the characters.
std::ostream& operator<<(std::ostream& out, const Text& text);

}  // namespace mg

// Standard containers key Texts by their bytes (see the contract).
template <>
struct std::less<mg::Text> : mg::Text::ByteLess {};
template <>
struct std::equal_to<mg::Text> : mg::Text::ByteEqual {};
template <>
struct std::hash<mg::Text> : mg::Text::ByteHash {};
