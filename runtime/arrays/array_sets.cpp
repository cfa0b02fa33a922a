// Merging, set operations, uniqueness, comparison and aggregates.
#include <cfloat>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "runtime/arrays/array.hpp"

namespace mg {

namespace {

// Combines, filters, compares and totals Arrays. In merge and the set operations a numeric text
// key is only a position, so its element is appended under a new number, while a named key travels
// with its value. The static set operations build a fresh Array from two operands they leave
// unchanged, and the member forms assign that result back. Removing a value and dropping repeats
// both filter through rebuildByPut, which keeps the surviving keys as they were.
bool isAutomatic(const Text& key) { return isNumericText(key.chars()); }

// The numeric reading of an element: a number's value, a text's real value; false when
// the element has none.
bool numericReading(const Dyn& value, double& reading) {
  // On false, reading keeps its old value, which min and max then compare again; sum uses the
  // returned flag to skip the element.
  switch (value.kind()) {
    case Kind::number:
    case Kind::text:
      reading = value.toReal();
      return true;
    default:
      return false;
  }
}

bool equalToSome(const Dyn& value, const Array& others) {
  for (int32_t j = 0; j < others.size(); ++j) {
    if (value.equals(others.valueAt(j))) return true;
  }
  return false;
}

}  // namespace

// ---- Merging ----

Array::Array(const Array& a, const Array& b) : Array(a) { merge(b); }

void Array::merge(const Array& other) {
  Array source(other);  // other may be this Array or live inside one of its values
  for (size_t i = 0; i < source.values_.size(); ++i) {
    Dyn& value = source.values_[i];
    if (!source.sequentialKeys_ && !isAutomatic(source.keys_[i])) {
      const Text& key = source.keys_[i];
      int32_t found = findKey(key);
      if (found >= 0) {
        // A named key already present keeps its position and takes the new value: merging a:2, 0:y
        // into a:1, 0:x gives a:2, 0:x, 1:y. Moving is fine because source is a private copy.
        values_[static_cast<size_t>(found)] = std::move(value);
      } else {
        appendElement(key, std::move(value));
      }
      continue;
    }
    appendAutomatic(std::move(value));
  }
  renumber();
}

// ---- Set operations ----

Array Array::difference(const Array& a, const Array& b) {
  Array result;
  for (int32_t i = 0; i < a.size(); ++i) {
    const Dyn& value = a.valueAt(i);
    bool found = false;
    // This test uses equalsLoose, whereas the other set operations compare with equals.
    for (int32_t j = 0; j < b.size() && !found; ++j) found = value.equalsLoose(b.valueAt(j));
    if (found) continue;
    Text key = a.keyAt(i);
    if (isAutomatic(key)) {
      result.push(value);
    } else {
      result.put(key, value);
    }
  }
  return result;
}

Array Array::intersection(const Array& a, const Array& b) {
  Array result;
  for (int32_t i = 0; i < a.size(); ++i) {
    const Dyn& value = a.valueAt(i);
    for (int32_t j = 0; j < b.size(); ++j) {
      if (!value.equals(b.valueAt(j))) continue;
      Text key = a.keyAt(i);
      if (isAutomatic(key)) {
        result.push(value);
      } else {
        result.appendElement(key, value);
      }
    }
  }
  result.renumber();
  return result;
}

Array Array::symmetricDifference(const Array& a, const Array& b) {
  Array result;
  for (int32_t i = 0; i < a.size(); ++i) {
    if (!equalToSome(a.valueAt(i), b)) result.addIfNew(a.keyAt(i), a.valueAt(i));
  }
  // The second pass adds what only b has. Repeats within one operand collapse in addIfNew: 1, 1, 2
  // against 2, 3 gives 1, 3.
  for (int32_t j = 0; j < b.size(); ++j) {
    if (!equalToSome(b.valueAt(j), a)) result.addIfNew(b.keyAt(j), b.valueAt(j));
  }
  return result;
}

Array Array::unionWith(const Array& a, const Array& b) {
  Array result;
  for (int32_t i = 0; i < a.size(); ++i) result.addIfNew(a.keyAt(i), a.valueAt(i));
  result.merge(b);
  // The merge can bring in values already present, so repeats go afterwards, and that leaves gaps
  // in the numbers: 1, 2 with 2, 3 merges to 1, 2, 2, 3, then keeps keys 0, 1, 3, which renumber
  // closes up.
  result.unique();
  result.renumber();
  return result;
}

// The result is complete before the assignment, so other may be this Array.
void Array::difference(const Array& other) { *this = difference(*this, other); }

void Array::intersection(const Array& other) { *this = intersection(*this, other); }

void Array::symmetricDifference(const Array& other) { *this = symmetricDifference(*this, other); }

void Array::unionWith(const Array& other) { *this = unionWith(*this, other); }

template <class Keep>
void Array::rebuildByPut(Keep keep) {
  Array result;
  // Where each key went in the result, so that a later duplicate key replaces the value
  // of the first element bearing it. Keys that read 0..n-1 cannot repeat.
  std::unordered_map<std::string_view, size_t> where;
  for (size_t i = 0; i < values_.size(); ++i) {
    const Dyn& value = values_[i];
    if (!keep(value, result)) continue;
    if (sequentialKeys_) {
      // The old index becomes the key, so dropping the middle one of three leaves keys 0 and 2.
      result.appendElement(Text(static_cast<int>(i)), value);
      continue;
    }
    const Text& key = keys_[i];
    // The stored index is the place the element will take if appended, so it must be read before
    // appendElement. The views point into keys_, which stays untouched until the loop is over.
    auto [it, inserted] =
        where.emplace(std::string_view(key.chars(), static_cast<size_t>(key.length())), result.values_.size());
    if (inserted) {
      result.appendElement(key, value);
    } else {
      result.values_[it->second] = value;
    }
  }
  *this = std::move(result);
  nextKey_ = 0;
  cursor_ = 0;
}

void Array::removeValue(const Dyn& value) {
  Dyn unwanted(value);  // value may be one of this Array's elements
  rebuildByPut([&unwanted](const Dyn& v, const Array&) { return !v.equals(unwanted); });
}

void Array::unique() {
  rebuildByPut([](const Dyn& v, const Array& kept) { return !equalToSome(v, kept); });
}

// ---- Comparison ----

bool Array::equals(const Array& other) const {
  if (size() != other.size()) return false;
  bool sameKeys = sequentialKeys_ && other.sequentialKeys_;
  for (int32_t i = 0; i < size(); ++i) {
    // Order counts: the same pairs in another order are not equal. Key texts are compared unless
    // both sides are sequential.
    if (!sameKeys && !keyEquals(i, other.keyAt(i).chars())) return false;
    if (!values_[static_cast<size_t>(i)].equals(other.values_[static_cast<size_t>(i)])) return false;
  }
  return true;
}

bool Array::less(const Array& other) const {
  // Size decides first, so a single 9 is less than 1, 1. Among equal sizes, the first pair that
  // differs decides.
  if (size() != other.size()) return size() < other.size();
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] > other.values_[i]) return false;
    if (values_[i] < other.values_[i]) return true;
  }
  return false;
}

bool Array::greater(const Array& other) const {
  if (size() != other.size()) return size() > other.size();
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] < other.values_[i]) return false;
    if (values_[i] > other.values_[i]) return true;
  }
  return false;
}

// ---- Aggregates ----

double Array::min() const {
  // Starting from the largest double lets the first element replace it; an empty Array returns it
  // unchanged.
  double result = DBL_MAX;
  double contribution = 0.0;  // what an element without a reading contributes
  for (const Dyn& value : values_) {
    numericReading(value, contribution);
    if (contribution < result) result = contribution;
  }
  return result;
}

double Array::max() const {
  double result = 0.0;
  double contribution = 0.0;
  for (const Dyn& value : values_) {
    numericReading(value, contribution);
    if (contribution > result) result = contribution;
  }
  return result;
}

double Array::sum() const {
  double total = 0.0;
  double reading = 0.0;
  for (const Dyn& value : values_) {
    if (numericReading(value, reading)) total += reading;
  }
  return total;
}

}  // namespace mg
