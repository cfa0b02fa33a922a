/*
 * Keeps an ordered list of values under text keys in two forms: while sequentialKeys_ holds, a key
 * is just its element's index and no text is stored; otherwise keys_ runs parallel to values_.
 * Pushes go through appendAutomatic or, for pairs, findKey and appendElement, and lookups by text
 * go through findKey, which picks the form to search. storeKeys() leaves the compact form and
 * dropKeysIfSequential() returns to it. Because storeKeys() writes one key per value present, it
 * has to run before values_ changes length. nextKey_ and cursor_ are separate state that the
 * element primitives leave alone.
 */
#include "runtime/arrays/array.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

#include "runtime/arrays/key_decimal.hpp"
#include "runtime/values/globals.hpp"
#include "runtime/values/reports.hpp"

namespace mg {

// constinit makes the compiler reject an initialiser that would have to run code, so both objects
// are ready before other initialisation can touch them.
constinit thread_local Array nullArray{};
constinit thread_local Dyn missingValue{false};

namespace {

// Writes s to standard output for `print`. A line that cannot be written is lost: printing
// has no result to report it through, so the write's result is not looked at.
void writeOut(const char* s) { (void)std::fputs(s, stdout); }

// True when s reads exactly decimal(n) with n >= 0: digits only, no sign, no leading zero.
bool isDecimalOf(const char* s, int32_t n) { return std::strcmp(s, Decimal(n).chars) == 0; }

// The index a key names while keys read 0..size-1: the canonical decimal form of a number
// below size, else -1 (any other text matches no key there).
int32_t sequentialIndex(const char* key, int32_t size) {
  if (key == nullptr || key[0] == '\0') return -1;
  // Decimal keys have no leading zeros, so "0" is index 0 of a non-empty Array while "07" matches
  // nothing.
  if (key[0] == '0') return key[1] == '\0' && size > 0 ? 0 : -1;
  // 64 bits are enough for any key length: n is below size before each step, so n * 10 + 9 cannot
  // overflow.
  int64_t n = 0;
  for (const char* p = key; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    // Stops as soon as the number is too large, however many digits follow. With size 12, "12"
    // gives 1, then 12, and misses; "11" gives 11.
    if (n >= size) return -1;
  }
  return static_cast<int32_t>(n);
}

// atoi's reading, without its undefined overflow: blanks, a sign, digits up to the first
// non-digit; the value wraps to 32 bits.
int32_t leadingInteger(const char* s) {
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint32_t n = 0;
  // Unsigned arithmetic wraps by definition where signed would be undefined: "4294967297" reads as
  // 1.
  for (; *s >= '0' && *s <= '9'; ++s) n = n * 10u + static_cast<uint32_t>(*s - '0');
  return static_cast<int32_t>(negative ? 0u - n : n);
}

// Saturates, since adding one to the largest int32_t is undefined; a cursor there stays past the
// end.
int32_t incremented(int32_t n) { return n == INT32_MAX ? n : n + 1; }

}  // namespace

// ---- Construction and assignment ----

Array::Array(const char* const* argv) {
  if (argv == nullptr) return;
  for (const char* const* p = argv; *p != nullptr; ++p) pushText(*p);
}

Array::Array(const Dyn& value) { push(value); }

Array::Array(std::initializer_list<ListValue> values) {
  reserve(static_cast<int32_t>(values.size()));
  for (const ListValue& v : values) push(v.value);
}

// The copy brings a's nextKey_ along, so v continues a's numbering instead of starting at 0.
Array::Array(const Array& a, const Dyn& v) : Array(a) { push(v); }

Array::Array(const Array& source, int32_t start, int32_t end, int32_t inclusive)
    : Array(slice(source, start, end, inclusive)) {}

Array::Array(const Array& other)
    : keys_(other.keys_),
      values_(other.values_),
      nextKey_(other.nextKey_),
      cursor_(0),
      sequentialKeys_(other.sequentialKeys_) {}

Array::Array(Array&& other) noexcept
    : keys_(std::move(other.keys_)),
      values_(std::move(other.values_)),
      nextKey_(other.nextKey_),
      cursor_(0),
      sequentialKeys_(other.sequentialKeys_) {
  // Moved-from members are only valid, not known to be empty, and the plain fields still hold
  // their old numbers. Clearing makes other a consistent empty Array again, with the flag set.
  other.clear();
}

Array& Array::operator=(const Array& other) {
  if (this != &other) {
    Array copy(other);  // other may live inside one of this Array's own values
    *this = std::move(copy);
  }
  // Also reached on self-assignment, which keeps the elements but still rewinds the cursor.
  cursor_ = 0;
  return *this;
}

Array& Array::operator=(Array&& other) noexcept {
  if (this != &other) {
    keys_ = std::move(other.keys_);
    values_ = std::move(other.values_);
    nextKey_ = other.nextKey_;
    sequentialKeys_ = other.sequentialKeys_;
    other.clear();
  }
  cursor_ = 0;
  return *this;
}

Array& Array::operator=(const char* const* argv) {
  Array fresh(argv);  // argv may hold this Array's own characters
  *this = std::move(fresh);
  return *this;
}

Array& Array::operator=(const Dyn& value) {
  if (value.kind() == Kind::array) {
    // The value may be an element of this Array, so its nested Array is copied out before the old
    // values are released.
    Array copy(*value.arrayPointer());
    *this = std::move(copy);
    return *this;
  }
  // value may be one of this Array's elements, which clear() destroys.
  Dyn copy(value);  // NOLINT(performance-unnecessary-copy-initialization)
  clear();
  push(copy);
  return *this;
}

void Array::clear() noexcept {
  keys_.clear();
  values_.clear();
  nextKey_ = 0;
  cursor_ = 0;
  // No elements means no key that differs from its index, so the compact form holds again.
  sequentialKeys_ = true;
}

// ---- Adding elements ----

void Array::push(const Dyn& value) {
  // A pair without a value pointer is not put under its key; it falls through and is appended like
  // any plain value.
  if (const Dyn::Pair* pair = value.pairPointer(); pair != nullptr && pair->value != nullptr) {
    int32_t found = findKey(pair->key);
    if (found >= 0) {
      values_[static_cast<size_t>(found)] = *pair->value;
    } else {
      // nextKey_ does not move here, so a pair whose key is a number does not reserve that number
      // against later pushes.
      appendElement(pair->key, *pair->value);
    }
    return;
  }
  // The copy is complete before the vector grows, so value may refer to an element of this Array.
  appendAutomatic(Dyn(value));
}

void Array::pushText(const char* s) {
  size_t n = s == nullptr ? 0 : std::strlen(s);
  // More characters than a Text can count is memory exhaustion, as for any Text.
  if (n > static_cast<size_t>(INT32_MAX - 1)) throw std::bad_alloc();
  appendTextPiece(s, static_cast<int32_t>(n));
}

void Array::appendAutomatic(Dyn&& value) {
  // The flag alone is not enough. Appending the pair key "0" to an empty Array keeps the flag but
  // leaves nextKey_ at 0 with size 1; the next push gets "0" again, which is not its index 1, so
  // the texts must be stored.
  if (sequentialKeys_ && nextKey_ == size()) {
    values_.push_back(std::move(value));
  } else {
    // Must come before the value is added, or storeKeys() would write a key for the new element as
    // well and keys_ would end up one longer than values_.
    storeKeys();
    keys_.push_back(Text(Decimal(nextKey_).chars));
    values_.push_back(std::move(value));
  }
  ++nextKey_;
}

void Array::appendTextPiece(const char* s, int32_t length) {
  // One heap block per element: the Text and its characters together.
  appendAutomatic(Dyn::adoptText(Text::makeHeap(s, length)));
}

// ---- Reading elements ----

Dyn Array::at(int32_t index) const {
  if (index < 0 || index >= size()) return Dyn(false);
  return values_[static_cast<size_t>(index)];
}

Text Array::keyAt(int32_t index) const {
  if (index < 0 || index >= size()) return Text();
  if (sequentialKeys_) return Text(static_cast<int>(index));
  return keys_[static_cast<size_t>(index)];
}

Dyn& Array::missing() {
  runtimeStatus = Dyn(true);
  return missingValue;
}

Dyn& Array::item(int32_t key) {
  if (sequentialKeys_) {
    // Keys read 0..size-1, so the "%d" form of key matches exactly element key.
    if (key >= 0 && key < size()) return values_[static_cast<size_t>(key)];
    return missing();
  }
  // With stored keys a negative number can match: item(-3) looks for a key reading "-3". In the
  // compact form it never does.
  int32_t found = findKey(Decimal(key).chars);
  return found >= 0 ? values_[static_cast<size_t>(found)] : missing();
}

Dyn& Array::item(const Text& key) {
  int32_t found = findKey(key);
  return found >= 0 ? values_[static_cast<size_t>(found)] : missing();
}

Dyn& Array::item(const char* key) {
  if (key == nullptr) return missing();
  int32_t found = findKey(key);
  return found >= 0 ? values_[static_cast<size_t>(found)] : missing();
}

const Dyn* Array::find(int32_t key) const {
  // Chooses between index and text search as item() does, but a miss gives null and leaves
  // runtimeStatus alone.
  int32_t found = sequentialKeys_ ? (key >= 0 && key < size() ? key : -1) : findKey(Decimal(key).chars);
  return found >= 0 ? &values_[static_cast<size_t>(found)] : nullptr;
}

const Dyn* Array::find(const Text& key) const {
  int32_t found = findKey(key);
  return found >= 0 ? &values_[static_cast<size_t>(found)] : nullptr;
}

const Dyn* Array::find(const char* key) const {
  int32_t found = findKey(key);
  return found >= 0 ? &values_[static_cast<size_t>(found)] : nullptr;
}

// Casting const away is allowed because this overload runs on a non-const Array, whose elements
// are not const either.
Dyn* Array::find(int32_t key) { return const_cast<Dyn*>(std::as_const(*this).find(key)); }
Dyn* Array::find(const Text& key) { return const_cast<Dyn*>(std::as_const(*this).find(key)); }
Dyn* Array::find(const char* key) { return const_cast<Dyn*>(std::as_const(*this).find(key)); }

bool Array::keyEquals(int32_t index, const char* key) const {
  if (sequentialKeys_) return isDecimalOf(key, index);
  return std::strcmp(keys_[static_cast<size_t>(index)].chars(), key) == 0;
}

int32_t Array::findKey(const char* key) const {
  if (key == nullptr) return -1;
  if (sequentialKeys_) return sequentialIndex(key, size());
  return keys_.find(key, std::strlen(key));
}

int32_t Array::findKey(const Text& key) const {
  if (sequentialKeys_) return sequentialIndex(key.chars(), size());
  return keys_.find(key.chars(), static_cast<size_t>(key.length()));
}

// ---- Cursor ----

Dyn Array::first() {
  cursor_ = 0;
  return at(0);
}

Dyn Array::last() {
  // On an empty Array the cursor stays at 1, past the end, so current() gives false.
  cursor_ = 1;
  if (size() == 0) return Dyn(false);
  cursor_ = size() - 1;
  return at(cursor_);
}

Dyn Array::next() {
  cursor_ = incremented(cursor_);
  // Stopping at size lets previous() return to the last element: with 3 elements, next() from 2
  // gives false at 3, and previous() then reads element 2.
  if (cursor_ >= size()) cursor_ = size();
  return at(cursor_);
}

Dyn Array::previous() {
  if (cursor_ <= 0) {
    cursor_ = 0;
    return Dyn(false);
  }
  // The cursor may be well past the end after advance() or a removal. From 7 with 3 elements this
  // gives 6 and false, not the last element.
  --cursor_;
  return at(cursor_);
}

Dyn Array::current() const { return at(cursor_); }

Text Array::currentKey() const { return keyAt(cursor_); }

int32_t Array::currentKeyNumber() const {
  if (cursor_ < 0 || cursor_ >= size()) return -1;
  if (sequentialKeys_) return cursor_;
  // A stored key need not be a number: "12ab" reads as 12 and "abc" as 0.
  return leadingInteger(keys_[static_cast<size_t>(cursor_)].chars());
}

bool Array::advance() noexcept {
  // Unlike next(), this does not stop at size, so repeated calls past the end move the cursor
  // further away.
  cursor_ = incremented(cursor_);
  return cursor_ < size();
}

// ---- Slices, joins and text forms ----

Array Array::slice(const Array& source, int32_t start, int32_t end, int32_t inclusive) {
  Array result;
  int64_t n = source.size();
  if (n == 0) return result;
  // Computed in 64 bits because end + inclusive can leave the 32-bit range. With 5 elements, (1,
  // 3, 0) gives e = 2 and copies elements 1 and 2; (0, 0, 0) gives e = -1, which becomes 4 and
  // copies everything.
  int64_t e = static_cast<int64_t>(end) + inclusive - 1;
  if (e < 0) e += n;
  // The size is added only once, so an end still in front of element 0 gives an empty result.
  if (e < 0) return result;
  if (e >= n) e = n - 1;
  int64_t s = start;
  // With 5 elements a start of -2 becomes 3, and -9 is clamped to 0.
  if (s < 0) s = s + n < 0 ? 0 : s + n;
  if (e < s || s >= n) return result;

  result.values_.assign(source.values_.begin() + s, source.values_.begin() + e + 1);
  if (source.sequentialKeys_) {
    // Every key is automatic, so renumbering gives 0..count-1 again.
    result.nextKey_ = result.size();
  } else {
    result.keys_.assign(std::vector<Text>(source.keys_.begin() + s, source.keys_.begin() + e + 1));
    // The flag must drop before renumber(), which returns early while it is set and would leave
    // the copied keys as they were.
    result.sequentialKeys_ = false;
    result.renumber();
  }
  return result;
}

Text Array::join(const char* separator) const {
  Text out;
  for (const Dyn& value : values_) {
    const Text* text = value.textPointer();
    if (text == nullptr) continue;
    if (!out.isEmpty()) out.append(separator);
    out.append(*text);
  }
  return out;
}

void Array::appendPairs(Text& out, bool valuesAsChars) const {
  for (int32_t i = 0; i < size(); ++i) {
    if (i > 0) out.append(", ");
    if (sequentialKeys_) {
      out.append(Decimal(i).chars);
    } else {
      out.append(keys_[static_cast<size_t>(i)]);
    }
    out.append(":");
    const Dyn& value = values_[static_cast<size_t>(i)];
    if (valuesAsChars) {
      out.append(value.toChars());
    } else {
      out.append(value.toText());
    }
  }
}

Text Array::shortText() const {
  Text out("(");
  appendPairs(out, false);
  out.append(")");
  return out;
}

char* Array::flatText() const {
  Text out;
  appendPairs(out, true);
  // The extra byte takes the terminating NUL, which the memcpy below copies along with the
  // characters.
  char* result = new char[static_cast<size_t>(out.length()) + 1];
  std::memcpy(result, out.chars(), static_cast<size_t>(out.length()) + 1);
  return result;
}

void Array::print(int32_t level) const {
  writeOut("Array(\n");
  for (int32_t i = 0; i < size(); ++i) {
    for (int32_t l = 0; l < level; ++l) writeOut("     ");
    writeOut("   ");
    if (sequentialKeys_) {
      writeOut(Decimal(i).chars);
    } else {
      writeOut(keys_[static_cast<size_t>(i)].chars());
    }
    writeOut(" : ");
    const Dyn& value = values_[static_cast<size_t>(i)];
    if (const Array* nested = value.arrayPointer(); nested != nullptr) {
      // The nested Array opens on the same line as its key and ends with its own line feed, so
      // none is written here.
      nested->print(level + 1);
    } else {
      writeOut(value.toChars());
      writeOut("\n");
      (void)std::fflush(stdout);
    }
  }
  for (int32_t l = 0; l < level; ++l) writeOut("     ");
  writeOut(")\n");
}

std::ostream& operator<<(std::ostream& out, const Array& array) {
  Text form = array.shortText();
  return out << form.chars();
}

// ---- Keys ----

int32_t Array::renumber() {
  if (sequentialKeys_) {
    // The keys already read 0..size-1; only nextKey_ can be out of step, for instance after a tail
    // was cut or setNextKey() was called.
    nextKey_ = size();
    return size();
  }
  nextKey_ = 0;
  for (Text& key : keys_.edit()) {
    // Keys "a", "5", "", "7" become "a", "0", "1", "2" and nextKey_ ends at 3: the empty text
    // counts as automatic, and named keys use up no number.
    if (isNumericText(key.chars())) {
      key = Text(Decimal(nextKey_).chars);
      ++nextKey_;
    }
  }
  // Returns to the compact form when no named key is left; a single one keeps all texts stored.
  dropKeysIfSequential();
  return size();
}

Text Array::pairText(const Dyn& pair) {
  const Dyn::Pair* p = pair.pairPointer();
  if (p == nullptr || p->value == nullptr) return Text();
  Text out(p->key, " : ");
  out.append(p->value->toText());
  return out;
}

const char* Array::pairChars(const Dyn& pair) {
  const Dyn::Pair* p = pair.pairPointer();
  if (p == nullptr || p->value == nullptr) return "false";
  return p->value->toChars();
}

int Array::reportTypeMismatch() {
  reportMessage("array type mismatch");
  return 0;
}

// The qualification is needed: inside the class the plain name finds this member, not the free
// function.
void Array::reportOutOfBoundary(const Text& text) { mg::reportOutOfBoundary(text.chars()); }

// ---- Element primitives ----

void Array::storeKeys() {
  if (!sequentialKeys_) return;
  keys_.clear();
  // Matching the capacity of values_ carries over an earlier reserve(), which skips keys_ while
  // the flag holds.
  keys_.reserve(values_.capacity());
  for (int32_t i = 0; i < size(); ++i) keys_.push_back(Text(static_cast<int>(i)));
  // Dropped last, so that if memory runs out in the loop the Array still counts as sequential and
  // its lookups ignore the partial list; the clear() above discards it on the next attempt.
  sequentialKeys_ = false;
}

void Array::dropKeysIfSequential() {
  if (sequentialKeys_) return;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (!isDecimalOf(keys_[i].chars(), static_cast<int32_t>(i))) return;
  }
  keys_.release();
  sequentialKeys_ = true;
}

void Array::setKey(int32_t index, const Text& key) {
  // Writing the key an element already has, such as "2" at index 2, must not cost the compact
  // form.
  if (sequentialKeys_ && isDecimalOf(key.chars(), index)) return;
  Text copy(key);  // key may be one of this Array's own keys
  storeKeys();
  keys_.edit()[static_cast<size_t>(index)] = std::move(copy);
}

void Array::appendElement(const Text& key, const Dyn& value) { appendElement(key, Dyn(value)); }

void Array::appendElement(const Text& key, Dyn&& value) {
  // A key equal to the new element's index, such as "3" when size is 3, needs no text.
  if (sequentialKeys_ && isDecimalOf(key.chars(), size())) {
    values_.push_back(std::move(value));
    return;
  }
  // key may refer to a text inside keys_, which growing the list can move.
  Text keyCopy(key);
  storeKeys();
  keys_.push_back(std::move(keyCopy));
  values_.push_back(std::move(value));
}

void Array::insertElement(int32_t position, const Text& key, const Dyn& value) {
  if (position < 0) position = 0;
  if (position >= size()) {
    appendElement(key, value);
    return;
  }
  // Both arguments may refer to elements of this Array, and the inserts below shift or reallocate
  // them, so they are copied first.
  Text keyCopy(key);
  Dyn valueCopy(value);
  storeKeys();
  std::vector<Text>& keys = keys_.edit();
  keys.insert(keys.begin() + position, std::move(keyCopy));
  values_.insert(values_.begin() + position, std::move(valueCopy));
}

void Array::eraseElements(int32_t position, int32_t count) {
  if (position < 0) position = 0;
  if (count <= 0 || position >= size()) return;
  // Comparing with size() - position avoids position + count, which could overflow for a large
  // count.
  if (count > size() - position) count = size() - position;
  if (position + count == size()) {
    // Uses truncate() rather than edit() because cutting the tail keeps the key index usable.
    if (!sequentialKeys_) keys_.truncate(static_cast<size_t>(position));
  } else {
    // Removing from the middle breaks the numbering: 0, 1, 2 without element 1 leaves 0, 2, so the
    // texts must exist before the erase.
    storeKeys();
    std::vector<Text>& keys = keys_.edit();
    keys.erase(keys.begin() + position, keys.begin() + position + count);
  }
  // Cutting the tail off keys 0..n-1 leaves keys 0..m-1: the flag holds.
  values_.erase(values_.begin() + position, values_.begin() + position + count);
}

void Array::swapElements(int32_t i, int32_t j) {
  // Returning early also keeps the compact form, which storeKeys() would give up for nothing.
  if (i == j) return;
  storeKeys();
  std::vector<Text>& keys = keys_.edit();
  std::swap(keys[static_cast<size_t>(i)], keys[static_cast<size_t>(j)]);
  swap(values_[static_cast<size_t>(i)], values_[static_cast<size_t>(j)]);
}

void Array::reorder(const std::vector<int32_t>& order) {
  storeKeys();
  std::vector<Text>& oldKeys = keys_.edit();
  std::vector<Text> keys;
  std::vector<Dyn> values;
  keys.reserve(oldKeys.size());
  values.reserve(values_.size());
  for (int32_t from : order) {
    // Elements are moved, not copied, so an index appearing twice in order would pick up an
    // already emptied element. The order {2, 0, 1} turns a, b, c into c, a, b with the keys 2, 0,
    // 1.
    keys.push_back(std::move(oldKeys[static_cast<size_t>(from)]));
    values.push_back(std::move(values_[static_cast<size_t>(from)]));
  }
  keys_.assign(std::move(keys));
  values_ = std::move(values);
  dropKeysIfSequential();
}

std::vector<Text>& Array::mutableKeys() {
  // The flag stays down even if the caller's changes leave the keys reading 0..n-1; a later
  // renumber() can set it again.
  storeKeys();
  return keys_.edit();
}

void Array::reserve(int32_t capacity) {
  // Besides skipping useless work, this keeps a negative capacity from turning into a huge size_t
  // below.
  if (capacity <= 0) return;
  values_.reserve(static_cast<size_t>(capacity));
  if (!sequentialKeys_) keys_.reserve(static_cast<size_t>(capacity));
}

}  // namespace mg
