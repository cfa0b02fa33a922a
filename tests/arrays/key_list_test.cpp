/*
 * Checks that keyed lookups give the same answers whether a key list is scanned or indexed.
 * plainSearch, a linear scan that uses no index, is the reference for the correct index. The
 * KeyList tests change or copy a list that repeated lookups have indexed and compare again;
 * ModelRun does the same through random Array operations. Because an index appears only after
 * enough lookups on a long enough list, the tests also assert or count that it was present,
 * otherwise they could pass on scans alone.
 */
#include "runtime/arrays/key_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arrays/array_test_peer.hpp"
#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/values/globals.hpp"

namespace mg {
namespace {

// The search every keyed lookup is defined by: the first index from 0 up whose key has
// exactly these bytes.
int32_t plainSearch(const Array& a, const std::string& key) {
  // Walking upward and returning at once gives the lowest index among duplicate keys, which is the
  // answer an index has to reproduce. The comparison is by bytes, so "01" and "1" differ.
  for (int32_t i = 0; i < a.size(); ++i) {
    if (key == a.keyAt(i).chars()) return i;
  }
  return -1;
}

// The same reference for a bare KeyList, which has no values or automatic keys around it.
int32_t plainSearch(const KeyList& keys, const std::string& key) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (key == keys[i].chars()) return static_cast<int32_t>(i);
  }
  return -1;
}

// Passes the length along with the bytes, as KeyList::find does not take a terminated string.
int32_t find(const KeyList& keys, const std::string& key) { return keys.find(key.data(), key.size()); }

// Automatic and named keys, near misses of each other ("01" and "1", "1e5" and "1e2e"),
// texts short enough to live inline and long ones, and enough words to pass the size from
// which keys are indexed.
// "w" and the number, appended: GCC 12 at -O3 warns falsely (-Wrestrict) of an overlapping copy
// inside libstdc++ when a literal and a string are joined with operator+.
std::string numbered(const char* prefix, int n) {
  std::string text = prefix;
  text += std::to_string(n);
  return text;
}

// Gives 53 distinct keys. The two heap-sized ones differ only in their last byte, and "12345678"
// is a prefix of "123456789", so a comparison that stops early or ignores the length would mix
// them up. No text occurs twice, so in a list filled straight from the pool each key sits at its
// pool index.
std::vector<std::string> keyPool() {
  std::vector<std::string> pool = {"",     "0",  "1",  "2",  "7", "10", "01", "00", "1e5", "12e",  "a", "b",  "e1",
                                   "1e2e", "-1", " 1", "E5", "A", "ab", "ba", "aa", "a ",  "name", "é", "1.5"};
  for (int w = 0; w < 24; ++w) pool.push_back(numbered("w", w));
  pool.push_back("a key long enough to need heap storage");
  pool.push_back("a key long enough to need heap storagf");
  pool.push_back("12345678");
  pool.push_back("123456789");
  return pool;
}

TEST(KeyListTest, FindsTheFirstIndexWithTheExactBytes) {
  KeyList keys;
  // "a" stands at 0, 4 and 12 and "b" at 1 and 6, so an index that kept the latest position
  // instead of the first would give wrong answers.
  const char* const texts[] = {"a", "b", "1", "01", "a", "", "b", "x", "y", "z", "1e2", "100", "a", "q"};
  for (const char* t : texts) keys.push_back(Text(t));
  // A shorter list would never be indexed, and the indexed() check below could not hold.
  ASSERT_GE(keys.size(), KeyList::kIndexFrom);
  struct Case {
    const char* key;
    int32_t index;
  };
  // Numeric texts are bytes here: "100" does not find "1e2", "1" does not find "01".
  const Case cases[] = {{"a", 0},    {"b", 1},  {"1", 2},  {"01", 3},   {"", 5},    {"100", 11},
                        {"1e2", 10}, {"q", 13}, {"A", -1}, {"001", -1}, {"a ", -1}, {"1e02", -1}};
  // Looked up often enough, the list is indexed, and must answer the same.
  for (int round = 0; round < 2; ++round) {
    // One round makes 8 * 12 = 96 lookups. The first round begins with scans and must end with an
    // index, so the second runs on the index from its first lookup.
    for (int repeat = 0; repeat < 8; ++repeat) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "round " << round << " key '" << c.key << "'");
        EXPECT_EQ(find(keys, c.key), c.index);
      }
    }
    EXPECT_TRUE(keys.indexed());
  }
}

TEST(KeyListTest, AppendsAndCutsKeepTheIndexInStep) {
  // A fixed seed makes every run take the same steps, so a failing step number can be reproduced.
  std::mt19937 random(7);
  std::vector<std::string> pool = keyPool();
  KeyList keys;
  int indexedChecks = 0;
  for (int step = 0; step < 4000; ++step) {
    int op = static_cast<int>(random() % 10);
    // Six steps in ten append, two cut, one clears with a chance of 1 in 20, and the rest change
    // nothing. Lists with fewer than two keys always grow, which keeps the subtraction in the cut
    // from wrapping below zero.
    if (op < 6 || keys.size() < 2) {
      keys.push_back(Text(pool[random() % pool.size()].c_str()));
    } else if (op < 8) {
      // Removes between one key and a quarter of the list: from 40 keys it leaves 30 to 39. Below
      // four keys the quarter would be 0, and a remainder by zero is undefined, so the divisor
      // becomes 1.
      keys.truncate(keys.size() - 1 - random() % (keys.size() < 4 ? 1 : keys.size() / 4));
    } else if (op == 8 && random() % 20 == 0) {
      keys.clear();
    }
    // Counted before the lookups of this step, which could build an index themselves, so a counted
    // index is one that was still there after the change.
    if (keys.indexed()) ++indexedChecks;
    for (const std::string& key : pool) {
      SCOPED_TRACE(testing::Message() << "step " << step << " key '" << key << "'");
      ASSERT_EQ(find(keys, key), plainSearch(keys, key));
    }
  }
  EXPECT_GT(indexedChecks, 1000);  // the index itself was checked, not only the scans
}

TEST(KeyListTest, ChangesOutsideTheIndexDropIt) {
  // The changed lists below hold as few as nine keys; with a higher threshold they would only be
  // scanned and a wrong index would go unnoticed.
  static_assert(KeyList::kIndexFrom <= 9, "each change leaves a list long enough to be indexed");
  std::vector<std::string> pool = keyPool();
  struct Case {
    const char* name;
    void (*change)(KeyList&);
  };
  // Each change moves keys away from the positions that were indexed. The edit swaps "" and "12e",
  // at 0 and 9. After the assign "w3" is first at 0, where the pool had it at 28, so an index left
  // over from before would give a wrong answer. The doubled keys also check that a new index keeps
  // the first position.
  const Case cases[] = {
      {"edit", [](KeyList& k) { std::swap(k.edit()[0], k.edit()[9]); }},
      {"assign",
       [](KeyList& k) {
         std::vector<Text> texts;
         for (const char* t : {"w3", "w3", "w1", "a", "b", "c", "d", "e", "f"}) texts.emplace_back(t);
         k.assign(std::move(texts));
       }},
      {"clear, then appends",
       [](KeyList& k) {
         k.clear();
         for (const char* t : {"w5", "w5", "a", "b", "c", "d", "e", "f", "g"}) k.push_back(Text(t));
       }},
      {"release, then appends",
       [](KeyList& k) {
         k.release();
         for (const char* t : {"x", "y", "w9", "w9", "a", "b", "c", "d", "e"}) k.push_back(Text(t));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyList keys;
    for (const std::string& key : pool) keys.push_back(Text(key.c_str()));
    // The results are dropped; these lookups only serve to get the index built.
    for (int repeat = 0; repeat < 8; ++repeat) {
      for (const std::string& key : pool) find(keys, key);
    }
    ASSERT_TRUE(keys.indexed());
    c.change(keys);
    // Repeating the checks covers the scans right after the change as well as an index built again
    // by the lookups themselves.
    for (int repeat = 0; repeat < 8; ++repeat) {
      for (const std::string& key : pool) {
        SCOPED_TRACE(key);
        ASSERT_EQ(find(keys, key), plainSearch(keys, key));
      }
    }
  }
}

TEST(KeyListTest, CopiesAndMovesKeepTheAnswers) {
  KeyList keys;
  std::vector<std::string> pool = keyPool();
  for (const std::string& key : pool) keys.push_back(Text(key.c_str()));
  for (int repeat = 0; repeat < 8; ++repeat) {
    for (const std::string& key : pool) find(keys, key);
  }
  ASSERT_TRUE(keys.indexed());
  // The copies are made while the source is indexed, so they must bring along a matching index or
  // start without one.
  KeyList copy(keys);
  KeyList assigned;
  assigned = keys;
  KeyList moved(std::move(copy));
  // Appending to the moved list checks that it is still usable and shares no storage with keys:
  // the new key is found at 53 here and must stay unknown to the source.
  moved.push_back(Text("after the move"));
  for (const std::string& key : pool) {
    SCOPED_TRACE(key);
    EXPECT_EQ(find(assigned, key), plainSearch(keys, key));
    EXPECT_EQ(find(moved, key), plainSearch(keys, key));
  }
  EXPECT_EQ(find(moved, "after the move"), static_cast<int32_t>(pool.size()));
  EXPECT_EQ(find(keys, "after the move"), -1);
}

// Several threads may look keys up in one Array that none of them changes, even while the
// lookups build its index.
TEST(KeyListTest, ConcurrentReadersOfOneArrayAgree) {
  // The threads race only while the index is being built, once per Array, so each attempt starts
  // with a new one to give the timing more chances.
  for (int attempt = 0; attempt < 20; ++attempt) {
    Array shared;
    for (int i = 0; i < 500; ++i) shared.put(Text(numbered("k", i).c_str()), Dyn(i));
    shared.removeKey("k0");  // drops the index, so that the readers build it
    // Were the index already there, the threads would only read it and the concurrent build would
    // not be exercised.
    ASSERT_FALSE(ArrayTestPeer::keyIndexed(shared));
    const Array& reader = shared;
    std::vector<std::thread> threads;
    // One counter per thread, so no lock is needed: different elements of a vector<int> may be
    // written at the same time.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&reader, &wrong, t] {
        for (int round = 0; round < 10; ++round) {
          for (int i = 0; i < 500; ++i) {
            // Removing "k0" moved every other key down by one, so "k7" is at 6. For "k0" itself
            // the same formula gives 0 - 1 = -1, not found.
            int32_t found = reader.indexOfKey(Text(numbered("k", i).c_str()));
            if (found != i - 1) ++wrong[static_cast<size_t>(t)];
          }
        }
      });
    }
    // The counters may be read only after the joins, which also order the threads' writes before
    // the reads.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
    EXPECT_TRUE(ArrayTestPeer::keyIndexed(shared));
  }
}

// ---- The randomized model test: every Array operation, and after each one every keyed
// lookup against the plain search. ----

class ModelRun {
 public:
  // The seed fixes all random choices of the run, so a failure can be repeated from the seed and
  // step in its trace.
  explicit ModelRun(uint32_t seed) : random_(seed), pool_(keyPool()) {}

  void run(int steps) {
    for (int step = 0; step < steps; ++step) {
      // check scans the Array once for each number up to its size, so its cost grows with the
      // square of the size. The limit keeps the steps quick.
      if (array_.size() > 300) array_.clear();
      std::string name = apply();
      SCOPED_TRACE(testing::Message() << "step " << step << ": " << name);
      // Lookups between the steps build the index, so that the next step changes an
      // indexed Array; sometimes none run, and the step meets a stale one.
      if (pick(3) != 0) warm();
      check();
      // A failed ASSERT in check leaves only check itself. Without this return the run would go on
      // with an Array already known to be wrong.
      if (testing::Test::HasFatalFailure()) return;
    }
  }

  int indexedChecks() const { return indexedChecks_; }

 private:
  // Gives 0 to n - 1; n must not be 0.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  const std::string& key() { return pool_[pick(static_cast<uint32_t>(pool_.size()))]; }
  Text keyText() { return Text(key().c_str()); }
  // Ranges from -3 to size + 2, so both ends are overrun on purpose: with 10 elements it gives -3
  // to 12. Operations that take a position must cope with that.
  int32_t position() { return static_cast<int32_t>(pick(static_cast<uint32_t>(array_.size()) + 6)) - 3; }
  // Few distinct values, the numbers 0 to 4, the text "5" and the letters p to s, so that unique,
  // removeValue and the set operations often meet equal ones.
  Dyn value() {
    switch (pick(4)) {
      case 0:
        return Dyn(static_cast<int>(pick(5)));
      case 1:
        return Dyn("5");
      default: {
        char text[2] = {static_cast<char>('p' + pick(4)), '\0'};
        return Dyn(text);
      }
    }
  }
  // A source Array with keys of every sort, sometimes long enough to be indexed itself.
  Array other() {
    Array a;
    // One source in four has 12 to 31 elements, the others 0 to 4, which includes the empty
    // source.
    uint32_t n = pick(4) == 0 ? 12 + pick(20) : pick(5);
    for (uint32_t i = 0; i < n; ++i) {
      if (pick(2) == 0) {
        a.push(value());
      } else {
        a.appendKeyed(keyText(), value());
      }
    }
    if (pick(2) == 0) a.renumber();
    return a;
  }

  void warm() {
    for (int repeat = 0; repeat < 6; ++repeat) {
      for (const std::string& k : pool_) (void)array_.findKey(k.c_str());
    }
  }

  void check() {
    // Read before the lookups below, which may build the index, so only checks that start on an
    // indexed Array count.
    if (ArrayTestPeer::keyIndexed(array_)) ++indexedChecks_;
    for (const std::string& k : pool_) {
      SCOPED_TRACE(testing::Message() << "key '" << k << "'");
      int32_t expected = plainSearch(array_, k);
      Text t(k.c_str());
      ASSERT_EQ(array_.findKey(k.c_str()), expected);
      ASSERT_EQ(array_.findKey(t), expected);
      ASSERT_EQ(array_.indexOfKey(t), expected);
      ASSERT_EQ(array_.indexOfKey(k.c_str()), expected);
      // This lookup leaves numeric texts out: for a key that isNumericText accepts it must give -1
      // even when that key is stored.
      ASSERT_EQ(array_.indexOfNamedKey(t), isNumericText(k.c_str()) ? -1 : expected);
      Dyn& item = array_.item(k.c_str());
      Dyn& itemByText = array_.item(t);
      if (expected >= 0) {
        // Addresses are compared, not values: item must return the very element at the first
        // matching index, and an equal value under a duplicate key would not do.
        ASSERT_EQ(&item, &array_.valueAt(expected));
        ASSERT_EQ(&itemByText, &array_.valueAt(expected));
        ASSERT_TRUE(array_.valueOf(t).equals(array_.valueAt(expected)));
      } else {
        // An absent key gives the shared missingValue object itself. An item that added an element
        // instead would return another address and fail here.
        ASSERT_EQ(&item, &missingValue);
        ASSERT_EQ(&itemByText, &missingValue);
        ASSERT_EQ(array_.valueOf(t).kind(), Kind::boolean);
      }
    }
    // Starts below 0 and runs past the size to include numbers without a key. Stored named keys
    // can match too: "-1" is in the pool. The number is looked up as its decimal text, so 1 must
    // not find "01".
    for (int32_t n = -1; n <= array_.size() + 1; ++n) {
      int32_t expected = plainSearch(array_, std::to_string(n));
      ASSERT_EQ(array_.indexOfKey(n), expected) << n;
      Dyn& item = array_.item(n);
      ASSERT_EQ(&item, expected >= 0 ? &array_.valueAt(expected) : &missingValue) << n;
    }
  }

  // Performs one of 36 equally likely operations and returns its name for the trace. Cases with
  // variants draw again to choose one.
  std::string apply() {
    switch (pick(36)) {
      case 0:
        array_.push(value());
        return "push";
      case 1:
        array_.push(Dyn::makePair(keyText(), value()));
        return "push of a pair";
      case 2:
        array_.pushText("line\n");
        return "pushText";
      case 3:
        array_.put(keyText(), value());
        return "put";
      case 4:
        array_.put(position(), value());
        return "put by number";
      case 5:
        array_.appendKeyed(keyText(), value());
        return "appendKeyed";
      case 6:
        array_.addIfNew(keyText(), value());
        return "addIfNew";
      case 7:
        array_.slot(keyText()) = value();
        return "slot";
      case 8:
        // Assigning through the returned reference is part of the operation, as slot has to give a
        // place to write to even for a key that is not there yet.
        array_.slot(position()) = value();
        return "slot by number";
      case 9:
        if (pick(2) == 0) {
          array_.subArray(key().c_str()).push(value());
        } else {
          array_.subArray(position()).push(value());
        }
        return "subArray";
      case 10:
        array_.insert(position(), value());
        return "insert";
      case 11:
        array_.insert(position(), Dyn(other()));
        return "insert of an array";
      case 12:
        array_.unshift(value());
        return "unshift";
      case 13:
        array_.removeAt(position());
        return "removeAt";
      case 14:
        array_.removeRange(position(), position(), static_cast<int32_t>(pick(2)));
        return "removeRange";
      case 15:
        array_.pop();
        return "pop";
      case 16:
        array_.shift();
        return "shift";
      case 17:
        array_.removeKey(key().c_str());
        return "removeKey";
      case 18:
        array_.removeValue(value());
        return "removeValue";
      case 19:
        array_.replaceElements(position(), position(), other(), static_cast<int32_t>(pick(2)));
        return "replaceElements with an Array";
      case 20:
        array_.replaceElements(position(), position(), value(), static_cast<int32_t>(pick(2)));
        return "replaceElements with a value";
      case 21:
        array_.merge(other());
        return "merge";
      case 22:
        switch (pick(4)) {
          case 0:
            array_.difference(other());
            return "difference";
          case 1:
            array_.intersection(other());
            return "intersection";
          case 2:
            array_.symmetricDifference(other());
            return "symmetricDifference";
          default:
            array_.unionWith(other());
            return "unionWith";
        }
      case 23:
        array_.unique();
        return "unique";
      case 24:
        array_.swapValues(position(), position());
        return "swapValues";
      case 25:
        // swapElements gets valid indices only, unlike swapValues above, which is given any
        // position. The size test also keeps pick from being called with 0.
        if (array_.size() > 1) {
          array_.swapElements(static_cast<int32_t>(pick(static_cast<uint32_t>(array_.size()))),
                              static_cast<int32_t>(pick(static_cast<uint32_t>(array_.size()))));
        }
        return "swapElements";
      case 26:
        switch (pick(3)) {
          case 0:
            array_.sortByValue();
            return "sortByValue";
          case 1:
            array_.sortByKey();
            return "sortByKey";
          default:
            array_.sort();
            return "sort";
        }
      case 27:
        array_.renumber();
        return "renumber";
      case 28:
        // The source is also the target: the slice is finished before the assignment replaces the
        // Array it was cut from.
        array_ = Array::slice(array_, position(), position(), static_cast<int32_t>(pick(2)));
        return "slice";
      case 29: {
        // The content stays the same here; what is tried is whether the keys and their index come
        // through a copy followed by a copy or move assignment.
        Array copy(array_);
        if (pick(2) == 0) {
          array_ = copy;
        } else {
          array_ = std::move(copy);
        }
        return "copy";
      }
      case 30:
        // Cleared in one case of four only, so that the Array often grows long enough to be
        // indexed.
        if (pick(4) == 0) array_.clear();
        return "clear";
      case 31:
        if (pick(2) == 0) {
          array_ = value();
        } else {
          array_ = Dyn(other());
        }
        return "assign from a value";
      case 32:
        array_ = reversed(array_, pick(2) == 0);
        return "reversed";
      case 33:
        array_ = pick(2) == 0 ? Array(array_, other()) : Array(array_, value());
        return "concatenation";
      case 34:
        array_ = pick(2) == 0 ? Array::reversedCopy(array_) : Array::valuesOf(array_);
        return "reversedCopy or valuesOf";
      default:
        array_ = unique(array_);
        return "free unique";
    }
  }

  // Several calls above draw more than once within one argument list, and C++ leaves the order of
  // those draws open, so a seed may give another sequence with another compiler.
  std::mt19937 random_;
  std::vector<std::string> pool_;
  Array array_;
  int indexedChecks_ = 0;
};

TEST(KeyListTest, RandomOperationsAgreeWithThePlainSearch) {
  int indexedChecks = 0;
  // 12 seeds of 600 steps make 7200 checks in all, each seed beginning with an empty Array. The
  // count is summed over the seeds, as a single run need not reach the limit below.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ModelRun run(seed);
    run.run(600);
    if (testing::Test::HasFatalFailure()) return;
    indexedChecks += run.indexedChecks();
  }
  EXPECT_GT(indexedChecks, 1000);  // the index itself was checked, not only the scans
}

}  // namespace
}  // namespace mg
