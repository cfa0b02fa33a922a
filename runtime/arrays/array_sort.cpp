// The quicksorts and the exchanges. The order in which they leave equal values is part of
// their behaviour, so the partition below is kept step for step: the pivot is a copy of the
// middle element, both scans run until they meet, and the two parts are sorted in turn.
#include <numeric>
#include <utility>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace mg {

template <class MakePivot, class BelowPivot, class AbovePivot, class Exchange>
void Array::quickSort(int32_t lo, int32_t hi, MakePivot makePivot, BelowPivot belowPivot, AbovePivot abovePivot,
                      Exchange exchange) {
  while (lo < hi) {
    Dyn pivot = makePivot(lo + (hi - lo) / 2);
    int32_t i = lo;
    int32_t j = hi;
    do {
      // The bounds only matter for orderings that contradict themselves (a value both
      // below and above the pivot); a consistent one stops at the pivot's own place.
      while (i <= hi && belowPivot(i, pivot)) ++i;
      while (j >= lo && abovePivot(j, pivot)) --j;
      if (i <= j) {
        exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j == hi && i > hi) return;  // nothing was exchanged: no part would be smaller
    // The two parts are disjoint, so sorting the smaller one first changes nothing in
    // the result and keeps the recursion depth logarithmic.
    if (j - lo < hi - i) {
      if (lo < j) quickSort(lo, j, makePivot, belowPivot, abovePivot, exchange);
      lo = i;
    } else {
      if (i < hi) quickSort(i, hi, makePivot, belowPivot, abovePivot, exchange);
      hi = j;
    }
  }
}

void Array::swapValues(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= size() || j >= size() || i == j) return;
  swap(values_[static_cast<size_t>(i)], values_[static_cast<size_t>(j)]);
}

void Array::sortByValue() {
  int32_t n = size();
  if (n < 2) return;
  // The values move alone; `order` follows them so that the keys can follow at the end
  // in one pass (and need not be stored at all when they turn out unchanged).
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  quickSort(
      0, n - 1, [this](int32_t k) { return Dyn(values_[static_cast<size_t>(k)]); },
      [this](int32_t k, const Dyn& pivot) { return values_[static_cast<size_t>(k)] < pivot; },
      [this](int32_t k, const Dyn& pivot) { return pivot < values_[static_cast<size_t>(k)]; },
      [this, &order](int32_t a, int32_t b) {
        swap(values_[static_cast<size_t>(a)], values_[static_cast<size_t>(b)]);
        std::swap(order[static_cast<size_t>(a)], order[static_cast<size_t>(b)]);
      });
  bool unchanged = true;
  for (int32_t k = 0; k < n && unchanged; ++k) unchanged = order[static_cast<size_t>(k)] == k;
  if (unchanged) return;
  std::vector<Text> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int32_t from : order) {
    if (sequentialKeys_) {
      keys.emplace_back(static_cast<int>(from));
    } else {
      keys.push_back(std::move(keys_.edit()[static_cast<size_t>(from)]));
    }
  }
  keys_.assign(std::move(keys));
  sequentialKeys_ = false;
  dropKeysIfSequential();
}

void Array::sortByKey() {
  int32_t n = size();
  if (n < 2) return;
  storeKeys();
  std::vector<Text>& keys = keys_.edit();
  quickSort(
      0, n - 1, [&keys](int32_t k) { return Dyn(keys[static_cast<size_t>(k)]); },
      [&keys](int32_t k, const Dyn& pivot) { return pivot > keys[static_cast<size_t>(k)].chars(); },
      [&keys](int32_t k, const Dyn& pivot) { return pivot < keys[static_cast<size_t>(k)].chars(); },
      [this, &keys](int32_t a, int32_t b) {
        std::swap(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        swap(values_[static_cast<size_t>(a)], values_[static_cast<size_t>(b)]);
      });
  dropKeysIfSequential();
}

void Array::sort() {
  if (sequentialKeys_) {
    // Every key is automatic: after renumbering they read 0..n-1 whatever the order, so
    // the keys need not travel at all.
    int32_t n = size();
    if (n >= 2) {
      quickSort(
          0, n - 1, [this](int32_t k) { return Dyn(values_[static_cast<size_t>(k)]); },
          [this](int32_t k, const Dyn& pivot) { return values_[static_cast<size_t>(k)] < pivot; },
          [this](int32_t k, const Dyn& pivot) { return pivot < values_[static_cast<size_t>(k)]; },
          [this](int32_t a, int32_t b) { swap(values_[static_cast<size_t>(a)], values_[static_cast<size_t>(b)]); });
    }
    nextKey_ = n;
    return;
  }
  sortByValue();
  renumber();
}

}  // namespace mg
