// The storage, cursor, range, sort and set rules shared by the typed arrays, exercised
// through IntArray (and RealArray where the element type matters).
#include "runtime/typed/typed_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "typed/typed_support.hpp"

namespace mg {
namespace {

using namespace typedtest;
using Ints = std::vector<int32_t>;

// Reads and removals on an empty array give 0 instead of failing. The calls share one array, so
// their order matters: `last` has to be the final cursor move before the cursor is checked. The
// cursor value 1 names no element, which is why `cursorIndex` gives -1.
TEST(TypedArray, DefaultArrayAndCursorAtTheEdges) {
  IntArray a;
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.capacity(), 16);
  EXPECT_EQ(a.kind(), 0);
  EXPECT_EQ(a.first(), 0);
  EXPECT_EQ(a.next(), 0);
  EXPECT_EQ(a.current(), 0);
  EXPECT_EQ(a.pop(), 0);
  EXPECT_EQ(a.shift(), 0);
  EXPECT_EQ(a.last(), 0);
  EXPECT_EQ(a.cursor(), 1);  // an empty array leaves the cursor at 1 after `last`
  EXPECT_EQ(a.cursorIndex(), -1);
  EXPECT_TRUE(a.atEnd());
  EXPECT_TRUE(a.isEmpty());
  EXPECT_TRUE(a.truthEquals(false));
}

TEST(TypedArray, CursorWalks) {
  // Each step runs on a fresh 10, 20, 30 after the setup steps; the table gives the
  // result of the last step and the cursor after it.
  using Step = std::function<IntArray::Slot(IntArray&)>;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    IntArray::Slot result;
    int32_t cursor;
  };
  Step first = [](IntArray& a) { return a.first(); };
  Step last = [](IntArray& a) { return a.last(); };
  Step next = [](IntArray& a) { return a.next(); };
  Step previous = [](IntArray& a) { return a.previous(); };
  Step current = [](IntArray& a) { return a.current(); };
  // `advance` reports whether the cursor still stands on an element; the braces turn that answer
  // into a slot value, 1 or 0, so that it fits the common step type.
  Step advance = [](IntArray& a) { return IntArray::Slot{a.advance()}; };
  Step pop = [](IntArray& a) { return a.pop(); };
  Step shift = [](IntArray& a) { return a.shift(); };
  // `next` stops at the size, 3, while `advance` goes on counting to 4. From 4, `next` pulls the
  // cursor back to 3 and `previous` steps down to 3; both are still outside and give 0. `previous`
  // at index 0 also gives 0, not the element 10, so a caller can tell that it ran off the front.
  // `shift` moves the elements but not the cursor: at cursor 1, removing 10 leaves 20, 30, and
  // `current` reads 30.
  const Case cases[] = {
      {"first", {next, first}, 10, 0},
      {"next", {next}, 20, 1},
      {"last", {last}, 30, 2},
      {"next stops at size", {last, next, next}, 0, 3},
      {"previous after running off the end", {last, next, next, previous}, 30, 2},
      {"previous below zero", {previous}, 0, 0},
      {"advance keeps counting", {advance, advance, advance, advance}, 0, 4},
      {"advance while inside", {advance}, 1, 1},
      {"current past the end", {advance, advance, advance, advance, current}, 0, 4},
      {"next from beyond the end", {advance, advance, advance, advance, next}, 0, 3},
      {"previous from beyond the end", {advance, advance, advance, advance, previous}, 0, 3},
      {"pop resets the cursor", {last, pop}, 30, 0},
      {"shift keeps the cursor", {last, shift}, 10, 2},
      {"current after shift", {next, shift, current}, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = ints({10, 20, 30});
    IntArray::Slot result = 0;
    // Overwrites the result at each step, so setup steps affect the check through the array and
    // its cursor alone.
    for (const Step& step : c.steps) result = step(a);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(a.cursor(), c.cursor);
  }
}

// The capacities expected here all equal the index that forced the growth plus 16: index 20 gives
// 36, index 16 gives 32 and index 0 gives 16.
TEST(TypedArray, GrowthZeroesNewSlots) {
  IntArray a;
  a.slot(20) = 5;
  EXPECT_EQ(a.size(), 21);
  EXPECT_EQ(a.capacity(), 36);
  Ints expected(21, 0);
  expected[20] = 5;
  EXPECT_EQ(intsOf(a), expected);

  // Slots a pop left behind come back as 0 when growth reaches them again.
  IntArray b = ints({1, 2, 3});
  // The two pops leave size 1 with the old 2 and 3 possibly still in storage. Writing index 3 then
  // takes indexes 1 and 2 back into the array, and they must not show those old values.
  b.pop();
  b.pop();
  b.slot(3) = 9;
  EXPECT_EQ(intsOf(b), (Ints{1, 0, 0, 9}));

  // Sixteen pushes fill the default capacity; the seventeenth makes it 32.
  IntArray c;
  for (int32_t i = 0; i < 17; ++i) c.push(i);
  EXPECT_EQ(c.capacity(), 32);
  EXPECT_EQ(c.at(16), 16);

  // A capacity of 0 grows like any other.
  IntArray d = IntArray::withKind(kInt, 0);
  d.push(4);
  EXPECT_EQ(d.capacity(), 16);
  EXPECT_EQ(intsOf(d), (Ints{4}));
}

// The elements are nonzero, so a 0 from `at` can only mean that no element was found.
TEST(TypedArray, ElementAccessAndIndexQueries) {
  IntArray a = ints({10, 20, 30});
  struct Case {
    const char* name;
    int64_t got;
    int64_t expected;
  };
  // Text goes through a conversion to an index first. "1e5" counts as numeric, but its digits stop
  // at the e, so it reads index 1 and not 100000. A sign makes text non-numeric, which gives index
  // -1 and so the value 0. `textIndex` does not compare with the size: "7" gives 7 in an array of
  // three. `lengthFrom` counts the elements from the index on, 3 - 1 = 2.
  const Case cases[] = {
      {"at inside", a.at(1), 20},
      {"at -1", a.at(-1), 0},
      {"at size", a.at(3), 0},
      {"at numeric text", a.at("2"), 30},
      {"at numeric Text", a.at(Text("1")), 20},
      {"at empty text reads index 0", a.at(""), 10},
      {"at text with e reads its digits", a.at("1e5"), 20},
      {"at signed text is not numeric", a.at("-1"), 0},
      {"at name", a.at("x"), 0},
      {"checkIndex inside", a.checkIndex(2), 2},
      {"checkIndex size", a.checkIndex(3), -1},
      {"checkIndex negative", a.checkIndex(-1), -1},
      {"textIndex numeric", a.textIndex(Text("7")), 7},
      {"textIndex name", a.textIndex(Text("a7")), -1},
      {"lengthFrom numeric", a.lengthFrom(Text("1")), 2},
      {"lengthFrom name", a.lengthFrom(Text("x")), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

// `setAt` and `slot` treat a large index differently: `setAt(10, 9)` on three elements appends at
// index 3, whereas `slot` would extend the array up to the index asked for.
TEST(TypedArray, SlotAndSetAtNeverWriteOutsideTheArray) {
  IntArray a = ints({1, 2, 3});
  a.setAt(1, 7);
  a.setAt(10, 9);  // a larger index appends, whatever its value
  a.setAt(-1, 5);  // a negative index changes nothing
  EXPECT_EQ(intsOf(a), (Ints{1, 7, 3, 9}));
  a.slot(-3) = 4;  // the scratch slot, not the storage
  a.slot("1") = 8;
  EXPECT_EQ(intsOf(a), (Ints{1, 8, 3, 9}));
  // The 4 written through the earlier negative index must not show up here; the scratch slot is
  // back at 0 when it is handed out again.
  EXPECT_EQ(a.slot(-3), 0);
  // An index whose size would not fit in 32 bits is memory exhaustion, not a wrap.
  EXPECT_THROW(a.slot(INT32_MAX), std::bad_alloc);
  // The failed call must leave size and elements as they were.
  EXPECT_EQ(intsOf(a), (Ints{1, 8, 3, 9}));
}

TEST(TypedArray, ConstructionCopyAndClear) {
  IntArray source = IntArray::withKind(kNatural, 40);
  source.push(1);
  source.push(2);
  // Moves the cursor to 1, so that the 0 found in the copies proves a reset and not a copied
  // value.
  source.next();
  IntArray copy(source);
  EXPECT_EQ(copy.capacity(), 40);
  EXPECT_EQ(copy.kind(), kNatural);
  EXPECT_EQ(copy.cursor(), 0);
  EXPECT_EQ(intsOf(copy), (Ints{1, 2}));

  IntArray target = ints({9, 9, 9});
  target.next();
  // Assigning over an existing array discards its three elements and its cursor, and takes the
  // source's capacity of 40 along with the elements.
  source.copyInto(target);
  EXPECT_EQ(target.capacity(), 40);
  EXPECT_EQ(target.cursor(), 0);
  EXPECT_EQ(intsOf(target), (Ints{1, 2}));

  // Unlike a plain copy, the reversed one is sized to its two elements and drops the spare
  // capacity, but it keeps the kind.
  IntArray reversed = IntArray::reversedCopy(source);
  EXPECT_EQ(reversed.capacity(), 2);
  EXPECT_EQ(reversed.kind(), kNatural);
  EXPECT_EQ(intsOf(reversed), (Ints{2, 1}));

  // Clearing returns the capacity to the default 16, not to the 40 it had, and leaves the kind
  // alone.
  copy.clear();
  EXPECT_EQ(copy.size(), 0);
  EXPECT_EQ(copy.capacity(), 16);
  EXPECT_EQ(copy.kind(), kNatural);

  // Copies own their storage: changing one leaves the other alone.
  target.slot(0) = 5;
  EXPECT_EQ(source.at(0), 1);

  // A moved-from array is empty and still usable.
  IntArray moved(std::move(target));
  EXPECT_EQ(intsOf(moved), (Ints{5, 2}));
  EXPECT_EQ(target.size(), 0);  // NOLINT: use after move is the point
  // A push after the move must find or allocate storage of its own, since the old elements now
  // belong to `moved`.
  target.push(3);
  EXPECT_EQ(intsOf(target), (Ints{3}));
}

TEST(TypedArray, Insert) {
  struct Case {
    const char* name;
    int32_t index;
    Ints expected;
  };
  // A negative index has the size added once: -1 + 3 = 2, so the 9 lands before the last element
  // and not behind it. -4 + 3 = -1 is still negative, and the call changes nothing.
  const Case cases[] = {
      {"inside", 1, {1, 9, 2, 3}},
      {"front", 0, {9, 1, 2, 3}},
      {"-1 counts from the end", -1, {1, 2, 9, 3}},
      {"-3 is the front", -3, {9, 1, 2, 3}},
      {"at size pushes", 3, {1, 2, 3, 9}},
      {"past the end pushes", 5, {1, 2, 3, 9}},
      {"still negative", -4, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = ints({1, 2, 3});
    a.insert(c.index, 9);
    EXPECT_EQ(intsOf(a), c.expected);
  }
  IntArray a = ints({1, 2});
  a.unshift(0);
  EXPECT_EQ(intsOf(a), (Ints{0, 1, 2}));
}

TEST(TypedArray, InsertArrayAndAppendAll) {
  struct Case {
    const char* name;
    int32_t index;
    Ints expected;
    int32_t capacity;
    int32_t cursor;  // a rebuilt array starts over; an append leaves the cursor alone
  };
  // The capacity shows which path ran. Inserting inside builds a new array of exactly 3 + 2 = 5
  // slots, while an append or a refused index keeps the 16 of the original.
  const Case cases[] = {
      {"inside", 1, {1, 7, 8, 2, 3}, 5, 0},
      {"negative", -1, {1, 2, 7, 8, 3}, 5, 0},
      {"at the end appends", 3, {1, 2, 3, 7, 8}, 16, 1},
      {"still negative", -4, {1, 2, 3}, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = ints({1, 2, 3});
    // Puts the cursor at 1, since a reset to 0 could not be seen from the starting position.
    a.next();
    a.insertArray(c.index, ints({7, 8}));
    EXPECT_EQ(intsOf(a), c.expected);
    EXPECT_EQ(a.capacity(), c.capacity);
    EXPECT_EQ(a.cursor(), c.cursor);
    EXPECT_EQ(a.kind(), kInt);
  }
  IntArray self = ints({1, 2});
  // Source and target are the same array, so its elements 1, 2 have to be read as they were before
  // the insertion: 1, then 1, 2, then 2.
  self.insertArray(1, self);
  EXPECT_EQ(intsOf(self), (Ints{1, 1, 2, 2}));
  self.appendAll(self);  // counted first: the array doubles
  EXPECT_EQ(intsOf(self), (Ints{1, 1, 2, 2, 1, 1, 2, 2}));
}

TEST(TypedArray, Slice) {
  struct Case {
    const char* name;
    int32_t start, end, inclusive;
    Ints expected;
  };
  // An exclusive end is lowered by one before negative bounds get the size added. So end 0 becomes
  // -1, then -1 + 4 = 3, and the slice takes everything. A start of -9 + 4 = -5 is clamped to 0,
  // but an end of -6 + 4 = -2 makes the slice empty.
  const Case cases[] = {
      {"inclusive", 1, 2, 1, {20, 30}},
      {"exclusive", 1, 2, 0, {20}},
      {"from the end", -2, -1, 1, {30, 40}},
      {"exclusive end 0 takes all", 0, 0, 0, {10, 20, 30, 40}},
      {"end clamped", 2, 99, 1, {30, 40}},
      {"start clamped to 0", -9, 1, 1, {10, 20}},
      {"inverted", 3, 1, 1, {}},
      {"start past the end", 4, 9, 1, {}},
      {"end still negative", 0, -6, 1, {}},
  };
  IntArray source = ints({10, 20, 30, 40}, kNatural);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray s = IntArray::slice(source, c.start, c.end, c.inclusive);
    EXPECT_EQ(intsOf(s), c.expected);
    // An empty slice does not carry the source's kind over; a slice with elements does, and its
    // capacity is exactly their number.
    if (c.expected.empty()) {
      EXPECT_EQ(s.kind(), kNone);
    } else {
      EXPECT_EQ(s.kind(), kNatural);
      EXPECT_EQ(s.capacity(), static_cast<int32_t>(c.expected.size()));
    }
  }
}

TEST(TypedArray, Removal) {
  struct Case {
    const char* name;
    std::function<void(IntArray&)> remove;
    Ints expected;
  };
  // `removeRange` counts negative bounds from the end: 0 to -3 means 0 to 1, since -3 + 4 = 1. A
  // last index still negative after that removes nothing. `removeAt` and `swap` do no such
  // counting; for them an index outside 0 to 3 leaves the array alone.
  const Case cases[] = {
      {"range", [](IntArray& a) { a.removeRange(1, 2); }, {10, 40}},
      {"range from the end, last clamped", [](IntArray& a) { a.removeRange(-1, 5); }, {10, 20, 30}},
      {"negative last counts back", [](IntArray& a) { a.removeRange(0, -3); }, {30, 40}},
      {"last still negative", [](IntArray& a) { a.removeRange(0, -5); }, {10, 20, 30, 40}},
      {"inverted", [](IntArray& a) { a.removeRange(2, 1); }, {10, 20, 30, 40}},
      {"start past the end", [](IntArray& a) { a.removeRange(4, 9); }, {10, 20, 30, 40}},
      {"exclusive range", [](IntArray& a) { a.removeRange(1, 3, 0); }, {10, 40}},
      {"inclusive range", [](IntArray& a) { a.removeRange(1, 3, 1); }, {10}},
      {"removeAt", [](IntArray& a) { a.removeAt(0); }, {20, 30, 40}},
      {"removeAt outside", [](IntArray& a) { a.removeAt(4); }, {10, 20, 30, 40}},
      {"removeAt negative", [](IntArray& a) { a.removeAt(-1); }, {10, 20, 30, 40}},
      {"swap", [](IntArray& a) { a.swap(0, 3); }, {40, 20, 30, 10}},
      {"swap outside", [](IntArray& a) { a.swap(0, 4); }, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = ints({10, 20, 30, 40});
    c.remove(a);
    EXPECT_EQ(intsOf(a), c.expected);
    // Freed slots read 0 when growth brings them back.
    a.slot(3);
    // Starts at the expected size, so a case that removed nothing checks no slot here.
    for (int32_t i = static_cast<int32_t>(c.expected.size()); i < 4; ++i) EXPECT_EQ(a.at(i), 0);
  }
}

TEST(TypedArray, Pack) {
  IntArray a = ints({0, 5, 0, 7, 0});
  a.pack();
  EXPECT_EQ(intsOf(a), (Ints{5, 7}));
  // A null text plays the part that 0 plays for numbers, so packing drops it.
  IntArray t = texts({nullptr, "a", nullptr});
  t.pack();
  EXPECT_EQ(textsOf(t), (std::vector<std::string>{"a"}));
}

TEST(TypedArray, ReplaceRangeByArray) {
  struct Case {
    const char* name;
    Ints target;
    int32_t start, end;
    Ints source;
    int32_t inclusive;
    Ints expected;
  };
  // An inclusive range of 1 to 2 gives up 20 and 30 for the whole source, whatever its length, and
  // the tail moves to fit: three elements for two makes four into five. A start past the end
  // appends instead of leaving a gap. An inverted range changes nothing, even though the source
  // has elements.
  const Case cases[] = {
      {"longer source", {10, 20, 30, 40}, 1, 2, {7, 8, 9}, 1, {10, 7, 8, 9, 40}},
      {"shorter source", {10, 20, 30, 40}, 1, 2, {7}, 1, {10, 7, 40}},
      {"same length", {10, 20, 30, 40}, 1, 2, {7, 8}, 1, {10, 7, 8, 40}},
      {"empty source removes", {10, 20, 30, 40}, 1, 2, {}, 1, {10, 40}},
      {"empty target becomes the source", {}, 5, 9, {7, 8}, 1, {7, 8}},
      {"start past the end appends", {10, 20}, 5, 9, {7}, 1, {10, 20, 7}},
      {"negative bounds", {10, 20, 30, 40}, -2, -1, {7}, 1, {10, 20, 7}},
      {"exclusive end", {10, 20, 30, 40}, 0, 2, {7}, 0, {7, 30, 40}},
      {"end clamped", {10, 20, 30}, 1, 9, {7, 8, 9, 6}, 1, {10, 7, 8, 9, 6}},
      {"inverted range", {10, 20, 30}, 2, 1, {7}, 1, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = IntArray::withKind(kInt);
    for (int32_t v : c.target) a.push(v);
    // The source gets a different kind from the target, so the check below can tell which one the
    // result carries. A filled target keeps its own, while an empty one takes over the source's
    // kind with its elements.
    IntArray source = IntArray::withKind(kNatural);
    for (int32_t v : c.source) source.push(v);
    a.replaceRange(c.start, c.end, source, c.inclusive);
    EXPECT_EQ(intsOf(a), c.expected);
    EXPECT_EQ(a.kind(), c.target.empty() ? kNatural : kInt);
  }
  IntArray self = ints({1, 2, 3});
  // Element 1 is replaced by the array's own three elements. They must be taken as they were
  // before the tail moves: 1, then 1, 2, 3, then 3.
  self.replaceRange(1, 1, self, 1);
  EXPECT_EQ(intsOf(self), (Ints{1, 1, 2, 3, 3}));
}

TEST(TypedArray, ReplaceRangeByValue) {
  struct Case {
    const char* name;
    Ints target;
    int32_t start, end, inclusive;
    Ints expected;
  };
  // The whole range collapses into a single 5: 20 and 30 become one element. Unlike the array
  // form, a start past the end or an empty target adds nothing. With an exclusive end, 1 to 1
  // covers no element, so the 5 is not inserted either.
  const Case cases[] = {
      {"range", {10, 20, 30, 40}, 1, 2, 1, {10, 5, 40}},
      {"one element", {10, 20, 30}, 1, 1, 1, {10, 5, 30}},
      {"end clamped", {10, 20, 30}, 1, 9, 1, {10, 5}},
      {"negative bounds", {10, 20, 30}, -1, -1, 1, {10, 20, 5}},
      {"empty range", {10, 20, 30}, 1, 1, 0, {10, 20, 30}},
      {"start past the end", {10, 20}, 3, 4, 1, {10, 20}},
      {"empty array", {}, 0, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = IntArray::withKind(kInt);
    for (int32_t v : c.target) a.push(v);
    a.replaceRange(c.start, c.end, 5, c.inclusive);
    EXPECT_EQ(intsOf(a), c.expected);
  }
}

TEST(TypedArray, SortPermutations) {
  struct Case {
    const char* name;
    Ints values;
    int32_t kind;
    Ints expected;
  };
  // The unordered rows pin how equal elements move. Swapping from both ends turns 1, 2, 3, 4 into
  // 4, 3, 2, 1; sorting the two halves the same way swaps each pair again and gives 3, 4, 1, 2. A
  // sort that left equal elements in place would fail these rows.
  const Case cases[] = {
      {"ints", {3, 1, 2}, kInt, {1, 2, 3}},
      {"negatives order signed", {5, -1, 0, -7}, kNumber, {-7, -1, 0, 5}},
      {"duplicates", {2, 1, 2, 1, 2}, kNatural, {1, 1, 2, 2, 2}},
      {"unordered kind, three reversed", {1, 2, 3}, kNone, {3, 2, 1}},
      {"unordered kind, four", {1, 2, 3, 4}, kObject, {3, 4, 1, 2}},
      {"one element", {7}, kInt, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = IntArray::withKind(c.kind);
    for (int32_t v : c.values) a.push(v);
    a.sort();
    EXPECT_EQ(intsOf(a), c.expected);
  }

  // A longer sort against the standard one, for the ordered kinds.
  IntArray many = IntArray::withKind(kInt);
  Ints reference;
  // A fixed seed makes the sequence the same on each run. The unsigned arithmetic wraps by
  // definition, and the shift leaves at most 24 bits, so the cast stays non-negative and the
  // values lie between -50 and 49. 500 draws from 100 possible values guarantee duplicates.
  uint32_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 1103515245u + 12345u;
    auto v = static_cast<int32_t>(seed >> 8) % 100 - 50;
    many.push(v);
    reference.push_back(v);
  }
  many.sort();
  std::sort(reference.begin(), reference.end());
  EXPECT_EQ(intsOf(many), reference);
}

TEST(TypedArray, SortSurvivesAnOrderThatIsNotTransitive) {
  // "2" < "10" by number, "10" < "1a" and "1a" < "2" by bytes: the scans must stay inside
  // the array and the result must be a permutation.
  IntArray a = IntArray::withKind(kText);
  std::vector<std::string> before;
  const char* pool[] = {"2", "10", "1a", "", "b", "9", "1e1"};
  for (int i = 0; i < 200; ++i) {
    // The term i * 7 vanishes modulo 7, so the index is i / 3 modulo 7: three pushes in a row get
    // the same string before the next one in the pool follows.
    a.push(pool[(i * 7 + i / 3) % 7]);
    before.push_back(pool[(i * 7 + i / 3) % 7]);
  }
  a.sort();
  std::vector<std::string> after = textsOf(a);
  // Both lists are put into plain string order, which is a proper total order, so the comparison
  // depends on the contents and not on where `sort` placed them.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

TEST(TypedArray, TestsAndSearch) {
  struct Case {
    const char* name;
    bool got;
    bool expected;
  };
  IntArray a = ints({1, 2, 3});
  // Size decides first for `less` and `greater`: {9} is less than {1, 2, 3} although 9 is the
  // larger value. With equal sizes the first differing element decides, so {1, 2, 3} is less than
  // {1, 3, 0} whatever follows. `equals` compares by the kind of the array it is called on, which
  // is why an unordered left side accepts other values.
  const Case cases[] = {
      {"equals", a.equals(ints({1, 2, 3})), true},
      {"equals other size", a.equals(ints({1, 2})), false},
      {"equals differs", a.equals(ints({1, 2, 4})), false},
      {"unordered kind equals anything of its size", ints({1, 2}, kNone).equals(ints({5, 6})), true},
      {"less by size", ints({9}).less(a), true},
      {"not less when larger", a.less(ints({9})), false},
      {"less by first difference", a.less(ints({1, 3, 0})), true},
      {"not less when the first difference is larger", a.less(ints({1, 1, 9})), false},
      {"not less when equal", a.less(ints({1, 2, 3})), false},
      {"greater by size", a.greater(ints({9})), true},
      {"greater by first difference", a.greater(ints({1, 1, 9})), true},
      {"not greater when equal", a.greater(ints({1, 2, 3})), false},
      {"contains", a.contains(2), true},
      {"does not contain", a.contains(4), false},
      {"truthEquals true", a.truthEquals(true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
  EXPECT_EQ(a.indexOfValue(3), 2);
  EXPECT_EQ(a.indexOfValue(4), -1);
  EXPECT_EQ(ints({1, 2, 3}, kNone).indexOfValue(3), 0);  // all equal: element 0
}

TEST(TypedArray, SetOperations) {
  struct Case {
    const char* name;
    IntArray result;
    Ints expected;
    int32_t capacity;
  };
  // Intersection adds an element of a once per match in b, so the 2 in {1, 2} appears twice
  // against {2, 2}. Union reserves both sizes, 3 + 2 = 5, though only three values remain.
  // Difference keeps repeats of a, as in 1, 1, while symmetric difference drops them. With an
  // unordered b, symmetric difference finds 1 and 2 in b and drops them, but looks for 3 by a's
  // kind, does not find it and keeps it.
  const Case cases[] = {
      {"intersection repeats b's duplicates", ints({1, 2}) & ints({2, 2}), {2, 2}, 2},
      {"intersection with a missing value", ints({1, 2}) & 3, {}, 16},
      {"intersection with a value", ints({1, 2}) & 2, {2}, 16},
      {"union", ints({1, 2, 1}) | ints({2, 3}), {1, 2, 3}, 5},
      {"union with a new value", ints({1, 2}) | 3, {1, 2, 3}, 16},
      {"union with a known value", ints({1, 2}) | 2, {1, 2}, 16},
      {"difference with a value", ints({1, 2, 1}) - 2, {1, 1}, 3},
      {"difference", ints({1, 2, 3, 2}) - ints({2, 9}), {1, 3}, 4},
      {"symmetric difference", ints({1, 2}) ^ ints({2, 3}), {1, 3}, 2},
      {"symmetric difference drops repeats", ints({1, 1, 2}) ^ ints({3, 3}), {1, 2, 3}, 3},
      // Each side is searched by the other's kind: an unordered b holds every value.
      {"symmetric difference searches by the other's kind", ints({1, 2}) ^ ints({3}, kNone), {3}, 2},
      {"difference compares by a's kind", ints({1, 2}) - ints({3}, kNone), {1, 2}, 2},
      {"intersection compares by a's kind", ints({1, 2}) & ints({3}, kNone), {}, 2},
      {"concatenation", ints({1}) + ints({2, 3}), {1, 2, 3}, 16},
      {"concatenation with a value", ints({1}) + 4, {1, 4}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intsOf(c.result), c.expected);
    EXPECT_EQ(c.result.capacity(), c.capacity);
    // The result takes the kind of the left operand, also in the rows where b has another one.
    EXPECT_EQ(c.result.kind(), kInt);
  }
}

TEST(TypedArray, CompoundOperatorsAssignTheirResult) {
  struct Case {
    const char* name;
    std::function<void(IntArray&)> apply;
    Ints expected;
    int32_t cursor;
  };
  // Adding a value pushes in place and so leaves the cursor at 1. The other operators in this
  // table give the array a newly built result, and its cursor starts at 0.
  const Case cases[] = {
      {"+= value keeps the cursor", [](IntArray& a) { a += 4; }, {1, 2, 3, 4}, 1},
      {"-= array", [](IntArray& a) { a -= ints({2}); }, {1, 3}, 0},
      {"-= value", [](IntArray& a) { a -= 3; }, {1, 2}, 0},
      {"&= array",
       [](IntArray& a) {
         // The result follows the order of the left side, so 3, 1 on the right still gives 1, 3.
         a &= ints({3, 1});
       },
       {1, 3},
       0},
      {"&= value present", [](IntArray& a) { a &= 2; }, {2}, 0},
      {"&= value missing", [](IntArray& a) { a &= 7; }, {}, 0},
      {"|= array",
       [](IntArray& a) {
         a |= ints({3, 4});
       },
       {1, 2, 3, 4},
       0},
      {"|= value", [](IntArray& a) { a |= 5; }, {1, 2, 3, 5}, 0},
      {"^= array",
       [](IntArray& a) {
         a ^= ints({3, 4});
       },
       {1, 2, 4},
       0},
      {"-= itself",
       [](IntArray& a) {
         // The right operand is the array being changed. The difference has to be complete before
         // it replaces the elements, or the search would run over a partly changed list.
         const IntArray& same = a;
         a -= same;
       },
       {},
       0},
      {"^= itself",
       [](IntArray& a) {
         // Each element is found on the other side, so neither half contributes anything and the
         // result is empty.
         const IntArray& same = a;
         a ^= same;
       },
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntArray a = ints({1, 2, 3});
    a.next();
    c.apply(a);
    EXPECT_EQ(intsOf(a), c.expected);
    EXPECT_EQ(a.cursor(), c.cursor);
    EXPECT_EQ(a.kind(), kInt);
  }
}

TEST(TypedArray, Unique) {
  IntArray a = ints({3, 1, 3, 2, 1});
  a.next();
  a.unique();
  // The first occurrence of a value stays where it was in the sequence, so no sorting takes place.
  // The new storage is sized for the five old elements, not for the three left.
  EXPECT_EQ(intsOf(a), (Ints{3, 1, 2}));
  EXPECT_EQ(a.capacity(), 5);
  EXPECT_EQ(a.cursor(), 0);
  IntArray unordered = ints({3, 1, 2}, kNone);
  unordered.unique();  // every element equals the first
  EXPECT_EQ(intsOf(unordered), (Ints{3}));
  IntArray b = ints({1, 2});
  // 2 is already present and is not added; 5 is new and goes to the end.
  b.addIfNew(2);
  b.addIfNew(5);
  EXPECT_EQ(intsOf(b), (Ints{1, 2, 5}));
}

TEST(TypedArray, RealElementsUseTheSameRules) {
  RealArray a = reals({1.5, 2.5, 3.5});
  EXPECT_EQ(a.at(9), 0.0);
  EXPECT_EQ(a.last(), 3.5);
  a.replaceRange(0, 1, 9.0, 1);
  EXPECT_EQ(realsOf(a), (std::vector<double>{9.0, 3.5}));
  // The end -2 + 4 = 2 is inclusive, so indexes 1 and 2 are taken.
  RealArray s = RealArray::slice(reals({1, 2, 3, 4}), 1, -2, 1);
  EXPECT_EQ(realsOf(s), (std::vector<double>{2, 3}));
  RealArray u = reals({1, 2}) | reals({2, 3});
  EXPECT_EQ(realsOf(u), (std::vector<double>{1, 2, 3}));
}

// ---- The members both typed arrays take from the base, as typed tests ----

// What a typed test needs to know of each array type: how to build one from small whole
// numbers, how to read its elements back, and the kind whose short and long forms show
// those numbers in decimal.
template <class A>
struct Twin;

// Elements are widened to double, which is exact for 32-bit integers, so both array types can be
// checked against the same expected lists.
template <>
struct Twin<IntArray> {
  static constexpr int32_t decimalKind = kInt;
  static constexpr const char* decimalWord = "int(";
  static IntArray of(std::initializer_list<int32_t> values, int32_t kind) { return ints(values, kind); }
  static std::vector<double> elements(const IntArray& a) {
    std::vector<double> out;
    for (int32_t v : intsOf(a)) out.push_back(v);
    return out;
  }
};

// Uses kNumber because a real array prints kInt under the heading "object" and cuts fractions for
// kNatural.
template <>
struct Twin<RealArray> {
  static constexpr int32_t decimalKind = kNumber;
  static constexpr const char* decimalWord = "number(";
  static RealArray of(std::initializer_list<int32_t> values, int32_t kind) {
    RealArray a = RealArray::withKind(kind);
    for (int32_t v : values) a.push(v);
    return a;
  }
  static std::vector<double> elements(const RealArray& a) { return realsOf(a); }
};

template <class A>
class TypedArrayTwins : public testing::Test {};
using TwinTypes = testing::Types<IntArray, RealArray>;
TYPED_TEST_SUITE(TypedArrayTwins, TwinTypes);

TYPED_TEST(TypedArrayTwins, BuiltWithKindElementOrIndexes) {
  using A = TypeParam;
  using T = Twin<A>;
  struct Case {
    const char* name;
    A array;
    int32_t kind;
    int32_t capacity;
    std::vector<double> elements;
  };
  // A negative capacity becomes 0 instead of reaching an allocation. `indexesOf` turns three
  // elements into 0, 1, 2 and sets kInt whatever the source's kind is. For a real array kInt gives
  // no order, so searching or sorting such a result treats its elements as equal.
  const Case cases[] = {
      {"with kind", A::withKind(kNumber), kNumber, 16, {}},
      {"with kind and capacity", A::withKind(kReal, 2), kReal, 2, {}},
      {"negative capacity counts as 0", A::withKind(kInt, -4), kInt, 0, {}},
      {"with kind, capacity and element", A::withKindAndElement(kNumber, 3, 7), kNumber, 3, {7}},
      {"indexesOf", A::indexesOf(T::of({9, 9, 9}, kNone)), kInt, 3, {0, 1, 2}},
      {"indexesOf empty", A::indexesOf(A()), kInt, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.array.kind(), c.kind);
    EXPECT_EQ(c.array.capacity(), c.capacity);
    EXPECT_EQ(T::elements(c.array), c.elements);
    EXPECT_EQ(c.array.cursor(), 0);
  }
}

TYPED_TEST(TypedArrayTwins, ShortFormFramesEveryElement) {
  using A = TypeParam;
  using T = Twin<A>;
  struct Case {
    const char* name;
    A array;
    const char* shortForm;
  };
  // The separator stands between elements only, so a single element has none and an empty array is
  // just the brackets.
  const Case cases[] = {
      {"empty", A(), "()"},
      {"one", T::of({-3}, T::decimalKind), "(0:-3)"},
      {"two", T::of({5, 7}, T::decimalKind), "(0:5, 1:7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.array.shortText().chars(), c.shortForm);
    EXPECT_EQ(takeChars(c.array.shortChars()), c.shortForm);
    std::ostringstream out;
    out << c.array;
    EXPECT_EQ(out.str(), c.shortForm);
  }
}

TYPED_TEST(TypedArrayTwins, LongFormIndentsByLevel) {
  using A = TypeParam;
  using T = Twin<A>;
  const std::string heading = std::string("Array of ") + T::decimalWord + "\n";
  struct Case {
    int32_t level;
    std::string expected;
  };
  // Each level adds 5 spaces to the 3 in front of an element and to the 0 in front of the closing
  // bracket: level 2 gives 13 and 10. The heading itself is not indented, so a caller that nests
  // arrays has already placed the line's beginning.
  const Case cases[] = {
      {0, heading + "   0 : 5\n   1 : 7\n)\n"},
      {1, heading + "        0 : 5\n        1 : 7\n     )\n"},
      {2, heading + "             0 : 5\n             1 : 7\n          )\n"},
      {-1, heading + "   0 : 5\n   1 : 7\n)\n"},  // a negative level indents as 0
  };
  const A array = T::of({5, 7}, T::decimalKind);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    testing::internal::CaptureStdout();
    array.print(c.level);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
  }
}

TYPED_TEST(TypedArrayTwins, UnreadableFilesKeepTheContent) {
  using A = TypeParam;
  using T = Twin<A>;
  ScratchFile file;
  // Neither a missing file nor a directory can be read: content and kind stay.
  for (const std::string& unreadable : {file.dir() + "/missing", file.dir()}) {
    SCOPED_TRACE(unreadable);
    // Built anew for each path, so the second check does not depend on what the first read left
    // behind.
    A kept = T::of({4, 5}, T::decimalKind);
    kept.readFile(unreadable.c_str());
    EXPECT_EQ(T::elements(kept), (std::vector<double>{4, 5}));
    EXPECT_EQ(kept.kind(), T::decimalKind);
  }
  EXPECT_FALSE(T::of({1}, T::decimalKind).writeFile(file.dir().c_str()));  // a directory
  // Writing no elements still succeeds and leaves a file without even a newline.
  EXPECT_TRUE(A().writeFile(Text(file.path())));
  EXPECT_EQ(file.read(), "");
}

TYPED_TEST(TypedArrayTwins, ReportAndToChars) {
  using A = TypeParam;
  testing::internal::CaptureStdout();
  A::reportOutOfBoundary(Text("index 9"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Out of boundary index 9\n");
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates the value first
  // would overflow on it.
  EXPECT_EQ(takeChars(A::toChars(INT32_MIN)), "-2147483648");
  EXPECT_EQ(takeChars(A::toChars(42)), "42");
  EXPECT_EQ(takeChars(A::toChars(-12)), "-12");
}

}  // namespace
}  // namespace mg
