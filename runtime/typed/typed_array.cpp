/*
 * Stores elements in one owned block that is filled with zeros when allocated, and builds access,
 * editing, sorting, set operations, text output and file transfer on it. Pushes and reads past the
 * end for writing go through grow, while reinit and copyFrom replace the whole block, so a pointer
 * taken from data() must be fetched again after either. Ordering and equality go through compare,
 * which asks the derived class and depends on kind_; reinit sets that kind to 0, so code that
 * rebuilds an array has to put the kind back before it compares. Range operations first turn their
 * bounds into an inclusive start..last and then hand valid positions to eraseSpan or insertArray.
 * The set operations read their operands and fill a separate result.
 */
#include "runtime/typed/typed_array.hpp"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "runtime/platform/os.hpp"
#include "runtime/typed/int_array.hpp"
#include "runtime/typed/real_array.hpp"
#include "runtime/values/reports.hpp"

namespace mg {
namespace typed_detail {

// strtoll does the parsing and itself saturates at the long long limits, so the two range tests
// are enough to bring any input into 32 bits. "12ab" gives 12, "abc" gives 0 and "3000000000"
// gives 2147483647.
int32_t leadingInt(const char* s) noexcept {
  if (s == nullptr) return 0;
  long long value = std::strtoll(s, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace typed_detail

using typed_detail::leadingInt;

namespace {

// The largest index growth can reach while index + 16 still fits in 32 bits.
constexpr int32_t maxIndex = INT32_MAX - 16;

// The kind that indexesOf gives its result, whose elements are positions.
constexpr int32_t kindInt = 1;

// Opens path for reading in text mode. A directory opens as a stream here but yields no
// bytes, only a read error; it counts as a file that cannot be opened, so the array keeps
// its content. Null when the file cannot be opened or read.
std::FILE* openForReading(const char* path) {
  std::FILE* file = platform::openStream(path, "r");
  if (file == nullptr) return nullptr;
  // Opening alone does not reveal a directory, so one character is read to provoke the error. An
  // empty file also gives EOF here but without the error flag, so it is returned as open and
  // readFile ends with an empty array.
  int c = std::fgetc(file);
  if (c == EOF && std::ferror(file)) {
    (void)platform::closeStream(file);  // only read from: closing loses nothing
    return nullptr;
  }
  // One character pushed back after a read always fits.
  if (c != EOF) (void)std::ungetc(c, file);
  return file;
}

// Writes s to standard output for `print`. A line that cannot be written is lost: printing
// has no result to report it through, so the write's result is not looked at.
void writeOut(const char* s) { (void)std::fputs(s, stdout); }

}  // namespace

// One slot per instantiation, shared by its arrays. A value written through it lasts only until
// the next negative index, when slot resets it.
template <class D, class E, class A>
E TypedArray<D, E, A>::scratch{};

// The members start from their initialisers (null block, zero counts), which is the state copyFrom
// can replace.
template <class D, class E, class A>
TypedArray<D, E, A>::TypedArray(const TypedArray& other) {
  copyFrom(other);
}

// Moving the block leaves the source's pointer null, so its size and capacity must become 0 as
// well: grow then sees that index 0 is not below the capacity and allocates before anything is
// written.
template <class D, class E, class A>
TypedArray<D, E, A>::TypedArray(TypedArray&& other) noexcept
    : elements_(std::move(other.elements_)),
      size_(other.size_),
      capacity_(other.capacity_),
      cursor_(0),
      kind_(other.kind_) {
  other.size_ = 0;
  other.capacity_ = 0;
  other.cursor_ = 0;
}

// Assigning an array to itself skips the copy but still rewinds the cursor, so the cursor ends at
// 0 on both paths.
template <class D, class E, class A>
TypedArray<D, E, A>& TypedArray<D, E, A>::operator=(const TypedArray& other) {
  if (this != &other) copyFrom(other);
  else cursor_ = 0;
  return *this;
}

template <class D, class E, class A>
TypedArray<D, E, A>& TypedArray<D, E, A>::operator=(TypedArray&& other) noexcept {
  if (this != &other) {
    elements_ = std::move(other.elements_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    kind_ = other.kind_;
    other.size_ = 0;
    other.capacity_ = 0;
    other.cursor_ = 0;
  }
  cursor_ = 0;
  return *this;
}

template <class D, class E, class A>
void TypedArray<D, E, A>::copyFrom(const TypedArray& other) {
  // The source's capacity and kind, then its elements; built aside so that a failed
  // allocation leaves this array as it was.
  typed_detail::OwnedSlots<E> fresh(new E[static_cast<size_t>(std::max(other.capacity_, 0))]());
  // Only the used elements are copied; the slots behind them keep the zeros from the allocation
  // above.
  std::copy(other.elements_.get(), other.elements_.get() + other.size_, fresh.get());
  elements_ = std::move(fresh);
  size_ = other.size_;
  capacity_ = std::max(other.capacity_, 0);
  cursor_ = 0;
  kind_ = other.kind_;
}

// The new block is allocated before reset releases the old one, so if the allocation throws, the
// array still has its former content.
template <class D, class E, class A>
void TypedArray<D, E, A>::reinit(int32_t capacity) {
  capacity = std::max(capacity, 0);
  elements_.reset(new E[static_cast<size_t>(capacity)]());
  size_ = 0;
  capacity_ = capacity;
  cursor_ = 0;
  kind_ = 0;
}

// Covers three cases: an index already in use returns its slot, one inside the capacity extends
// the size, and one beyond it reallocates. With size 3 and capacity 16, index 40 gives capacity 56
// and size 41, with slots 3 to 40 zero. References and pointers into the old block are invalid
// after a reallocation.
template <class D, class E, class A>
E& TypedArray<D, E, A>::grow(int32_t index) {
  if (index >= size_) {
    if (index >= capacity_) {
      // Sizes and capacities are 32-bit: an array that cannot be counted is treated as
      // the memory exhaustion it would be.
      if (index > maxIndex) throw std::bad_alloc();
      int32_t capacity = index + defaultCapacity;
      typed_detail::OwnedSlots<E> fresh(new E[static_cast<size_t>(capacity)]());
      // The old block stays in place until this copy is done, and the fresh one is already zeroed,
      // so the gap between the old size and index needs no separate fill.
      std::copy(elements_.get(), elements_.get() + size_, fresh.get());
      elements_ = std::move(fresh);
      capacity_ = capacity;
    } else {
      // Slots past the end may hold what a pop left there; growth hands out zeros.
      std::fill(elements_.get() + size_, elements_.get() + index + 1, E{});
    }
    size_ = index + 1;
  }
  return elements_[static_cast<size_t>(index)];
}

template <class D, class E, class A>
void TypedArray<D, E, A>::copyInto(D& target) const {
  target = self();
}

template <class D, class E, class A>
void TypedArray<D, E, A>::clear() {
  // reinit sets the kind to 0, so it is saved here and restored afterwards.
  int32_t kind = kind_;
  reinit(defaultCapacity);
  kind_ = kind;
}

// ---- Element access ----

template <class D, class E, class A>
E TypedArray<D, E, A>::at(int32_t index) const noexcept {
  if (index < 0 || index >= size_) return E{};
  return elements_[static_cast<size_t>(index)];
}

template <class D, class E, class A>
E TypedArray<D, E, A>::at(const char* s) const noexcept {
  if (!isNumericText(s)) return E{};
  return at(leadingInt(s));
}

template <class D, class E, class A>
E& TypedArray<D, E, A>::slot(int32_t index) {
  if (index < 0) {
    scratch = E{};
    return scratch;
  }
  return grow(index);
}

// There is no numeric test here, unlike in at: "abc" reads as 0 and addresses the first slot,
// growing an empty array to one element. A text such as "-3" leads to the scratch slot.
template <class D, class E, class A>
E& TypedArray<D, E, A>::slot(const char* s) {
  return slot(leadingInt(s));
}

// An index past the end does not open a gap as slot does: with three elements, setAt(10, v) stores
// v at index 3.
template <class D, class E, class A>
void TypedArray<D, E, A>::setAt(int32_t index, A value) {
  if (index < 0) return;
  if (index < size_) elements_[static_cast<size_t>(index)] = value;
  else push(value);
}

template <class D, class E, class A>
int32_t TypedArray<D, E, A>::checkIndex(int32_t index) const noexcept {
  return index >= 0 && index < size_ ? index : -1;
}

// The number is not checked against the size, so "99" gives 99 even for a short array; checkIndex
// is the bounded query.
template <class D, class E, class A>
int32_t TypedArray<D, E, A>::textIndex(const Text& t) const noexcept {
  return t.isNumeric() ? leadingInt(t.chars()) : -1;
}

template <class D, class E, class A>
int32_t TypedArray<D, E, A>::lengthFrom(const Text& t) const noexcept {
  if (!t.isNumeric()) return -1;
  // The subtraction runs in 64 bits because taking away a large negative number would overflow
  // 32-bit arithmetic. With ten elements, "3" gives 7.
  return static_cast<int32_t>(static_cast<int64_t>(size_) - leadingInt(t.chars()));
}

// ---- Cursor ----

template <class D, class E, class A>
E TypedArray<D, E, A>::first() noexcept {
  cursor_ = 0;
  return at(0);
}

template <class D, class E, class A>
E TypedArray<D, E, A>::last() noexcept {
  cursor_ = 1;
  if (size_ == 0) return E{};
  cursor_ = size_ - 1;
  return elements_[static_cast<size_t>(cursor_)];
}

// Stepping off the last element leaves the cursor at size and returns 0, which looks the same as a
// stored 0; atEnd tells the two apart.
template <class D, class E, class A>
E TypedArray<D, E, A>::next() noexcept {
  if (cursor_ < size_) ++cursor_;
  // advance or a removal may have left the cursor well beyond the end. Pulling it back to size
  // means that a following previous() lands on the last element.
  if (cursor_ >= size_) cursor_ = size_;
  return at(cursor_);
}

// At index 0 this returns 0 and not the first element again, so a backward loop can notice that it
// ran out, though a stored 0 looks the same.
template <class D, class E, class A>
E TypedArray<D, E, A>::previous() noexcept {
  --cursor_;
  if (cursor_ < 0) {
    cursor_ = 0;
    return E{};
  }
  return at(cursor_);
}

template <class D, class E, class A>
E TypedArray<D, E, A>::pop() noexcept {
  cursor_ = 0;
  if (size_ == 0) return E{};
  --size_;
  E value = elements_[static_cast<size_t>(size_)];
  // The vacated slot is cleared, so it holds no stale value beyond the end. The capacity stays as
  // it is.
  elements_[static_cast<size_t>(size_)] = E{};
  return value;
}

template <class D, class E, class A>
E TypedArray<D, E, A>::shift() noexcept {
  if (size_ == 0) return E{};
  E value = elements_[0];
  // The remaining elements move down one place, so the cost is linear in the size and an unmoved
  // cursor now refers to what was the following element.
  eraseSpan(0, 0);
  return value;
}

// ---- Tests and search ----

template <class D, class E, class A>
bool TypedArray<D, E, A>::equals(const D& other) const {
  // Sizes are compared first, so the loop can index both arrays by the same i. The comparison uses
  // this array's kind and ignores the other's; under a kind that makes all elements equal, two
  // arrays of the same size are equal.
  if (size_ != other.size_) return false;
  for (int32_t i = 0; i < size_; ++i) {
    if (compare(elements_[static_cast<size_t>(i)], other.elements_[static_cast<size_t>(i)]) != 0) {
      return false;
    }
  }
  return true;
}

// Size outranks content: {9, 9} is less than {1, 1, 1}. At equal sizes the first differing pair
// decides, and arrays with no such pair are neither less nor greater.
template <class D, class E, class A>
bool TypedArray<D, E, A>::less(const D& other) const {
  if (size_ != other.size_) return size_ < other.size_;
  for (int32_t i = 0; i < size_; ++i) {
    int c = compare(elements_[static_cast<size_t>(i)], other.elements_[static_cast<size_t>(i)]);
    if (c != 0) return c < 0;
  }
  return false;
}

template <class D, class E, class A>
bool TypedArray<D, E, A>::greater(const D& other) const {
  if (size_ != other.size_) return size_ > other.size_;
  for (int32_t i = 0; i < size_; ++i) {
    int c = compare(elements_[static_cast<size_t>(i)], other.elements_[static_cast<size_t>(i)]);
    if (c != 0) return c > 0;
  }
  return false;
}

template <class D, class E, class A>
bool TypedArray<D, E, A>::contains(A value) const {
  return indexOfValue(value) != -1;
}

template <class D, class E, class A>
int32_t TypedArray<D, E, A>::indexOfValue(A value) const {
  return indexOfElement(value);
}

// ---- Adding, removing, replacing ----

template <class D, class E, class A>
void TypedArray<D, E, A>::push(A value) {
  E element = value;
  grow(size_) = element;
}

// An index of -1 means the place of the last element, so the value goes before it: inserting x at
// -1 into {a, b, c} gives {a, b, x, c}.
template <class D, class E, class A>
void TypedArray<D, E, A>::insert(int32_t index, A value) {
  if (index < 0) index += size_;
  if (index < 0) return;
  if (index >= size_) {
    push(value);
    return;
  }
  E element = value;
  // Adds one slot at the end, possibly in a new block, which is why the data pointer is taken only
  // after this call. From here size_ already counts the new slot.
  grow(size_);
  E* e = data();
  // Source and target overlap and the elements move up, so copying has to run from the back; a
  // forward move would overwrite elements not yet moved.
  std::move_backward(e + index, e + size_ - 1, e + size_);
  e[index] = element;
}

template <class D, class E, class A>
void TypedArray<D, E, A>::appendAll(const D& other) {
  // Counted first, so appending an array to itself doubles it instead of running on.
  int32_t n = other.size_;
  for (int32_t k = 0; k < n; ++k) {
    // The element is copied out and elements_ is read again in each round, because when other is
    // this array grow may replace the block between two rounds.
    E element = other.elements_[static_cast<size_t>(k)];
    grow(size_) = element;
  }
}

template <class D, class E, class A>
void TypedArray<D, E, A>::insertArray(int32_t index, const D& other) {
  if (index < 0) index += size_;
  if (index < 0) return;
  if (index >= size_) {
    appendAll(other);
    return;
  }
  // Both sizes can be near the 32-bit limit, so they are added in 64 bits and checked before
  // anything is allocated.
  int64_t total = static_cast<int64_t>(size_) + other.size_;
  if (total > maxIndex) throw std::bad_alloc();
  auto capacity = static_cast<int32_t>(total);
  // All three parts are read from the old storage while a separate block is filled, so other may
  // be this array itself. The capacity is exactly the new size, so the next push reallocates.
  typed_detail::OwnedSlots<E> fresh(new E[static_cast<size_t>(capacity)]());
  E* out = fresh.get();
  out = std::copy(elements_.get(), elements_.get() + index, out);
  out = std::copy(other.elements_.get(), other.elements_.get() + other.size_, out);
  std::copy(elements_.get() + index, elements_.get() + size_, out);
  elements_ = std::move(fresh);
  size_ = capacity;
  capacity_ = capacity;
  cursor_ = 0;
}

// Closes the gap and zeroes the freed tail. With six elements, erasing 1..2 moves elements 3..5 to
// 1..3, clears slots 4 and 5 and leaves size 4. Callers must have checked that 0 <= start <= last
// < size; the capacity and cursor are not touched.
template <class D, class E, class A>
void TypedArray<D, E, A>::eraseSpan(int32_t start, int32_t last) noexcept {
  E* e = data();
  int32_t count = last - start + 1;
  std::move(e + last + 1, e + size_, e + start);
  std::fill(e + size_ - count, e + size_, E{});
  size_ -= count;
}

template <class D, class E, class A>
void TypedArray<D, E, A>::removeAt(int32_t index) {
  if (index < 0 || index >= size_) return;
  eraseSpan(index, index);
}

// The two bounds treat underflow differently: a start before the array becomes 0, while a last
// before it ends the call. A start at or past the end needs no test of its own, since last is
// capped at size - 1 and so falls below it.
template <class D, class E, class A>
void TypedArray<D, E, A>::removeRange(int32_t start, int32_t last) {
  int32_t n = size_;
  if (start < 0) start = std::max(0, start + n);
  if (last < 0) last += n;
  if (last < 0) return;
  if (last >= n) last = n - 1;
  if (last < start) return;
  eraseSpan(start, last);
}

// inclusive is 1 when end belongs to the range and 0 when it does not: end 4 gives last 4 or 3.
// The sum is formed before negative bounds are resolved, so end 0 with inclusive 0 becomes -1 and
// counts back to the final element.
template <class D, class E, class A>
void TypedArray<D, E, A>::removeRange(int32_t start, int32_t end, int32_t inclusive) {
  removeRange(start, static_cast<int32_t>(static_cast<int64_t>(end) + inclusive - 1));
}

template <class D, class E, class A>
void TypedArray<D, E, A>::replaceRange(int32_t start, int32_t end, const D& source, int32_t inclusive) {
  if (&source == &self()) {
    // Overwriting while reading from the same storage would mix old and new elements.
    replaceRange(start, end, D(source), inclusive);
    return;
  }
  int32_t n = size_;
  if (n == 0) {
    // The whole-array assignment also takes over source's kind and capacity and sets the cursor to
    // 0; the paths below keep this array's kind.
    self() = source;
    return;
  }
  // A negative end is resolved before inclusive is applied, the reverse of removeRange. End 0 with
  // inclusive 0 therefore gives last -1 and an empty range here.
  if (end < 0) end += n;
  if (start < 0) start = std::max(0, start + n);
  int64_t wide = static_cast<int64_t>(end) + inclusive - 1;
  int32_t last = wide >= n ? n - 1 : static_cast<int32_t>(wide);
  // Tested before the check for an inverted range, because last is at most n - 1 and a start past
  // the end would otherwise always look inverted and never append.
  if (start >= n) {
    appendAll(source);
    return;
  }
  if (last < start || last < 0) return;
  if (source.size_ == 0) {
    eraseSpan(start, last);
    return;
  }
  // Overwrites the range in place as far as both it and source reach, then settles the difference.
  // For range 1..3 of six elements, a source of two fills slots 1 and 2 and slot 3 is erased,
  // leaving size 5; a source of five fills 1 to 3 and its last two are inserted at 4, giving size
  // 8.
  E* e = data();
  int32_t j = 0;
  while (j < source.size_ && start + j <= last) {
    e[start + j] = source.elements_[static_cast<size_t>(j)];
    ++j;
  }
  int32_t p = start + j;
  if (j == source.size_) {
    if (p <= last) eraseSpan(p, last);
  } else {
    insertArray(p, slice(source, j, source.size_ - 1, 1));
  }
}

// Replacing 1..3 of {a, b, c, d, e} by v gives {a, v, e}. Unlike the array form, a start past the
// end or an empty array changes nothing, because last is capped at n - 1 and fails the test below.
template <class D, class E, class A>
void TypedArray<D, E, A>::replaceRange(int32_t start, int32_t end, A value, int32_t inclusive) {
  int32_t n = size_;
  if (start < 0) start = std::max(0, start + n);
  if (end < 0) end += n;
  int64_t wide = std::min<int64_t>(static_cast<int64_t>(end) + inclusive - 1, n - 1);
  int32_t last = static_cast<int32_t>(wide);
  if (last < start || last < 0) return;
  elements_[static_cast<size_t>(start)] = value;
  if (last > start) eraseSpan(start + 1, last);
}

template <class D, class E, class A>
void TypedArray<D, E, A>::pack() {
  E* e = data();
  int32_t kept = 0;
  for (int32_t read = 0; read < size_; ++read) {
    // Tests the stored value with ==, not compareElements, so the kind plays no part. Among reals,
    // -0.0 equals 0.0 and is dropped, while a NaN equals nothing and is kept. kept never runs
    // ahead of read, so compacting in place loses no element.
    if (!(e[read] == E{})) e[kept++] = e[read];
  }
  std::fill(e + kept, e + size_, E{});
  size_ = kept;
}

template <class D, class E, class A>
void TypedArray<D, E, A>::swap(int32_t i, int32_t j) noexcept {
  if (checkIndex(i) < 0 || checkIndex(j) < 0) return;
  std::swap(elements_[static_cast<size_t>(i)], elements_[static_cast<size_t>(j)]);
}

template <class D, class E, class A>
void TypedArray<D, E, A>::sort() {
  if (size_ >= 2) sortSpan(0, size_ - 1);
}

template <class D, class E, class A>
void TypedArray<D, E, A>::sortSpan(int32_t lo, int32_t hi) {
  E* e = data();
  // The two halves of a partition are disjoint, so sorting the smaller one by recursion
  // and the larger one in this loop gives the same permutation as sorting them in order,
  // with a stack depth that stays logarithmic.
  while (lo < hi) {
    // The pivot is copied because the exchanges may move its slot. Adding half the distance to lo
    // avoids the overflow that lo + hi could have.
    E pivot = e[lo + (hi - lo) / 2];
    int32_t i = lo;
    int32_t j = hi;
    do {
      // The scans stay inside lo..hi even for an ordering that is not transitive
      // (numeric texts against names, NaN reals): in the first pass the pivot's own
      // slot compares equal to the pivot and stops both, so that pass always
      // exchanges and the span shrinks; later passes stop at the elements that
      // earlier exchanges put behind each scan.
      while (compare(e[i], pivot) < 0) ++i;
      while (compare(pivot, e[j]) < 0) --j;
      // Equal indexes are exchanged with themselves on purpose: both then step past each other and
      // the loop ends. With {3, 1, 2} under a numeric kind the pivot is 1, the first exchange
      // gives {1, 3, 2}, and the span 1..2 is sorted next. If all compare equal, only the outer
      // two of three elements trade places.
      if (i <= j) {
        std::swap(e[i], e[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    // What is left to sort is lo..j and i..hi; an element between them is already in place.
    if (j - lo < hi - i) {
      if (lo < j) sortSpan(lo, j);
      lo = i;
    } else {
      if (i < hi) sortSpan(i, hi);
      hi = j;
    }
  }
}

template <class D, class E, class A>
void TypedArray<D, E, A>::unique() {
  int32_t oldSize = size_;
  // Taking the block away lets reinit allocate a new one while the old elements remain readable.
  // The capacity of oldSize is enough for everything kept, so the loop stores without grow.
  typed_detail::OwnedSlots<E> old = std::move(elements_);
  int32_t kind = kind_;
  reinit(oldSize);
  // Must precede the loop, since compare reads kind_. Under kind number, {2, 1, 2, 3, 1} becomes
  // {2, 1, 3}; each element is checked against all those kept, so the time can grow with the
  // square of the size.
  kind_ = kind;
  for (int32_t k = 0; k < oldSize; ++k) {
    E element = old[static_cast<size_t>(k)];
    bool seen = false;
    for (int32_t m = 0; m < size_ && !seen; ++m) {
      seen = compare(elements_[static_cast<size_t>(m)], element) == 0;
    }
    if (!seen) elements_[static_cast<size_t>(size_++)] = element;
  }
}

template <class D, class E, class A>
void TypedArray<D, E, A>::addIfNew(A value) {
  if (!contains(value)) push(value);
}

// ---- Text forms, printing, files ----

template <class D, class E, class A>
Text TypedArray<D, E, A>::shortText() const {
  Text out("(");
  char number[16];  // a 32-bit index and ':' take 13 bytes at most
  for (int32_t i = 0; i < size_; ++i) {
    if (i > 0) out.append(", ");
    (void)std::snprintf(number, sizeof number, "%" PRId32 ":", i);
    out.append(number);
    self().appendShortElement(out, elements_[static_cast<size_t>(i)]);
  }
  out.append(")");
  return out;
}

template <class D, class E, class A>
char* TypedArray<D, E, A>::shortChars() const {
  Text text = shortText();
  auto length = static_cast<size_t>(text.length());
  char* copy = new char[length + 1];
  // The extra byte copies the terminator, so the buffer is a complete C string.
  std::memcpy(copy, text.chars(), length + 1);
  return copy;
}

template <class D, class E, class A>
void TypedArray<D, E, A>::print(int32_t level) const {
  Text indent = Text::repeat(Text("     "), level);
  writeOut("Array of ");
  // The kind word brings the opening parenthesis that the last line of the long form closes.
  writeOut(self().kindWord());
  writeOut("\n");
  for (int32_t i = 0; i < size_; ++i) {
    Text line(indent, "   ");
    line.append(Text(static_cast<int>(i)));
    line.append(" : ");
    self().appendLongElement(line, elements_[static_cast<size_t>(i)]);
    line.append("\n");
    writeOut(line.chars());
    (void)std::fflush(stdout);
  }
  writeOut(indent.chars());
  writeOut(")\n");
}

template <class D, class E, class A>
void TypedArray<D, E, A>::readFile(const char* path) {
  std::FILE* file = openForReading(path);
  if (file == nullptr) return;
  // Comes after the successful open, so a path that cannot be read leaves the old content alone.
  reinit(defaultCapacity);
  constexpr int bufferSize = 65536;
  std::unique_ptr<char[]> buffer(new char[bufferSize]);
  while (std::fgets(buffer.get(), bufferSize, file) != nullptr) {
    // fgets keeps the line feed when it fits, so pushLine receives it as part of the line and of
    // the length. The last line of a file may come without one.
    self().pushLine(buffer.get(), std::strlen(buffer.get()));
  }
  (void)platform::closeStream(file);  // only read from: closing loses nothing
}

template <class D, class E, class A>
bool TypedArray<D, E, A>::writeFile(const char* path) const {
  std::FILE* file = platform::openStream(path, "w");
  if (file == nullptr) return false;
  bool ok = true;
  for (int32_t i = 0; i < size_ && ok; ++i) ok = self().writeElement(file, elements_[static_cast<size_t>(i)]);
  // Closing stands first in the expression so that it happens even after a failed write. Its
  // result counts too, because buffered output may fail only when it is flushed at the close.
  ok = platform::closeStream(file) == 0 && ok;
  return ok;
}

template <class D, class E, class A>
void TypedArray<D, E, A>::reportOutOfBoundary(const Text& text) {
  // The qualification is needed: inside the class the plain name finds this member and not the
  // namespace function.
  mg::reportOutOfBoundary(text.chars());
}

template <class D, class E, class A>
char* TypedArray<D, E, A>::toChars(int32_t value) {
  // The longest value, -2147483648, has 11 characters and needs one more byte for the terminator.
  static_assert(D::toCharsBytes >= 12, "any 32-bit value fits, so the form is never cut");
  char* out = new char[D::toCharsBytes];
  (void)std::snprintf(out, D::toCharsBytes, "%" PRId32, value);
  return out;
}

// ---- Constructors by operation ----

template <class D, class E, class A>
D TypedArray<D, E, A>::withKind(int32_t kind, int32_t capacity) {
  D result;
  result.reinit(capacity);
  // Set after reinit, which would have put the kind back to 0.
  result.kind_ = kind;
  return result;
}

template <class D, class E, class A>
D TypedArray<D, E, A>::withKindAndElement(int32_t kind, int32_t capacity, A value) {
  D result = withKind(kind, capacity);
  result.push(value);
  return result;
}

// Only the size of other is read; its elements and kind have no influence.
template <class D, class E, class A>
D TypedArray<D, E, A>::indexesOf(const D& other) {
  D result = withKind(kindInt, other.size_);
  for (int32_t i = 0; i < other.size_; ++i) result.push(static_cast<E>(i));
  return result;
}

template <class D, class E, class A>
D TypedArray<D, E, A>::reversedCopy(const D& source) {
  D result = withKind(source.kind_, source.size_);
  for (int32_t k = source.size_ - 1; k >= 0; --k) {
    // Stores directly without grow, as the capacity was set to the source's size.
    result.elements_[static_cast<size_t>(result.size_++)] = source.elements_[static_cast<size_t>(k)];
  }
  return result;
}

// With ten elements, start 2, end 5 and inclusive 0 give last 4 and three elements; start 2, end
// -1 and inclusive 1 give last 9 and eight. The early returns hand back a default array, so an
// empty slice has capacity 16 and does not carry the source's kind.
template <class D, class E, class A>
D TypedArray<D, E, A>::slice(const D& source, int32_t start, int32_t end, int32_t inclusive) {
  D result;
  int32_t n = source.size_;
  int64_t last = static_cast<int64_t>(end) + inclusive - 1;
  if (last < 0) last += n;
  if (last < 0) return result;
  if (last >= n) last = n - 1;
  if (start < 0) start = std::max(0, start + n);
  if (last < start || start >= n) return result;
  int32_t count = static_cast<int32_t>(last) - start + 1;
  result.reinit(count);
  result.kind_ = source.kind_;
  std::copy(source.elements_.get() + start, source.elements_.get() + start + count, result.elements_.get());
  result.size_ = count;
  return result;
}

// ---- Set operations ----

template <class D, class E, class A>
D TypedArray<D, E, A>::difference(const D& a, const D& b) {
  D result = withKind(a.kind_, a.size_);
  for (int32_t k = 0; k < a.size_; ++k) {
    E x = a.elements_[static_cast<size_t>(k)];
    // One match settles the question, so counting stops at 1. Repeats in a survive: {1, 2, 2, 3}
    // minus {3} is {1, 2, 2}.
    if (matchesIn(a, x, b, 1) == 0) result.grow(result.size_) = x;
  }
  return result;
}

template <class D, class E, class A>
D TypedArray<D, E, A>::difference(const D& a, A value) {
  E wanted = value;
  D result = withKind(a.kind_, a.size_);
  for (int32_t k = 0; k < a.size_; ++k) {
    E x = a.elements_[static_cast<size_t>(k)];
    if (a.compare(x, wanted) != 0) result.grow(result.size_) = x;
  }
  return result;
}

template <class D, class E, class A>
D TypedArray<D, E, A>::intersection(const D& a, const D& b) {
  D result = withKind(a.kind_, a.size_);
  for (int32_t k = 0; k < a.size_; ++k) {
    E x = a.elements_[static_cast<size_t>(k)];
    // Every match adds a copy, so {1, 2, 2} with {2, 2, 5} gives 2 four times. The result can
    // outgrow the capacity reserved from a, which is why it is filled through grow.
    for (int32_t n = matchesIn(a, x, b, INT32_MAX); n > 0; --n) result.grow(result.size_) = x;
  }
  return result;
}

template <class D, class E, class A>
D TypedArray<D, E, A>::intersection(const D& a, A value) {
  D result;
  result.kind_ = a.kind_;
  // The pushed element is the value passed in, not the one found in a; the two may differ while
  // comparing equal.
  if (a.contains(value)) result.push(value);
  return result;
}

template <class D, class E, class A>
D TypedArray<D, E, A>::unionWith(const D& a, const D& b) {
  int64_t both = static_cast<int64_t>(a.size_) + b.size_;
  // The sum is formed in 64 bits and capped so that it stays a valid 32-bit capacity.
  D result = withKind(a.kind_, static_cast<int32_t>(std::min<int64_t>(both, INT32_MAX)));
  for (const D* part : {&a, &b}) {
    for (int32_t k = 0; k < part->size_; ++k) {
      E x = part->elements_[static_cast<size_t>(k)];
      // The search covers the result so far, under a's kind, so repeats within one operand
      // collapse too: {1, 1, 2} with {2, 3} gives {1, 2, 3}.
      if (result.indexOfElement(x) < 0) result.grow(result.size_) = x;
    }
  }
  return result;
}

// Starts from a full copy, so repeats already in a stay, unlike in the form with two arrays.
template <class D, class E, class A>
D TypedArray<D, E, A>::unionWith(const D& a, A value) {
  D result(a);
  result.addIfNew(value);
  return result;
}

// The test against the result removes repeats within each operand: {1, 1, 2} and {2, 3} under kind
// number give {1, 3}. That test uses a's kind in both loops, while the first loop looks into b by
// b's kind.
template <class D, class E, class A>
D TypedArray<D, E, A>::symmetricDifference(const D& a, const D& b) {
  D result = withKind(a.kind_, a.size_);
  for (int32_t k = 0; k < a.size_; ++k) {
    E x = a.elements_[static_cast<size_t>(k)];
    if (b.indexOfElement(x) < 0 && result.indexOfElement(x) < 0) result.grow(result.size_) = x;
  }
  for (int32_t k = 0; k < b.size_; ++k) {
    E x = b.elements_[static_cast<size_t>(k)];
    if (a.indexOfElement(x) < 0 && result.indexOfElement(x) < 0) result.grow(result.size_) = x;
  }
  return result;
}

// by supplies only the kind for the comparison; the elements searched are those of in. Passing
// INT32_MAX as enough counts every match.
template <class D, class E, class A>
int32_t TypedArray<D, E, A>::matchesIn(const D& by, E x, const D& in, int32_t enough) {
  int32_t count = 0;
  for (int32_t m = 0; m < in.size_ && count < enough; ++m) {
    if (by.compare(x, in.elements_[static_cast<size_t>(m)]) == 0) ++count;
  }
  return count;
}

template <class D, class E, class A>
int32_t TypedArray<D, E, A>::indexOfElement(E wanted) const {
  for (int32_t i = 0; i < size_; ++i) {
    if (compare(elements_[static_cast<size_t>(i)], wanted) == 0) return i;
  }
  return -1;
}

// The member bodies are defined in this source file, so other source files can link only against
// the instantiations made here. A further array type needs its own line, placed after the
// definitions.
template class TypedArray<IntArray, IntArray::Slot, SlotValue>;
template class TypedArray<RealArray, double, double>;

}  // namespace mg
