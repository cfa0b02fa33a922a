#include "runtime/typed/int_array.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "runtime/util/convert.hpp"

namespace mg {
namespace {

using typed_detail::leadingInt;

constexpr int32_t kindInt = 1;
constexpr int32_t kindNumber = 2;
constexpr int32_t kindNatural = 3;
constexpr int32_t kindText = 16;
constexpr int32_t kindObject = 50;

const char* charsOf(IntArray::Slot slot) { return reinterpret_cast<const char*>(slot); }

// Keeps the low 32 bits and drops the rest, so a slot ending in 0xFFFFFFFF reads as -1 whatever
// its upper half holds.
int32_t low32(IntArray::Slot slot) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(slot))); }

bool isNumericKind(int32_t kind) { return kind == kindInt || kind == kindNumber || kind == kindNatural; }

// Compares rather than subtracts, because INT32_MIN - 1 would overflow.
int orderOf(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

IntArray::IntArray(int32_t value) {
  kind_ = kindInt;
  push(value);
}

IntArray::IntArray(const char* s) {
  kind_ = kindText;
  push(s);
}

IntArray::IntArray(const char* const* list) {
  // Set before the null check, so a null or empty list still gives a text array.
  kind_ = kindText;
  if (list == nullptr) return;
  for (; *list != nullptr; ++list) push(*list);
}

IntArray::IntArray(std::initializer_list<int32_t> values) {
  kind_ = kindInt;
  for (int32_t v : values) push(v);
}

IntArray::IntArray(std::initializer_list<const char*> texts) {
  kind_ = kindText;
  for (const char* t : texts) push(t);
}

IntArray IntArray::withElement(Value value) {
  IntArray result;
  result.push(value);
  return result;
}

IntArray IntArray::withKindAndElement(int32_t kind, Value value) {
  return withKindAndElement(kind, defaultCapacity, value);
}

IntArray IntArray::withKindAndText(int32_t kind, int32_t capacity, const Text& first) {
  return withKindAndElement(kind, capacity, first.chars());
}

int IntArray::compareElements(Slot a, Slot b) const {
  switch (kind_) {
    case kindInt:
    case kindNumber:
    case kindNatural:
      return orderOf(low32(a), low32(b));
    case kindText: {
      const char* s = charsOf(a);
      const char* t = charsOf(b);
      // isNumericText rejects null, so nil never takes the numeric path.
      if (isNumericText(s) && isNumericText(t)) {
        // Two numeric texts are ordered by integer value: "10" comes after "9", where strcmp would
        // put it first.
        return orderOf(toInt(realOf(s)), toInt(realOf(t)));
      }
      // Nil sorts before every text and equals another nil; strcmp must not be given null.
      if (s == nullptr || t == nullptr) return orderOf(s != nullptr, t != nullptr);
      int c = std::strcmp(s, t);
      // strcmp promises only a sign, so the result is brought to -1, 0 or 1 like orderOf().
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default:
      return 0;
  }
}

char* IntArray::copyChars(const Text& t) {
  auto length = static_cast<size_t>(t.length());
  char* copy = new char[length + 1];
  // The extra byte carries the terminating NUL, which later readers of the slot rely on.
  std::memcpy(copy, t.chars(), length + 1);
  return copy;
}

void IntArray::pushCopy(const Text& t) { push(copyChars(t)); }

IntArray IntArray::intersection(const IntArray& a, const Text& t) {
  IntArray result;
  result.kind_ = a.kind_;
  // The result holds at most one element, a fresh copy of t rather than the pointer stored in a.
  if (a.contains(t.chars())) result.push(copyChars(t));
  return result;
}

IntArray IntArray::unionWith(const IntArray& a, const Text& t) {
  IntArray result(a);
  if (!result.contains(t.chars())) result.push(copyChars(t));
  return result;
}

IntArray& IntArray::operator+=(const IntArray& other) {
  appendAll(other);
  return *this;
}

// ---- Aggregates ----

namespace {

// Kinds that are neither numeric nor text read as 0, so they add nothing to a sum.
int32_t readingOf(int32_t kind, IntArray::Slot slot) {
  if (isNumericKind(kind)) return low32(slot);
  if (kind == kindText) return leadingInt(charsOf(slot));
  return 0;
}

}  // namespace

int32_t IntArray::min() const {
  // An empty array gives this starting value back; max() likewise gives INT32_MIN.
  int32_t result = INT32_MAX;
  for (int32_t i = 0; i < size_; ++i) {
    int32_t reading = readingOf(kind_, elements_[static_cast<size_t>(i)]);
    if (reading < result) result = reading;
  }
  return result;
}

int32_t IntArray::max() const {
  int32_t result = INT32_MIN;
  for (int32_t i = 0; i < size_; ++i) {
    int32_t reading = readingOf(kind_, elements_[static_cast<size_t>(i)]);
    if (reading > result) result = reading;
  }
  return result;
}

int32_t IntArray::sum() const {
  // Unsigned, so that overflow wraps instead of being undefined: INT32_MAX plus 1 gives INT32_MIN.
  uint32_t total = 0;
  for (int32_t i = 0; i < size_; ++i) {
    total += static_cast<uint32_t>(readingOf(kind_, elements_[static_cast<size_t>(i)]));
  }
  return static_cast<int32_t>(total);
}

// ---- Text forms, printing, files ----

Text IntArray::join(const char* separator) const {
  Text out;
  if (kind_ != kindText) return out;
  for (int32_t i = 0; i < size_; ++i) {
    // Tests the text built so far, not the index: "", "a", "b" joined with "," gives "a,b".
    if (!out.isEmpty()) out.append(separator);
    out.append(charsOf(elements_[static_cast<size_t>(i)]));
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const IntArray& array) { return out << array.shortText(); }

const char* IntArray::kindWord() const {
  switch (kind_) {
    case kindInt:
      return "int(";
    case kindNumber:
      return "number(";
    case kindNatural:
      return "natural(";
    case kindText:
      return "text(";
    default:
      return "object(";
  }
}

void IntArray::appendShortElement(Text& out, Slot slot) const {
  if (kind_ == kindInt) {
    out.append(Text(static_cast<int>(low32(slot))));
  } else if (kind_ == kindText) {
    out.append(charsOf(slot));
  } else {
    // Number, natural, object and untyped elements all show as one blank here.
    out.append(" ");
  }
}

void IntArray::appendLongElement(Text& out, Slot slot) const {
  switch (kind_) {
    case kindText:
      out.append(slot == 0 ? "nil" : charsOf(slot));
      return;
    case kindObject:
      out.append("Object");
      return;
    case kindInt:
      out.append(Text(static_cast<int>(low32(slot))));
      return;
    default: {
      // Numeric kinds other than int show their 32-bit value's bits as a pointer would
      // be written; untyped elements show the whole slot.
      uintptr_t bits = isNumericKind(kind_) ? static_cast<uint32_t>(low32(slot)) : static_cast<uintptr_t>(slot);
      char buffer[32] = "0";  // "0x" and 16 digits at most: never cut
      // Zero stays "0" without a prefix. A number element of -1 gives 0xffffffff, as its bits are
      // widened unsigned.
      if (bits != 0) (void)std::snprintf(buffer, sizeof buffer, "0x%" PRIxPTR, bits);
      out.append(buffer);
      return;
    }
  }
}

void IntArray::pushLine(const char* line, std::size_t length) {
  char* piece = new char[length + 1];
  // Copies the byte at line[length] too, so the caller must have a NUL there.
  std::memcpy(piece, line, length + 1);
  push(piece);
}

// Numbers get a newline, while texts are written exactly as held. Objects and null slots write
// nothing and count as success.
bool IntArray::writeElement(std::FILE* file, Slot slot) const {
  if (isNumericKind(kind_)) return std::fprintf(file, "%" PRId32 "\n", low32(slot)) >= 0;
  if (kind_ != kindObject && slot != 0) return std::fputs(charsOf(slot), file) >= 0;
  return true;
}

}  // namespace mg
