// Array: an ordered list of Dyn values, each with a text key, plus a scan cursor.
//
// Contract:
// - Element i is the pair (key i, value i). A key is automatic when its text passes
//   `isNumericText` (the empty text included), named otherwise. Automatic keys are written
//   in decimal without sign or leading zeros. Keys are compared as exact bytes, may repeat,
//   and every lookup by key takes the first match from index 0 up. It gets there without
//   a scan: keys that read 0..n-1 are turned into the index (below), and stored keys are
//   found through a hash index of their first occurrences (key_list.hpp). Keyed lookups
//   and stores cost constant time on average while keys are only added at the end (a
//   word count); after any other change of the keys the first lookups scan, until they
//   have paid for building the index again.
// - `nextKey` is the number the next automatic key gets. `cursor` is the scan position; no
//   structural change keeps it in bounds, every read at the cursor checks it.
// - Automatic keys never collide: the number an automatic key is given (by `push`,
//   `pushText`, `put` with an integer key) is always above every number handed out since
//   the last renumbering, so no two elements get the same automatic key from the Array.
//   After the key 2147483647 the numbers go on counting past 32 bits: the next pushes get
//   "2147483648", "2147483649", ..., still decimal, still automatic, reached by their text
//   (the integer forms of `item`, `slot` and `put` take 32-bit keys and cannot name them).
//   `nextKey()` then reads 2147483647 and `nextAutomaticKey()` the full number. (Keys the
//   caller chooses, by `appendKeyed`, `put`, `slot` or `subArray` with a text key, may
//   repeat or match a later automatic key, as those operations say.)
// - An Array owns its keys and values; values are Dyn copies (so text, array and pair
//   values are duplicated). A copy has the source's keys, values and nextKey, cursor 0.
// - Nothing throws; out-of-range positions give false, the empty text or -1, keyed misses
//   give a reference to `missingValue` (below) and set `runtimeStatus` to true
//   (globals.hpp). Memory exhaustion propagates as std::bad_alloc.
//
// Sequential keys (for the code that changes structure, e.g. array_operations.cpp):
// - While `hasSequentialKeys()` holds, key i reads decimal(i) for every i < size and the
//   key texts are not stored at all; `keyAt` makes them on demand and the keyed lookups
//   turn the key into an index instead of scanning. This is what keeps line files compact
//   and `item(k)` for k = 0..n-1 linear overall. `readFile`, `pushText` and `push` keep the
//   flag while nextKey equals the size; `renumber` sets it again when every key is
//   automatic.
// - Structure changes only through the element primitives (`appendElement`,
//   `eraseElements`, `swapElements` and the private ones): they keep the flag exact,
//   storing the key texts the first time the flag must drop. The stored texts are a
//   `KeyList`, which keeps its index in step with appends and cut tails and drops it on
//   any other change of the keys, so no change can leave a stale index behind. The
//   primitives that could break the Array's invariants when misused (keys no longer as
//   many as values, a permutation that is none) are private; the tests reach them through
//   `ArrayTestPeer`.
//   Values may be changed freely in place through `valueAt`, since values never affect
//   keys.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

#include "../values/dyn.hpp"
#include "../values/text.hpp"
#include "key_list.hpp"

namespace mg {

// An ordered list of Dyn values, each under a text key, with a scan cursor (see the contract
// at the top of this file).
class Array {
 public:
  // One element of an initializer list: anything a Dyn is made from, except an Array
  // itself, so that `Array b{a}` stays a copy of a (write `Array{Dyn(a)}` to nest it).
  struct ListValue {
    // Implicit on purpose: the elements of a list are written as plain values. The
    // constraint keeps ListValue's own copy and move (it is never made from itself).
    template <class T>
    requires(std::constructible_from<Dyn, T> && !std::same_as<std::remove_cvref_t<T>, Array> &&
             !std::same_as<std::remove_cvref_t<T>, ListValue>)
        ListValue(T&& v)  // NOLINT(google-explicit-constructor,bugprone-forwarding-reference-overload)
        : value(std::forward<T>(v)) {}
    Dyn value;
  };

  Array() noexcept = default;
  // The values pushed in order: `Array{1, "two", 3.5}` has the keys 0, 1, 2 (a pair value
  // is put under its key, as `push` does).
  Array(std::initializer_list<ListValue> values);
  // pushText of every string up to, not including, the null entry; element 0 of a process
  // argument vector is the program path.
  // REQUIRES: argv is null (gives an empty Array) or ends with a null pointer.
  explicit Array(const char* const* argv);
  // An Array holding one pushed value (a pair value is put under its key).
  explicit Array(const Dyn& value);
  // A copy of a, then `push` of v; chains build lists: Array(Array(Array(), "a"), "b").
  Array(const Array& a, const Dyn& v);
  // Copies of the elements start..e, e = end + inclusive - 1, renumbered. Negative
  // positions count back from the size; see `slice`.
  Array(const Array& source, int32_t start, int32_t end, int32_t inclusive);
  Array(const Array& other);
  // Moves keep everything but the cursor, which starts at 0 as in a copy.
  Array(Array&& other) noexcept;
  ~Array() = default;

  // Assignments take the source's keys, values and nextKey; the cursor goes to 0.
  Array& operator=(const Array& other);
  Array& operator=(Array&& other) noexcept;
  // `clear`, then as the constructor from an argument vector.
  Array& operator=(const char* const* argv);
  // An array value assigns its Array; any other value gives `clear` then `push`.
  Array& operator=(const Dyn& value);

  // Removes all elements; cursor and nextKey 0.
  void clear() noexcept;

  // A pair value is put: the first element whose key equals the pair's key exactly gets a
  // copy of the pair's value, otherwise the pair's key and value are appended. Any other
  // value is appended under the key decimal(nextKey), and nextKey grows by one.
  void push(const Dyn& value);
  // Appends a text value (a null s gives the empty text) under decimal(nextKey).
  void pushText(const char* s);

  // The number of elements.
  int32_t size() const noexcept { return static_cast<int32_t>(values_.size()); }
  // Range-for over the values in element order (`for (Dyn& v : array)`); the key of the
  // value at i is `keyAt(i)`. Values may be changed in place; a structural change of the
  // Array invalidates the iterators.
  using iterator = std::vector<Dyn>::iterator;
  using const_iterator = std::vector<Dyn>::const_iterator;
  iterator begin() noexcept { return values_.begin(); }
  iterator end() noexcept { return values_.end(); }
  const_iterator begin() const noexcept { return values_.begin(); }
  const_iterator end() const noexcept { return values_.end(); }
  // A copy of the value at index; false out of range.
  Dyn at(int32_t index) const;
  // A copy of the key at index; the empty text out of range.
  Text keyAt(int32_t index) const;

  // The first element whose key equals the "%d" form of key / the text exactly. A miss
  // adds nothing: it sets `runtimeStatus` to true and returns `missingValue`, which is
  // never reset (a caller that assigns through it changes every later miss on the same
  // thread; both are the calling thread's own).
  // The reference stays valid until the next structural change of this Array.
  Dyn& item(int32_t key);
  Dyn& item(const Text& key);
  // REQUIRES: key is null (never matches) or NUL-terminated.
  Dyn& item(const char* key);
  // The lookup that touches nothing else: the value of the first element whose key
  // equals the "%d" form of key / the text exactly, or null when there is none. No shared
  // value is read or set, so a miss cannot be assigned through. The pointer stays valid
  // until the next structural change of this Array. Several threads may find keys in one
  // Array at once while none changes it.
  Dyn* find(int32_t key);
  Dyn* find(const Text& key);
  // REQUIRES: key is null (never matches) or NUL-terminated.
  Dyn* find(const char* key);
  const Dyn* find(int32_t key) const;
  const Dyn* find(const Text& key) const;
  const Dyn* find(const char* key) const;

  // ---- Cursor: every value returned is a copy; running off an end gives false. ----
  void reset() noexcept { cursor_ = 0; }
  Dyn first();
  // The cursor goes to 1 first, then to size - 1 when not empty.
  Dyn last();
  // The cursor grows by one and stops at size.
  Dyn next();
  // The cursor shrinks by one and stops at 0 (giving false when it went below 0).
  Dyn previous();
  Dyn current() const;
  Text currentKey() const;
  // The key at the cursor read as atoi reads it; -1 when the cursor is out of range.
  int32_t currentKeyNumber() const;
  // The cursor grows by one without a limit; true while it is below size.
  bool advance() noexcept;
  bool atEnd() const noexcept { return cursor_ >= size(); }

  // Copies of source elements start..e, renumbered, e = end + inclusive - 1: a negative e
  // counts back from the size once, e is clamped to size - 1, a negative start counts back
  // and is clamped to 0. So (0, 0, 0) takes everything and (1, -1, 1) all but the first.
  static Array slice(const Array& source, int32_t start, int32_t end, int32_t inclusive);
  // The text values joined by separator; other kinds are skipped, and no separator goes
  // in front while the result is still empty ("", "a" gives "a"; "a", "", "b" gives
  // "a,,b").
  // REQUIRES: separator is NUL-terminated.
  Text join(const char* separator) const;
  // "(" key ":" toText(value), joined by ", ", ")": "(0:a, 1:5)"; false prints as nothing.
  Text shortText() const;
  // The short form without parentheses, values by toChars (false prints "false").
  // Allocated with new[]: the caller owns it and releases it with delete[].
  char* flatText() const;
  // The long form to standard output, nested arrays one level deeper.
  void print(int32_t level = 0) const;

  // Replaces the content with the lines of the file at path, each line keeping its line
  // feed (CR LF bytes included), a last line without one stored as it is, a line longer
  // than 65535 bytes split into pieces of 65535. A NUL byte ends its piece's text: the
  // rest of that piece, up to and including its line feed, is dropped. A file that cannot
  // be opened changes nothing and prints nothing, and gives -1. Otherwise the result is
  // the number of characters the new elements hold: the file's size exactly when it held
  // no NUL byte and was read to its end. The cursor goes to 0. Elements already here may
  // lend their storage to the new lines, so reading the next file into the same Array
  // costs few allocations.
  // REQUIRES: path is NUL-terminated.
  int64_t readFile(const char* path);
  int64_t readFile(const Text& path) { return readFile(path.chars()); }

  // What readFrom() read.
  struct LineRead {
    int64_t bytes = 0;      // bytes taken from the file
    int64_t kept = 0;       // bytes the lines hold (fewer when a zero byte was read)
    bool zeroByte = false;  // a zero byte was read: the rest of its piece is not kept
    int error = 0;          // the system's error number of a failed read, 0 at the end
  };
  // Replaces the content with the lines read from the open file descriptor `fd` (from its
  // current position to its end), by the rules of readFile. When the very first read
  // fails, the Array keeps its content; a later failure leaves the lines read so far.
  // The descriptor stays open.
  LineRead readFrom(int fd);
  // Writes every value's toChars, in order, with nothing added; false (silently) when the
  // file cannot be opened or a write fails.
  bool writeFile(const char* path) const;
  bool writeFile(const Text& path) const { return writeFile(path.chars()); }

  // Automatic keys become "0", "1", ... in element order, named keys stay; nextKey becomes
  // the number of automatic keys. Returns the size.
  int32_t renumber();

  // The pair's key, " : ", toText of its value. A non-pair value gives the empty text.
  static Text pairText(const Dyn& pair);
  // toChars of the pair's value; "false" for a non-pair value.
  static const char* pairChars(const Dyn& pair);

  // Prints "Dyn error, array type mismatch\n"; returns 0.
  static int reportTypeMismatch();
  // Prints "Out of boundary ", the text and a line end, then flushes standard output.
  static void reportOutOfBoundary(const Text& text);

  // The next automatic key number, 2147483647 also once the numbers have gone past it.
  int32_t nextKey() const noexcept { return nextKey_ > INT32_MAX ? INT32_MAX : static_cast<int32_t>(nextKey_); }
  // The next automatic key number in full, above 2147483647 after that key was given.
  int64_t nextAutomaticKey() const noexcept { return nextKey_; }
  void setNextKey(int32_t value) noexcept { nextKey_ = value; }
  int32_t cursor() const noexcept { return cursor_; }
  void setCursor(int32_t value) noexcept { cursor_ = value; }

  // ---- Element primitives for the code that changes structure (see the contract). ----
  bool hasSequentialKeys() const noexcept { return sequentialKeys_; }
  // REQUIRES: 0 <= index < size.
  Dyn& valueAt(int32_t index) noexcept { return values_[static_cast<size_t>(index)]; }
  const Dyn& valueAt(int32_t index) const noexcept { return values_[static_cast<size_t>(index)]; }
  // Exact byte comparison of key index with key, without making a Text.
  // REQUIRES: 0 <= index < size; key is NUL-terminated.
  bool keyEquals(int32_t index, const char* key) const;
  // The index of the first element whose key equals key exactly, -1 when none. Stored
  // keys are found through their index (key_list.hpp), in constant time.
  int32_t findKey(const char* key) const;
  int32_t findKey(const Text& key) const;
  // Appends key and a copy of value (nextKey is not touched).
  void appendElement(const Text& key, const Dyn& value);
  void appendElement(const Text& key, Dyn&& value);
  // Removes count elements from position on (both clamped to the elements there are).
  void eraseElements(int32_t position, int32_t count);
  // REQUIRES: 0 <= i, j < size.
  void swapElements(int32_t i, int32_t j);
  void reserve(int32_t capacity);

  // ---- operations: array_operations.cpp ----
  // Operation contract. "equal" is `Dyn::equals` unless said otherwise. Renumbering is
  // `renumber`. Operations that renumber keep `hasSequentialKeys` exact, and splicing an
  // automatically keyed range into automatically keyed lines touches only the spliced
  // values (plus the shift of the ones behind them), never every key. Nothing reports.

  // Keyed lookups and stores. Integer keys stand for their decimal text.
  // A copy of the value under key; false on a miss, with no other effect.
  Dyn valueOf(const Text& key) const;
  Dyn valueOf(const char* key) const;
  Dyn valueOf(int32_t key) const;
  // The index of the first element with that key, or -1.
  int32_t indexOfKey(const Text& key) const;
  int32_t indexOfKey(const char* key) const;
  int32_t indexOfKey(int32_t key) const;
  // -1 at once for an automatic key.
  int32_t indexOfNamedKey(const Text& key) const;
  int32_t indexOfValue(const Dyn& value) const;
  bool hasValue(const Dyn& value) const { return indexOfValue(value) >= 0; }
  // A copy of value replaces the value of the first element with key, or is appended
  // under key; nextKey does not change.
  void put(const Text& key, const Dyn& value);
  // The same for decimal(k), except that a new element gets the key decimal(m), m the
  // larger of k and nextKey, and nextKey becomes m + 1.
  void put(int32_t key, const Dyn& value);
  // Appends key and value without looking at the other keys; nextKey does not change.
  void appendKeyed(const Text& key, const Dyn& value);
  // Nothing when some element equals value; otherwise a push for an automatic key and an
  // append under key for a named one.
  void addIfNew(const Text& key, const Dyn& value);
  // The value of the first element with key; a miss appends (key, false) first. The
  // integer form raises nextKey to k + 1 when it creates decimal(k) and nextKey is lower.
  // The reference stays valid until the next structural change of this Array.
  Dyn& slot(const Text& key);
  Dyn& slot(const char* key);
  Dyn& slot(int32_t key);
  // The Array held by the first element with key; a miss appends key with an empty array
  // value (nextKey becomes the size) and gives its Array. When the element holds no array
  // value the result is a detached empty Array of the runtime, valid until the next such
  // call on the same thread; it belongs to no Array. The integer form first raises
  // nextKey to k + 1 when k >= nextKey.
  Array& subArray(const Text& key);
  Array& subArray(const char* key);
  Array& subArray(int32_t key);

  // Insertion and removal. Negative positions count back from the size.
  // At or past the end: an array value is merged, any other value pushed. Otherwise an
  // array value's elements go in before index with their own keys, any other value goes
  // in as one element. Then renumbered. A position still negative changes nothing.
  void insert(int32_t index, const Dyn& value);
  // Any value, as one element at index 0; renumbered.
  void unshift(const Dyn& value);
  // Outside 0..size - 1 nothing changes; renumbered.
  void removeAt(int32_t index);
  // Removes start..e, e = end + inclusive - 1 (counted from the end once when negative,
  // clamped to size - 1; a negative start counts back and is clamped to 0); renumbered.
  void removeRange(int32_t start, int32_t end, int32_t inclusive);
  // The last element, removed; false when empty. The cursor goes to 0. Not renumbered:
  // nextKey keeps its value, so the next push skips the removed number.
  Dyn pop();
  // The first element, removed and renumbered; false when empty.
  Dyn shift();
  // The first element with that exact key; not renumbered.
  // REQUIRES: key is null (matches nothing) or NUL-terminated.
  void removeKey(const char* key);
  // Keeps the elements not equal to value, each put under its own key (a later duplicate
  // key replaces the earlier element's value); nextKey and cursor become 0.
  void removeValue(const Dyn& value);

  // Range replacement of start..e, e = end + inclusive - 1 (negative start and end count
  // back once). An empty target becomes a copy of source; a start at or past the end
  // merges source; an empty source removes the range; otherwise the range is replaced by
  // all of source's elements with their keys. Then renumbered. O(size) at most.
  void replaceElements(int32_t start, int32_t end, const Array& source, int32_t inclusive);
  // The range becomes one element holding a copy of value under an automatic key (an
  // array value stays one nested value); renumbered. An empty range changes nothing.
  void replaceElements(int32_t start, int32_t end, const Dyn& value, int32_t inclusive);

  // Merging and set operations; set operations are quadratic in their inputs.
  // Each element of other: a named key found here replaces that value; any other element
  // is appended, an automatic key getting decimal(nextKey). Then renumbered. The cursor
  // stays where it was.
  void merge(const Array& other);
  // A copy of a, then `merge` of b.
  Array(const Array& a, const Array& b);
  // Elements of a equal (by `equalsLoose`) to no value of b; automatic keys are pushed,
  // named keys put.
  static Array difference(const Array& a, const Array& b);
  // Each element of a once for every equal value of b (push or append); renumbered.
  static Array intersection(const Array& a, const Array& b);
  // Elements of a equal to no value of b, then those of b equal to no value of a, each
  // by `addIfNew`; not renumbered.
  static Array symmetricDifference(const Array& a, const Array& b);
  // a by `addIfNew`, then `merge` of b, `unique`, renumbered.
  static Array unionWith(const Array& a, const Array& b);
  // In-place forms: this Array becomes the result (cursor 0, nextKey the result's).
  void difference(const Array& other);
  void intersection(const Array& other);
  void symmetricDifference(const Array& other);
  void unionWith(const Array& other);
  // Keeps each element equal to none kept before it, put under its own key; nextKey and
  // cursor become 0.
  void unique();

  // Comparison.
  // Same size, and at each index the same key and equal values.
  bool equals(const Array& other) const;
  bool notEquals(const Array& other) const { return !equals(other); }
  // A smaller size is less whatever the values; at equal size the first index whose
  // values differ decides. Keys are ignored.
  bool less(const Array& other) const;
  bool greater(const Array& other) const;
  bool isEmpty() const noexcept { return values_.empty(); }
  // (size > 0) == b.
  bool truthEquals(bool b) const noexcept { return (size() > 0) == b; }
  bool truthDiffers(bool b) const noexcept { return !truthEquals(b); }

  // Sorting. The quicksorts are not stable; the order they leave equal values in is part
  // of their behaviour.
  // Exchanges two values, keys staying; positions out of range change nothing.
  void swapValues(int32_t i, int32_t j);
  // By value ascending, keys travelling with their values; not renumbered.
  void sortByValue();
  // By key ascending (two numeric keys compare as numbers, whatever their lengths);
  // not renumbered.
  void sortByKey();
  // `sortByValue`, then renumbered.
  void sort();
  // By values in the order `less` gives (a strict weak ordering of two const Dyn&), keys
  // travelling with their values, then renumbered as `sort` is. Stable: values that
  // neither precedes keep their order.
  template <class Less>
  void sort(Less less) {
    std::vector<int32_t> order(values_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return less(std::as_const(values_[static_cast<size_t>(a)]), std::as_const(values_[static_cast<size_t>(b)]));
    });
    reorder(order);
    renumber();
  }

  // Aggregates. A number counts by its value and a text by its real value. In `min` and
  // `max` any other element counts as the element before it did (0 at the front); `min`
  // starts at the largest finite double, `max` at 0 (so it is never negative).
  double min() const;
  double max() const;
  // Elements that are neither numbers nor texts add nothing.
  double sum() const;

  // Conversions. The results are pushed, so keys read 0, 1, ... and nextKey is the count
  // unless said otherwise.
  explicit Array(const std::vector<Text>& texts);
  // Copies of the values under the keys 0, 1, ...; nextKey 0.
  static Array valuesOf(const Array& source);
  // The source's keys in order with its values reversed; nextKey 0.
  static Array reversedCopy(const Array& source);

  // Pushes value and returns this Array, so that appends chain.
  Array& operator<<(const Dyn& value);

 private:
  // Elements position..position + count - 1 give way to the given keys and values (moved
  // in), then the Array is renumbered. An empty `keys` stands for automatic keys. While
  // the keys read 0..n-1 and the new ones are automatic, only values move.
  void spliceRenumbered(int32_t position, int32_t count, std::vector<Text>&& keys, std::vector<Dyn>&& values);
  // The fast path of range replacement for lines over lines; false when it does not apply.
  bool overwriteLinesInPlace(int32_t position, int32_t count, const Array& source);
  // Copies of source elements from..from + count - 1, for `spliceRenumbered`.
  static void copyElements(const Array& source, int32_t from, int32_t count, std::vector<Text>& keys,
                           std::vector<Dyn>& values);
  // Rebuilds the Array from the elements `keep` accepts, each put under its own key;
  // nextKey and cursor become 0. `keep` sees the values kept so far.
  template <class Keep>
  void rebuildByPut(Keep keep);
  template <class MakePivot, class BelowPivot, class AbovePivot, class Exchange>
  static void quickSort(int32_t lo, int32_t hi, MakePivot makePivot, BelowPivot belowPivot, AbovePivot abovePivot,
                        Exchange exchange);

 public:
  // ---- end operations ----

  // ---- typed-array conversions ----
  // One pushed element per element of the source (keys 0, 1, ..., nextKey the count):
  // numbers for kind int, text values for kind text (a nil element gives the empty text),
  // false for every other kind; a real array gives numbers. (typed_conversions.cpp)
  explicit Array(const IntArray& source);
  explicit Array(const RealArray& source);
  // `clear`, then as the constructors above.
  Array& operator=(const IntArray& source);
  Array& operator=(const RealArray& source);
  // ---- end typed-array conversions ----

 private:
  friend class ArrayTestPeer;

  // ---- Private element primitives (see the contract) ----
  // REQUIRES: 0 <= index < size.
  void setKey(int32_t index, const Text& key);
  // Inserts before position (clamped to 0..size); nextKey is not touched.
  void insertElement(int32_t position, const Text& key, const Dyn& value);
  // Element i becomes the old element order[i].
  // REQUIRES: order is a permutation of 0..size - 1.
  void reorder(const std::vector<int32_t>& order);
  // The stored key texts, made on first use; the flag drops, and so does the key index
  // (so take the texts anew after any other change of the keys).
  // REQUIRES: the caller keeps the length equal to the size.
  std::vector<Text>& mutableKeys();

  // Appends "key:value" for every element, joined by ", ", each value by toChars or by
  // toText (which gives false no characters).
  void appendPairs(Text& out, bool valuesAsChars) const;
  // Stores the key texts so that a key can differ from decimal(index).
  void storeKeys();
  // Drops the stored key texts when they read 0..n-1 exactly.
  void dropKeysIfSequential();
  void appendAutomatic(Dyn&& value);
  // REQUIRES: no NUL among the length bytes at s.
  void appendTextPiece(const char* s, int32_t length);
  // Element index becomes the text piece: its Text takes the characters in place when
  // they fit, else a new one replaces it; index == size appends.
  // REQUIRES: 0 <= index <= size, keys sequential; no NUL among the length bytes at s.
  void storeTextPiece(int32_t index, const char* s, int32_t length);
  Dyn& missing();

  KeyList keys_;  // empty while sequentialKeys_ holds
  std::vector<Dyn> values_;
  // 64 bits so that the numbers go on past the key 2147483647 instead of repeating it;
  // setNextKey takes 32 bits, so it stays far from its own limit.
  int64_t nextKey_ = 0;
  int32_t cursor_ = 0;
  bool sequentialKeys_ = true;
};

// Writes the short form.
std::ostream& operator<<(std::ostream& out, const Array& array);

// An Array is empty when it has no elements.
inline bool isEmpty(const Array& array) noexcept { return array.size() == 0; }

// The named values of the Array unit, constant-initialised, one per thread (thread_local,
// see the thread policy in runtime.hpp): a program with one thread sees one of each, from
// start-up to the end of the process.
// An empty Array, handed out by the array-append operator when its left side is no array.
extern thread_local Array nullArray;
// Boolean false at the thread's start; keyed lookups that miss on the thread return a
// reference to it. Never reset.
extern thread_local Dyn missingValue;

}  // namespace mg
