#include "runtime/arrays/key_list.hpp"

#include <cstring>
#include <mutex>
#include <utility>

namespace mg {

namespace {

// A build hashes every key once and writes a slot at random; a scan compares keys in
// order. One build costs about this many full scans, so the scans since a change pay for
// the build before it starts, and a change followed by few lookups never builds.
constexpr size_t kScansPerBuild = 4;

// Builds that `find` starts on a shared list are serialised by one of these, picked by
// the list's address; the table is published through `fresh_`.
std::mutex buildLocks[16];

std::mutex& buildLock(const void* list) {
  return buildLocks[(reinterpret_cast<uintptr_t>(list) >> 6) % std::size(buildLocks)];
}

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  x ^= x >> 31;
  return x;
}

// Eight bytes at a time; the last up to seven bytes are read as two overlapping words (or
// three single bytes), so every byte counts and nothing is read past the end.
uint32_t hashBytes(const char* s, size_t n) {
  uint64_t h = 0x9e3779b97f4a7c15u ^ n;
  while (n > 8) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    h = (h ^ w) * 0x9e3779b97f4a7c15u;
    h ^= h >> 29;
    s += 8;
    n -= 8;
  }
  uint64_t w = 0;
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    w = (static_cast<uint64_t>(a) << 32) | b;
  } else if (n > 0) {
    w = (static_cast<uint64_t>(static_cast<unsigned char>(s[0])) << 16) |
        (static_cast<uint64_t>(static_cast<unsigned char>(s[n / 2])) << 8) | static_cast<unsigned char>(s[n - 1]);
  }
  return static_cast<uint32_t>(mix(h ^ w));
}

uint32_t hashOf(const Text& t) { return hashBytes(t.chars(), static_cast<size_t>(t.length())); }

bool sameKey(const Text& t, const char* key, size_t length) {
  return static_cast<size_t>(t.length()) == length && std::memcmp(t.chars(), key, length) == 0;
}

// The slot count for `keys` distinct keys: a power of two, at most half full.
size_t slotsFor(size_t keys) {
  size_t n = 16;
  while (n < 2 * (keys + 1)) n *= 2;
  return n;
}

}  // namespace

KeyList::KeyList(const KeyList& other) : texts_(other.texts_) {
  if (!other.fresh_.load(std::memory_order_acquire)) return;
  // A published table no longer changes while the list is only read.
  size_t count = other.mask_ + 1;
  slots_.reset(new Slot[count]);
  std::memcpy(slots_.get(), other.slots_.get(), count * sizeof(Slot));
  mask_ = other.mask_;
  used_ = other.used_;
  fresh_.store(true, std::memory_order_relaxed);
}

KeyList::KeyList(KeyList&& other) noexcept
    : texts_(std::move(other.texts_)),
      slots_(std::move(other.slots_)),
      mask_(other.mask_),
      used_(other.used_),
      fresh_(other.fresh_.load(std::memory_order_relaxed)),
      scanned_(other.scanned_.load(std::memory_order_relaxed)) {
  other.release();
}

KeyList& KeyList::operator=(const KeyList& other) {
  if (this != &other) {
    KeyList copy(other);
    *this = std::move(copy);
  }
  return *this;
}

KeyList& KeyList::operator=(KeyList&& other) noexcept {
  if (this != &other) {
    texts_ = std::move(other.texts_);
    slots_ = std::move(other.slots_);
    mask_ = other.mask_;
    used_ = other.used_;
    fresh_.store(other.fresh_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    scanned_.store(other.scanned_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.release();
  }
  return *this;
}

KeyList::~KeyList() = default;

// ---- Lookup ----

int32_t KeyList::find(const char* key, size_t length) const {
  size_t n = texts_.size();
  if (n >= kIndexFrom && fresh_.load(std::memory_order_acquire)) return probe(key, length, hashBytes(key, length));
  for (size_t i = 0; i < n; ++i) {
    if (sameKey(texts_[i], key, length)) {
      if (n >= kIndexFrom) earnIndex(i + 1);
      return static_cast<int32_t>(i);
    }
  }
  if (n >= kIndexFrom) earnIndex(n);
  return -1;
}

void KeyList::earnIndex(size_t scanned) const {
  size_t total = scanned_.load(std::memory_order_relaxed) + scanned;
  if (total < kScansPerBuild * texts_.size()) {
    scanned_.store(total, std::memory_order_relaxed);
    return;
  }
  std::lock_guard<std::mutex> lock(buildLock(this));
  if (!fresh_.load(std::memory_order_relaxed)) build();
}

void KeyList::build() const {
  size_t count = slotsFor(texts_.size());
  std::unique_ptr<Slot[]> slots(new Slot[count]);
  for (size_t k = 0; k < count; ++k) slots[k] = Slot{0, -1};
  size_t mask = count - 1;
  size_t used = 0;
  for (size_t i = 0; i < texts_.size(); ++i) {
    const Text& key = texts_[i];
    uint32_t hash = hashOf(key);
    size_t at = hash & mask;
    bool seen = false;
    while (slots[at].index >= 0) {
      const Slot& s = slots[at];
      if (s.hash == hash && texts_[static_cast<size_t>(s.index)].length() == key.length() &&
          std::memcmp(texts_[static_cast<size_t>(s.index)].chars(), key.chars(), static_cast<size_t>(key.length())) ==
              0) {
        seen = true;  // an earlier element bears this key: it stays the one found
        break;
      }
      at = (at + 1) & mask;
    }
    if (seen) continue;
    slots[at] = Slot{hash, static_cast<int32_t>(i)};
    ++used;
  }
  slots_ = std::move(slots);
  mask_ = mask;
  used_ = used;
  fresh_.store(true, std::memory_order_release);
}

int32_t KeyList::probe(const char* key, size_t length, uint32_t hash) const noexcept {
  for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& s = slots_[at];
    if (s.index < 0) return -1;
    if (s.hash == hash && sameKey(texts_[static_cast<size_t>(s.index)], key, length)) return s.index;
  }
}

// ---- Changes the index follows ----

void KeyList::push_back(Text&& key) {
  bool indexed = fresh_.load(std::memory_order_relaxed);
  if (indexed && 2 * (used_ + 1) > mask_ + 1) grow();  // before anything changes
  texts_.push_back(std::move(key));
  if (indexed) insertFirst(texts_.size() - 1);
}

void KeyList::insertFirst(size_t i) {
  const Text& key = texts_[i];
  uint32_t hash = hashOf(key);
  for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
    Slot& s = slots_[at];
    if (s.index < 0) {
      s = Slot{hash, static_cast<int32_t>(i)};
      ++used_;
      return;
    }
    if (s.hash == hash && sameKey(texts_[static_cast<size_t>(s.index)], key.chars(), static_cast<size_t>(key.length())))
      return;
  }
}

void KeyList::grow() {
  size_t count = 2 * (mask_ + 1);
  std::unique_ptr<Slot[]> slots(new Slot[count]);
  for (size_t k = 0; k < count; ++k) slots[k] = Slot{0, -1};
  size_t mask = count - 1;
  for (size_t k = 0; k <= mask_; ++k) {
    const Slot& s = slots_[k];
    if (s.index < 0) continue;
    size_t at = s.hash & mask;
    while (slots[at].index >= 0) at = (at + 1) & mask;
    slots[at] = s;
  }
  slots_ = std::move(slots);
  mask_ = mask;
}

void KeyList::truncate(size_t count) {
  if (count >= texts_.size()) return;
  if (fresh_.load(std::memory_order_relaxed)) {
    // A key whose first element goes leaves the index; one whose first element stays,
    // stays. No element before `count` moves, so every other slot is still right.
    for (size_t i = count; i < texts_.size(); ++i) {
      const Text& key = texts_[i];
      uint32_t hash = hashOf(key);
      for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        const Slot& s = slots_[at];
        if (s.index < 0) break;
        if (s.hash == hash &&
            sameKey(texts_[static_cast<size_t>(s.index)], key.chars(), static_cast<size_t>(key.length()))) {
          if (static_cast<size_t>(s.index) == i) eraseSlot(at);
          break;
        }
      }
    }
  }
  texts_.erase(texts_.begin() + static_cast<std::ptrdiff_t>(count), texts_.end());
}

// Linear probing without tombstones: the slots behind the freed one that would no longer
// be reached from their home slot move up into the gap.
void KeyList::eraseSlot(size_t at) noexcept {
  size_t gap = at;
  for (size_t next = (gap + 1) & mask_; slots_[next].index >= 0; next = (next + 1) & mask_) {
    size_t home = slots_[next].hash & mask_;
    // The slot may move into the gap when its home is not cyclically within (gap, next].
    bool reachable = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
    if (!reachable) {
      slots_[gap] = slots_[next];
      gap = next;
    }
  }
  slots_[gap] = Slot{0, -1};
  --used_;
}

// ---- Changes that drop the index ----

void KeyList::drop() noexcept {
  fresh_.store(false, std::memory_order_relaxed);
  scanned_.store(0, std::memory_order_relaxed);
}

void KeyList::clear() noexcept {
  texts_.clear();
  drop();
}

void KeyList::release() noexcept {
  std::vector<Text>().swap(texts_);
  slots_.reset();
  mask_ = 0;
  used_ = 0;
  drop();
}

void KeyList::assign(std::vector<Text>&& texts) noexcept {
  drop();
  texts_ = std::move(texts);
}

std::vector<Text>& KeyList::edit() noexcept {
  drop();
  return texts_;
}

}  // namespace mg
