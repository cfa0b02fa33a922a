// Text core: storage, construction, assignment, append, comparison, charAt.
#include "runtime/values/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <type_traits>

namespace mg {

namespace {

constexpr int32_t maxLength = std::numeric_limits<int32_t>::max() - 1;

// The bytes before the first NUL among the first `limit` bytes.
int32_t boundedLength(const char* s, int32_t limit) {
  if (s == nullptr || limit <= 0) return 0;
  const void* nul = std::memchr(s, '\0', static_cast<size_t>(limit));
  return nul == nullptr ? limit : static_cast<int32_t>(static_cast<const char*>(nul) - s);
}

int32_t checkedLength(size_t n) {
  if (n > static_cast<size_t>(maxLength)) throw std::bad_alloc();
  return static_cast<int32_t>(n);
}

int32_t stringLength(const char* s) { return s == nullptr ? 0 : checkedLength(std::strlen(s)); }

bool pointsInto(const char* p, const char* begin, const char* end) {
  std::less_equal<const char*> le;
  return le(begin, p) && le(p, end);
}

}  // namespace

Text::Text(const char* s) { replaceWith(s, stringLength(s)); }

Text::Text(std::string_view s) {
  if (s.size() > static_cast<std::size_t>(INT32_MAX - 1)) throw std::bad_alloc();
  assign(s.data(), static_cast<int32_t>(s.size()));
}

Text::Text(const char* s, int32_t length) { replaceWith(s, boundedLength(s, length)); }

Text::Text(const Text& other) { replaceWith(other.chars_, other.length_); }

Text::Text(Text&& other) noexcept : length_(other.length_), charAtSlot_(other.charAtSlot_) {
  if (!other.isInline()) {
    chars_ = other.chars_;
    capacity_ = other.capacity_;
    other.chars_ = other.inline_;
    other.capacity_ = inlineCapacity;
  } else if (other.length_ <= inlineCapacity) {
    std::memcpy(inline_, other.chars_, static_cast<size_t>(other.length_) + 1);
  } else {
    // A makeHeap Text's characters belong to its block; they are copied, and its
    // trailing room stays with it.
    chars_ = new char[static_cast<size_t>(other.length_) + 1];
    capacity_ = other.length_;
    std::memcpy(chars_, other.chars_, static_cast<size_t>(other.length_) + 1);
  }
  other.length_ = 0;
  other.chars_[0] = '\0';
  other.charAtSlot_ = nullptr;
}

Text::Text(bool value) {
  if (value) replaceWith("1", 1);
}

Text::Text(char c) {
  if (c != '\0') replaceWith(&c, 1);
}

Text::Text(int value) {
  char buffer[16];
  replaceWith(buffer, std::snprintf(buffer, sizeof buffer, "%d", value));
}

Text::Text(unsigned value) {
  char buffer[16];
  replaceWith(buffer, std::snprintf(buffer, sizeof buffer, "%u", value));
}

Text::Text(double value) {
  // "%g" keeps six significant digits, so 32 bytes hold every form ("-1.23457e+308").
  char buffer[32];
  replaceWith(buffer, std::snprintf(buffer, sizeof buffer, "%g", value));
}

Text::Text(uint64_t value) : Text(static_cast<double>(value)) {}

Text::Text(const Text& first, const Text& second) {
  reserve(checkedLength(static_cast<size_t>(first.length_) + static_cast<size_t>(second.length_)));
  append(first.chars_, first.length_);
  append(second.chars_, second.length_);
}

Text::Text(const Text& first, const char* second) {
  int32_t n = stringLength(second);
  reserve(checkedLength(static_cast<size_t>(first.length_) + static_cast<size_t>(n)));
  append(first.chars_, first.length_);
  append(second, n);
}

Text::~Text() {
  delete charAtSlot_;
  releaseHeap();
}

void* Text::operator new(std::size_t size) { return ::operator new(size); }

void Text::operator delete(void* block) noexcept { ::operator delete(block); }

Text* Text::makeHeap(const char* s, int32_t length) {
  static_assert(std::is_standard_layout_v<Text>, "the characters' offset must be fixed");
  constexpr size_t header = offsetof(Text, inline_);
  int32_t n = length < 0 ? 0 : length;
  // The usual allocator hands out blocks in 16-byte steps less an 8-byte header, so the
  // request is rounded up to the end of its step: the room after the characters costs
  // nothing and lets a later line of a few more characters take this Text's place.
  size_t bytes = ((header + static_cast<size_t>(n) + 1 + 8 + 15) & ~size_t{15}) - 8;
  if (bytes < sizeof(Text)) bytes = sizeof(Text);
  void* block = Text::operator new(bytes);
  Text* text = ::new (block) Text();
  // The characters start where inline_ does and run on to the end of the block; the
  // pointer is taken from the block, whose whole extent it may cover.
  text->chars_ = static_cast<char*>(block) + header;
  text->capacity_ = static_cast<int32_t>(std::min<size_t>(bytes - header - 1, maxLength));
  if (n > 0) std::memcpy(text->chars_, s, static_cast<size_t>(n));
  text->chars_[n] = '\0';
  text->length_ = n;
  return text;
}

// Self-assignment needs no test of its own: assign takes a source inside this Text's
// characters, so they are moved onto themselves and stay.
Text& Text::operator=(const Text& other) { return assign(other); }  // NOLINT(bugprone-unhandled-self-assignment)

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  if (other.isInline()) {
    // Copied into our own room (which may be too small for a makeHeap Text's
    // characters: then a buffer is made).
    replaceWith(other.chars_, other.length_);
  } else {
    releaseHeap();
    chars_ = other.chars_;
    capacity_ = other.capacity_;
    length_ = other.length_;
    other.chars_ = other.inline_;
    other.capacity_ = inlineCapacity;
  }
  other.length_ = 0;
  other.chars_[0] = '\0';
  return *this;
}

Text& Text::operator=(const char* s) { return assign(s); }

Text& Text::assign(const Text& other) {
  replaceWith(other.chars_, other.length_);
  return *this;
}

Text& Text::assign(const char* s) {
  replaceWith(s, stringLength(s));
  return *this;
}

Text& Text::assign(const char* s, int32_t length) {
  replaceWith(s, boundedLength(s, length));
  return *this;
}

bool Text::assignIfRoom(const char* s, int32_t length) noexcept {
  int32_t n = length < 0 ? 0 : length;
  if (n > capacity_) return false;
  if (n > 0) std::memmove(chars_, s, static_cast<size_t>(n));
  length_ = n;
  chars_[n] = '\0';
  return true;
}

Text& Text::append(const char* s) { return append(s, stringLength(s)); }

Text& Text::append(const Text& other) { return append(other.chars_, other.length_); }

Text& Text::append(const char* s, int32_t length) {
  int32_t n = boundedLength(s, length);
  if (n == 0) return *this;
  int32_t newLength = checkedLength(static_cast<size_t>(length_) + static_cast<size_t>(n));
  if (newLength > capacity_) {
    // Growing may move our buffer; a source inside it must follow.
    bool own = pointsInto(s, chars_, chars_ + length_);
    ptrdiff_t offset = own ? s - chars_ : 0;
    reserve(newLength);
    if (own) s = chars_ + offset;
  }
  std::memmove(chars_ + length_, s, static_cast<size_t>(n));
  length_ = newLength;
  chars_[length_] = '\0';
  return *this;
}

Text& Text::append(char c) {
  if (c == '\0') return *this;
  return append(&c, 1);
}

namespace {

// Same-length numeric texts compare as numbers: true with -1, 0 or 1 in order when they do.
bool numericOrder(const char* mine, int32_t length, const char* s, int& order) {
  if (std::strlen(s) != static_cast<size_t>(length) || !isNumericText(mine) || !isNumericText(s)) {
    return false;
  }
  double a = std::atof(mine);
  double b = std::atof(s);
  order = a == b ? 0 : (a > b ? 1 : -1);
  return true;
}

}  // namespace

int Text::compare(const char* s) const {
  if (s == nullptr) s = "";
  if (int order = 0; numericOrder(chars_, length_, s, order)) return order;
  int r = std::strcmp(chars_, s);
  return (r > 0) - (r < 0);
}

int Text::compareNoCase(const char* s) const {
  if (s == nullptr) s = "";
  if (int order = 0; numericOrder(chars_, length_, s, order)) return order;
  const unsigned char* a = reinterpret_cast<const unsigned char*>(chars_);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
  for (;; ++a, ++b) {
    int la = std::tolower(*a);
    int lb = std::tolower(*b);
    if (la != lb || la == 0) return la - lb;
  }
}

bool Text::operator==(bool b) const {
  bool truth = isNumeric() ? toReal() != 0.0 : length_ != 0;
  return truth == b;
}

bool Text::operator==(int x) const { return isNumeric() && toReal() == static_cast<double>(x); }

bool Text::operator==(double x) const { return isNumeric() && toReal() == x; }

double Text::toReal() const { return length_ == 0 ? 0.0 : std::atof(chars_); }

bool Text::isNumeric() const { return isNumericText(chars_); }

const Text& Text::charAt(int32_t index) const {
  char c = (index >= 0 && index < length_) ? chars_[index] : '\0';
  // The slot object is reused: a reference taken from an earlier charAt then reads the
  // latest character instead of dangling.
  if (charAtSlot_ == nullptr) {
    charAtSlot_ = new Text(c);
  } else if (c == '\0') {
    charAtSlot_->replaceWith("", 0);
  } else {
    charAtSlot_->replaceWith(&c, 1);
  }
  return *charAtSlot_;
}

Text& Text::setCharAt(int32_t index, const Text& t) {
  if (t.length_ == 0 || index < 0) return *this;
  if (index >= length_) return append(t);
  chars_[index] = t.chars_[0];
  return *this;
}

void Text::reserve(int32_t capacity) {
  if (capacity <= capacity_) return;
  int64_t grown = static_cast<int64_t>(capacity_) * 2;
  int32_t newCapacity = grown > capacity ? static_cast<int32_t>(std::min<int64_t>(grown, maxLength)) : capacity;
  char* fresh = new char[static_cast<size_t>(newCapacity) + 1];
  std::memcpy(fresh, chars_, static_cast<size_t>(length_) + 1);
  releaseHeap();
  chars_ = fresh;
  capacity_ = newCapacity;
}

void Text::replaceWith(const char* s, int32_t n) {
  if (n <= 0) {
    length_ = 0;
    chars_[0] = '\0';
    return;
  }
  if (n <= capacity_) {
    std::memmove(chars_, s, static_cast<size_t>(n));
  } else {
    // Copy first, release after: s may point into the old buffer.
    char* fresh = new char[static_cast<size_t>(n) + 1];
    std::memcpy(fresh, s, static_cast<size_t>(n));
    releaseHeap();
    chars_ = fresh;
    capacity_ = n;
  }
  length_ = n;
  chars_[n] = '\0';
}

void Text::releaseHeap() noexcept {
  if (!isInline()) delete[] chars_;
  chars_ = inline_;
  capacity_ = inlineCapacity;
}

bool isNumericText(const char* s) {
  if (s == nullptr) return false;
  bool seenE = false;
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') continue;
    if (*p == 'e' && !seenE && p != s) {
      seenE = true;
      continue;
    }
    return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const Text& text) { return out.write(text.chars(), text.length()); }

}  // namespace mg
