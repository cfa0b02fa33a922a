// Keyed lookups and stores, insertion and removal, range replacement and conversions.
#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/key_decimal.hpp"

namespace mg {

namespace {

// Reads, stores, splices and copies the elements of an Array, whose keys_ and values_ match by
// index; while sequentialKeys_ is set, the keys read 0..size-1 and keys_ need not be consulted.
// Keyed calls get an index from findKey and, on a miss, return a default or append. Most
// positional edits reduce their arguments to a position and count, copy what comes in, and end in
// spliceRenumbered, which gives automatic (numeric text) keys new numbers.
bool isAutomatic(const Text& key) { return isNumericText(key.chars()); }

// A negative position counts back from the size once.
int64_t fromEnd(int64_t position, int64_t size) { return position < 0 ? position + size : position; }

// Replaces v[position .. position + count) by the elements of fresh, which are moved in
// (fresh keeps the replaced ones and destroys them later). Shifts use swap, which is cheap
// for every element type stored here, so a splice costs one pass over the tail at most.
template <class T>
void spliceVector(std::vector<T>& v, size_t position, size_t count, std::vector<T>& fresh) {
  using std::swap;
  size_t common = std::min(count, fresh.size());
  for (size_t i = 0; i < common; ++i) swap(v[position + i], fresh[i]);
  if (count > common) {
    // Closes the gap: with 6 elements, position 1, count 3 and one fresh element, to starts at 2
    // and from at 4, so two tail elements move down and the erase leaves 4.
    size_t to = position + common;
    for (size_t from = position + count; from < v.size(); ++from, ++to) swap(v[to], v[from]);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(to), v.end());
  } else if (fresh.size() > common) {
    size_t oldSize = v.size();
    v.reserve(oldSize + fresh.size() - common);
    for (size_t i = common; i < fresh.size(); ++i) v.push_back(std::move(fresh[i]));
    // The surplus was appended behind the tail and now goes in front of it: with 5 elements,
    // position 1, count 1 and three fresh ones, two land at 5 and 6 and are rotated to 2 and 3.
    std::rotate(v.begin() + static_cast<std::ptrdiff_t>(position + common),
                v.begin() + static_cast<std::ptrdiff_t>(oldSize), v.end());
  }
}

// The Array that subArray hands out for an element that holds no array value.
Array& detachedArray() {
  thread_local Array detached;
  detached.clear();
  return detached;
}

}  // namespace

// ---- Splicing ----

void Array::copyElements(const Array& source, int32_t from, int32_t count, std::vector<Text>& keys,
                         std::vector<Dyn>& values) {
  auto first = source.values_.begin() + from;
  values.assign(first, first + count);
  // Empty keys tell spliceRenumbered that every copied element is automatic. A single named key
  // makes the whole range be copied, so keys ends up either empty or as long as values.
  keys.clear();
  if (source.sequentialKeys_) return;
  auto firstKey = source.keys_.begin() + from;
  bool automatic = std::all_of(firstKey, firstKey + count, isAutomatic);
  if (!automatic) keys.assign(firstKey, firstKey + count);
}

// The range must lie inside the Array, and keys must be empty or as long as values; neither is
// checked here. Both vectors are used up by the call.
void Array::spliceRenumbered(int32_t position, int32_t count, std::vector<Text>&& keys, std::vector<Dyn>&& values) {
  size_t at = static_cast<size_t>(position);
  size_t n = static_cast<size_t>(count);
  if (sequentialKeys_ && keys.empty()) {
    // Every key is automatic before and after, so renumbering gives 0..size-1 again.
    spliceVector(values_, at, n, values);
    nextKey_ = size();
    return;
  }
  if (keys.empty()) keys.resize(values.size());  // the empty text is an automatic key
  storeKeys();
  spliceVector(keys_.edit(), at, n, keys);
  spliceVector(values_, at, n, values);
  renumber();
}

// ---- Keyed lookups and stores ----

Dyn Array::valueOf(const Text& key) const {
  int32_t found = findKey(key);
  return found >= 0 ? values_[static_cast<size_t>(found)] : Dyn(false);
}

Dyn Array::valueOf(const char* key) const {
  int32_t found = findKey(key);
  return found >= 0 ? values_[static_cast<size_t>(found)] : Dyn(false);
}

// Integer keys are searched by their decimal text, so 7 and "7" name the same element.
Dyn Array::valueOf(int32_t key) const { return valueOf(Decimal(key).chars); }

int32_t Array::indexOfKey(const Text& key) const { return findKey(key); }

int32_t Array::indexOfKey(const char* key) const { return findKey(key); }

int32_t Array::indexOfKey(int32_t key) const { return findKey(Decimal(key).chars); }

int32_t Array::indexOfNamedKey(const Text& key) const {
  if (isAutomatic(key)) return -1;
  return findKey(key);
}

int32_t Array::indexOfValue(const Dyn& value) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i].equals(value)) return static_cast<int32_t>(i);
  }
  return -1;
}

void Array::put(const Text& key, const Dyn& value) {
  int32_t found = findKey(key);
  if (found >= 0) {
    values_[static_cast<size_t>(found)] = value;
  } else {
    appendElement(key, value);
  }
}

void Array::put(int32_t key, const Dyn& value) {
  int32_t found = findKey(Decimal(key).chars);
  if (found >= 0) {
    values_[static_cast<size_t>(found)] = value;
    return;
  }
  // A missing key below nextKey_ is not used as given: with nextKey_ at 5, key 2 is stored as "5"
  // and nextKey_ becomes 6, while key 9 is stored as "9" and nextKey_ becomes 10.
  int64_t m = std::max<int64_t>(key, nextKey_);
  appendElement(Text(Decimal(m).chars), value);
  nextKey_ = m + 1;
}

void Array::appendKeyed(const Text& key, const Dyn& value) { appendElement(key, value); }

void Array::addIfNew(const Text& key, const Dyn& value) {
  if (indexOfValue(value) >= 0) return;
  // Newness is judged by value alone. A numeric key gives way to the next automatic one; a named
  // key is appended without a lookup.
  if (isAutomatic(key)) {
    push(value);
  } else {
    appendElement(key, value);
  }
}

// A missing key is created holding false. The reference points into values_, so use it before
// anything is added to or removed from the Array.
Dyn& Array::slot(const Text& key) {
  int32_t found = findKey(key);
  if (found >= 0) return values_[static_cast<size_t>(found)];
  appendElement(key, Dyn(false));
  return values_.back();
}

Dyn& Array::slot(const char* key) {
  if (key == nullptr) key = "";
  int32_t found = findKey(key);
  if (found >= 0) return values_[static_cast<size_t>(found)];
  appendElement(Text(key), Dyn(false));
  return values_.back();
}

Dyn& Array::slot(int32_t key) {
  Decimal name(key);
  int32_t found = findKey(name.chars);
  if (found >= 0) return values_[static_cast<size_t>(found)];
  appendElement(Text(name.chars), Dyn(false));
  if (nextKey_ < int64_t{key} + 1) nextKey_ = int64_t{key} + 1;
  return values_.back();
}

Array& Array::subArray(const Text& key) { return subArray(key.chars()); }

Array& Array::subArray(const char* key) {
  if (key == nullptr) key = "";
  int32_t found = findKey(key);
  if (found >= 0) {
    Array* held = values_[static_cast<size_t>(found)].arrayPointer();
    // An element holding something else is left alone: the caller gets the thread's shared scratch
    // Array, which the next such call empties.
    return held != nullptr ? *held : detachedArray();
  }
  appendElement(Text(key), Dyn(Array()));
  nextKey_ = size();
  return *values_.back().arrayPointer();
}

Array& Array::subArray(int32_t key) {
  if (key >= nextKey_) nextKey_ = int64_t{key} + 1;
  return subArray(Decimal(key).chars);
}

// ---- Insertion and removal ----

void Array::insert(int32_t index, const Dyn& value) {
  int64_t n = size();
  // With 4 elements, -1 becomes 3 and inserts before the last one; -5 stays negative and is
  // ignored.
  int64_t at = fromEnd(index, n);
  if (at < 0) return;
  if (at >= n) {
    if (const Array* elements = value.arrayPointer(); elements != nullptr) {
      // At or past the end, an array value is merged, so its named keys overwrite elements already
      // bearing them; the splice below makes no such lookup.
      merge(*elements);
    } else {
      push(value);
    }
    renumber();
    return;
  }
  std::vector<Text> keys;
  std::vector<Dyn> values;
  if (const Array* elements = value.arrayPointer(); elements != nullptr) {
    copyElements(*elements, 0, elements->size(), keys, values);
  } else {
    values.push_back(value);
  }
  spliceRenumbered(static_cast<int32_t>(at), 0, std::move(keys), std::move(values));
}

void Array::unshift(const Dyn& value) {
  std::vector<Dyn> values;
  values.push_back(value);
  spliceRenumbered(0, 0, {}, std::move(values));
}

void Array::removeAt(int32_t index) {
  if (index < 0 || index >= size()) return;
  spliceRenumbered(index, 1, {}, {});
}

void Array::removeRange(int32_t start, int32_t end, int32_t inclusive) {
  int64_t n = size();
  // e is the last position to remove: start 1, end 3 and inclusive 0 give e = 2 and a count of 2.
  // The 64-bit sum keeps extreme arguments from overflowing.
  int64_t e = static_cast<int64_t>(end) + inclusive - 1;
  int64_t s = start;
  if (s < 0) s = std::max<int64_t>(0, s + n);
  if (e < 0) e += n;
  if (e < 0) return;
  if (e >= n) e = n - 1;
  if (e < s) return;
  spliceRenumbered(static_cast<int32_t>(s), static_cast<int32_t>(e - s + 1), {}, {});
}

Dyn Array::pop() {
  cursor_ = 0;
  if (values_.empty()) return Dyn(false);
  Dyn last(std::move(values_.back()));
  eraseElements(size() - 1, 1);
  return last;
}

Dyn Array::shift() {
  if (values_.empty()) return Dyn(false);
  Dyn first(std::move(values_.front()));
  // Unlike pop, this moves every remaining element down, so automatic keys are renumbered.
  spliceRenumbered(0, 1, {}, {});
  return first;
}

void Array::removeKey(const char* key) {
  int32_t found = findKey(key);
  if (found >= 0) eraseElements(found, 1);
}

// ---- Range replacement ----

void Array::replaceElements(int32_t start, int32_t end, const Array& source, int32_t inclusive) {
  int64_t n = size();
  if (n == 0) {
    *this = source;
    return;
  }
  int64_t s = start < 0 ? std::max<int64_t>(0, start + n) : start;
  // The end is wrapped before inclusive is applied: with 5 elements, end -1 gives e = 4 when
  // inclusive is 1 and 3 when it is 0.
  int64_t e = fromEnd(end, n) + inclusive - 1;
  if (e >= n) e = n - 1;
  if (s >= n) {
    merge(source);
    return;
  }
  if (e < s) return;
  int32_t position = static_cast<int32_t>(s);
  int32_t count = static_cast<int32_t>(e - s + 1);
  if (overwriteLinesInPlace(position, count, source)) return;
  // Copies first: the source may be this Array or live inside one of its values.
  std::vector<Text> keys;
  std::vector<Dyn> values;
  copyElements(source, 0, source.size(), keys, values);
  spliceRenumbered(position, count, std::move(keys), std::move(values));
}

// Every test comes before the first write, so on false the Array is unchanged and the caller can
// take the general path.
bool Array::overwriteLinesInPlace(int32_t position, int32_t count, const Array& source) {
  // Lines over lines: the replaced texts take the new characters into the buffers they
  // already own. Only when nothing in the range can hold the source (texts hold no
  // Arrays, and the source is not this Array) and every key is automatic on both sides.
  if (&source == this || !sequentialKeys_) return false;
  auto isLine = [](const Dyn& v) { return v.textPointer() != nullptr; };
  auto first = values_.begin() + position;
  if (!std::all_of(first, first + count, isLine)) return false;
  if (!std::all_of(source.values_.begin(), source.values_.end(), isLine)) return false;
  if (!source.sequentialKeys_ && !std::all_of(source.keys_.begin(), source.keys_.end(), isAutomatic)) {
    return false;
  }
  int32_t common = std::min(count, source.size());
  // Surplus lines are copied before the splice, since the source may live in an element outside
  // the range, which the splice can move. With count 3 and one source line, rest is empty and the
  // splice removes the two leftover lines.
  std::vector<Dyn> rest(source.values_.begin() + common, source.values_.end());
  for (int32_t i = 0; i < common; ++i) {
    first[i].textPointer()->assign(*source.values_[static_cast<size_t>(i)].textPointer());
  }
  spliceRenumbered(position + common, count - common, {}, std::move(rest));
  return true;
}

void Array::replaceElements(int32_t start, int32_t end, const Dyn& value, int32_t inclusive) {
  int64_t n = size();
  int64_t s = start < 0 ? std::max<int64_t>(0, start + n) : start;
  // Capped at the last position, so an empty Array or a start past the end leaves nothing to
  // replace. An array value goes in as a single element, not spread out.
  int64_t e = std::min(fromEnd(end, n) + inclusive - 1, n - 1);
  if (e < s) return;
  std::vector<Dyn> values;
  values.push_back(value);
  spliceRenumbered(static_cast<int32_t>(s), static_cast<int32_t>(e - s + 1), {}, std::move(values));
}

// ---- Conversions ----

Array::Array(const std::vector<Text>& texts) {
  values_.reserve(texts.size());
  for (const Text& t : texts) appendAutomatic(Dyn(t));
}

Array Array::valuesOf(const Array& source) {
  Array result;
  result.values_ = source.values_;
  return result;
}

Array Array::reversedCopy(const Array& source) {
  Array result;
  result.values_.assign(source.values_.rbegin(), source.values_.rend());
  // Keys keep their order while the values turn round: a:1, b:2 becomes a:2, b:1.
  result.keys_ = source.keys_;
  result.sequentialKeys_ = source.sequentialKeys_;
  return result;
}

Array& Array::operator<<(const Dyn& value) {
  push(value);
  return *this;
}

}  // namespace mg
