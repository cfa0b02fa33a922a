// KeyList: the key texts an Array stores, with an index that finds the first element
// bearing a key without looking at the others.
//
// Contract:
// - `find` gives the smallest index whose key has exactly the bytes asked for (case
//   matters, numeric texts are not read as numbers: "01" never finds "1"), or -1; the same
//   answer as a scan from index 0 up, always.
// - The index is a hash table of the first index of every distinct key. Appending and
//   cutting off the tail keep it in step; every other change (through `edit`, `assign`,
//   `clear`) drops it in constant time. A dropped index is built again by `find` once the
//   scans since the change have compared about as many keys as a build costs: the lookups
//   after a change cost at most about twice what scans alone would, and many lookups cost
//   one build. Lists of fewer than `kIndexFrom` keys are always scanned.
// - `find` is a const operation in every sense: a build it starts is published atomically
//   and serialised by a lock, so several threads may look keys up in one list at once
//   while none changes it. A change needs the list to itself; and the runtime's rule for
//   a value on two threads still holds for the Array around it (runtime.hpp).
// - Nothing throws but memory exhaustion (std::bad_alloc).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../values/text.hpp"

namespace mg {

// The stored key texts of an Array, with the hash index of their first occurrences (see the
// contract at the top of this file).
class KeyList {
 public:
  // Shorter lists are scanned: a few comparisons cost less than hashing.
  static constexpr size_t kIndexFrom = 8;

  constexpr KeyList() noexcept = default;
  // Copies and moves take the texts; the index is built again when it is next needed.
  KeyList(const KeyList& other);
  KeyList(KeyList&& other) noexcept;
  KeyList& operator=(const KeyList& other);
  KeyList& operator=(KeyList&& other) noexcept;
  ~KeyList();

  // The number of texts, and whether there is none.
  size_t size() const noexcept { return texts_.size(); }
  bool empty() const noexcept { return texts_.empty(); }
  // REQUIRES: i < size().
  const Text& operator[](size_t i) const noexcept { return texts_[i]; }
  std::vector<Text>::const_iterator begin() const noexcept { return texts_.begin(); }
  std::vector<Text>::const_iterator end() const noexcept { return texts_.end(); }

  // The first index whose key is the `length` bytes at key; -1 when there is none.
  // REQUIRES: key points to `length` readable bytes.
  int32_t find(const char* key, size_t length) const;

  // Changes the index follows.
  void push_back(Text&& key);
  void push_back(const Text& key) { push_back(Text(key)); }
  // Keeps the first `count` keys. REQUIRES: count <= size().
  void truncate(size_t count);
  void reserve(size_t capacity) { texts_.reserve(capacity); }

  // Changes that drop the index.
  void clear() noexcept;
  // Releases the texts and the index with their storage.
  void release() noexcept;
  void assign(std::vector<Text>&& texts) noexcept;
  // The texts to change at will; the index is dropped first. Changing the texts later
  // through a reference kept from an earlier call leaves the index wrong: take it anew.
  std::vector<Text>& edit() noexcept;

  // True while the index is built and current (for the tests).
  bool indexed() const noexcept { return fresh_.load(std::memory_order_acquire); }

 private:
  struct Slot {
    uint32_t hash;
    int32_t index;  // -1: empty
  };

  void drop() noexcept;
  // Counts `scanned` more compared keys, and builds the index once the scans since the
  // last change have earned it.
  void earnIndex(size_t scanned) const;
  void build() const;
  int32_t probe(const char* key, size_t length, uint32_t hash) const noexcept;
  // Adds key i unless an earlier index holds the same key. REQUIRES: the index is current.
  void insertFirst(size_t i);
  void eraseSlot(size_t at) noexcept;
  void grow();

  std::vector<Text> texts_;
  // The table: a power-of-two number of slots, linear probing, at most half full. Written
  // only by the list's owner, or by `build` under its lock before `fresh_` says so.
  mutable std::unique_ptr<Slot[]> slots_;
  mutable size_t mask_ = 0;  // slot count - 1; 0 without a table
  mutable size_t used_ = 0;
  mutable std::atomic<bool> fresh_{false};
  // Keys the scans compared since the index was dropped; relaxed, as a lost count only
  // delays a build.
  mutable std::atomic<size_t> scanned_{0};
};

}  // namespace mg
