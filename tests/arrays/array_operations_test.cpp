/*
 * Checks the operations that reshape an Array: replacing, inserting and removing elements, keyed
 * stores, set operations, sorting, aggregates and conversions. Most tests walk a table whose rows
 * hold an input, or a lambda that makes or changes one, and compare the outcome with a literal
 * through form(), so keys, values and order are judged in one string. Several also look the keys
 * up again with expectKeysFindable. One test sends two Arrays with differently stored keys through
 * the same pseudo-random changes and demands that they stay equal.
 */
#include "runtime/arrays/array.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arrays/array_test_peer.hpp"
#include "runtime/values/globals.hpp"
#include "values/value_test_support.hpp"

namespace mg {
namespace {

using mgtest::arrayOf;

// Elements under explicit keys, nextKey left at 0.
Array keyed(std::initializer_list<std::pair<const char*, Dyn>> elements) {
  Array a;
  // appendKeyed adds an element even when its key is already present, so a table can hold
  // duplicates such as the two "x" in LookupsAndStores.
  for (const auto& [key, value] : elements) a.appendKeyed(Text(key), value);
  return a;
}

// Each text carries the position it started at: lines(3) is (0:l0, 1:l1, 2:l2). Sources use
// another prefix, so an expected form shows where every element came from.
Array lines(int n, const char* prefix = "l") {
  Array a;
  for (int i = 0; i < n; ++i) {
    // Appended rather than `std::string(prefix) + std::to_string(i)`: GCC 12 at -O3 inlines that
    // operator+ and warns falsely (-Wrestrict) of an overlapping copy inside libstdc++.
    std::string line = prefix;
    line += std::to_string(i);
    a.pushText(line.c_str());
  }
  return a;
}

std::string form(const Array& a) { return a.shortText().chars(); }

// After an operation that renumbers, keys must read the way renumbering makes them, and
// every key must be found where it stands (first match wins).
void expectKeysFindable(const Array& a) {
  for (int32_t i = 0; i < a.size(); ++i) {
    Text key = a.keyAt(i);
    // A duplicate key may be found earlier than i, hence "at most i". A miss gives -1, which
    // passes that check, but keyAt(-1) is the empty text and the comparison after it then fails.
    int32_t found = a.indexOfKey(key);
    EXPECT_LE(found, i) << "key " << key.chars();
    EXPECT_TRUE(a.keyAt(found) == key.chars());
  }
}

// The range and the source may differ in length: ten lines less the four at 2 to 5, plus two from
// the source, leave eight.
TEST(ArrayReplaceElements, ReplacesTheRangeByAllOfTheSource) {
  struct Case {
    const char* name;
    Array target;
    int32_t start;
    int32_t end;
    Array source;
    int32_t inclusive;
    const char* expected;
  };
  // Negative positions count from the end, so start -2 on four lines is 2. A start behind the end
  // changes nothing, yet a start equal to the size appends. In the last row the key "7" becomes 1,
  // being the second automatic key of the result, while x and y keep their names and take up no
  // number.
  Case cases[] = {
      {"shorter source", lines(10), 2, 5, lines(2, "s"), 1, "(0:l0, 1:l1, 2:s0, 3:s1, 4:l6, 5:l7, 6:l8, 7:l9)"},
      {"longer source", lines(10), 2, 5, lines(6, "s"), 1,
       "(0:l0, 1:l1, 2:s0, 3:s1, 4:s2, 5:s3, 6:s4, 7:s5, 8:l6, 9:l7, 10:l8, 11:l9)"},
      {"same size", lines(5), 1, 2, lines(2, "s"), 1, "(0:l0, 1:s0, 2:s1, 3:l3, 4:l4)"},
      {"empty source removes", lines(10), 2, 5, Array(), 1, "(0:l0, 1:l1, 2:l6, 3:l7, 4:l8, 5:l9)"},
      {"start after end", lines(4), 3, 1, lines(1, "s"), 1, "(0:l0, 1:l1, 2:l2, 3:l3)"},
      {"start at size appends", lines(3), 3, 5, lines(2, "s"), 1, "(0:l0, 1:l1, 2:l2, 3:s0, 4:s1)"},
      {"end -1 reaches the last", lines(4), 2, -1, lines(1, "s"), 1, "(0:l0, 1:l1, 2:s0)"},
      {"start -2", lines(4), -2, 3, lines(1, "s"), 1, "(0:l0, 1:l1, 2:s0)"},
      {"exclusive end", lines(4), 1, 3, lines(1, "s"), 0, "(0:l0, 1:s0, 2:l3)"},
      {"end past the size is clamped", lines(3), 1, 99, lines(1, "s"), 1, "(0:l0, 1:s0)"},
      {"empty target copies the source", Array(), 7, 2, lines(2, "s"), 1, "(0:s0, 1:s1)"},
      {"named keys survive, automatic ones renumber", keyed({{"0", "a"}, {"x", "b"}, {"2", "c"}, {"3", "d"}}), 2, 2,
       keyed({{"y", "n"}, {"7", "m"}}), 1, "(0:a, x:b, y:n, 1:m, 2:d)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.target.replaceElements(c.start, c.end, c.source, c.inclusive);
    EXPECT_EQ(form(c.target), c.expected);
    expectKeysFindable(c.target);
  }
}

TEST(ArrayReplaceElements, LineFilesKeepDirectKeyLookups) {
  Array target = lines(1000);
  // Twenty lines, 10 to 29, give way to 25, so the size becomes 1000 - 20 + 25 = 1005.
  target.replaceElements(10, 29, lines(25, "s"), 1);
  ASSERT_EQ(target.size(), 1005);
  EXPECT_TRUE(target.hasSequentialKeys());
  EXPECT_EQ(target.nextKey(), 1005);
  // The source fills positions 10 to 34, and the old lines behind it move up by five: l30 to 35,
  // l999 to 1004. With sequential keys, key and position are the same number.
  EXPECT_TRUE(target.item(34) == "s24");
  EXPECT_TRUE(target.item(35) == "l30");
  EXPECT_TRUE(target.item(1004) == "l999");
}

TEST(ArrayReplaceElements, TheSourceMayBeTheTargetItself) {
  Array a = lines(3);
  // The source has to be read as it was before the change: l1 gives way to l0, l1, l2. Reading it
  // while the elements are being moved would insert shifted values.
  a.replaceElements(1, 1, a, 1);
  EXPECT_EQ(form(a), "(0:l0, 1:l0, 2:l1, 3:l2, 4:l2)");

  // The source lives inside the very element it replaces.
  Array holder = lines(2);
  holder.push(Dyn(lines(2, "s")));
  // The source is owned by element 2, which this call takes out, so its elements must be secured
  // before that element is destroyed.
  holder.replaceElements(2, 2, *holder.valueAt(2).arrayPointer(), 1);
  EXPECT_EQ(form(holder), "(0:l0, 1:l1, 2:s0, 3:s1)");
}

// Line Arrays take shortcuts while their keys read 0..n-1. The same changes applied to a
// copy whose keys are stored as texts (the general path) must give the same Array.
TEST(ArrayReplaceElements, ShortcutsAgreeWithStoredKeys) {
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed repeats the same steps in every run, so a
  // failure can be replayed from its step number. Unsigned arithmetic wraps without undefined
  // behaviour, and the shift drops the low bits, which have short periods in such a generator. The
  // result lies in 0 to below - 1, and below must be positive.
  auto random = [&seed](int32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(below));
  };
  Array fast = lines(6);
  Array general = lines(6);
  for (int step = 0; step < 3000; ++step) {
    // Done anew in every step, because renumbering can bring the sequential form back.
    ArrayTestPeer::storeKeys(general);  // so the general path runs
    // The positions reach beyond both ends. With six elements n is 9 and start runs from -9 to 8:
    // -9 stays negative after adding the size, and 8 lies past the end. The 3 also keeps the
    // argument of random above zero when the Array is empty.
    int32_t n = fast.size() + 3;
    int32_t start = random(2 * n) - n;
    int32_t end = random(2 * n) - n;
    int32_t inclusive = random(2);
    Array source = lines(random(4), "s");
    // All arguments are drawn before the inner loop, so both Arrays get the same ones. Replacing
    // by an Array has two of the eight numbers and so comes up about twice as often as any other
    // operation.
    int op = random(8);
    for (Array* a : {&fast, &general}) {
      switch (op) {
        case 0:
        case 1:
          a->replaceElements(start, end, source, inclusive);
          break;
        case 2:
          a->insert(start, Dyn("i"));
          break;
        case 3:
          a->removeRange(start, end, inclusive);
          break;
        case 4:
          a->removeAt(start);
          break;
        case 5:
          a->unshift(Dyn("u"));
          break;
        case 6:
          a->shift();
          break;
        default:
          a->replaceElements(start, end, Dyn("v"), inclusive);
          break;
      }
    }
    // ASSERT ends the test at the first difference, since later steps would only build on it, and
    // start and end are drawn from the size of fast alone.
    ASSERT_EQ(form(fast), form(general)) << "step " << step << " op " << op;
    ASSERT_EQ(fast.nextKey(), general.nextKey()) << "step " << step;
    // Cuts both back to the elements 0 to 19, so that insertions cannot let the Arrays and their
    // compared texts grow without bound.
    if (fast.size() > 40) {
      fast.removeRange(20, -1, 1);
      general.removeRange(20, -1, 1);
    }
  }
}

TEST(ArrayReplaceElements, ByOneValue) {
  struct Case {
    const char* name;
    int32_t start;
    int32_t end;
    int32_t inclusive;
    Dyn value;
    const char* expected;
  };
  Array nested = lines(2, "n");
  // The whole range becomes a single element, even when the value holds an array. Unlike an Array
  // source, a single value is not appended when start equals the size: start 4 on four lines
  // changes nothing.
  Case cases[] = {
      {"a range", 1, 2, 1, Dyn("v"), "(0:l0, 1:v, 2:l3)"},
      {"one element", 3, 3, 1, Dyn(5), "(0:l0, 1:l1, 2:l2, 3:5)"},
      {"an array stays one nested value", 0, 0, 1, Dyn(nested), "(0:(0:n0, 1:n1), 1:l1, 2:l2, 3:l3)"},
      {"start past the end", 4, 9, 1, Dyn("v"), "(0:l0, 1:l1, 2:l2, 3:l3)"},
      {"negative end", -2, -1, 1, Dyn("v"), "(0:l0, 1:l1, 2:v)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array a = lines(4);
    a.replaceElements(c.start, c.end, c.value, c.inclusive);
    EXPECT_EQ(form(a), c.expected);
  }
  Array empty;
  // One value does not fill an empty Array, whereas replacing by an Array copies the source into
  // it.
  empty.replaceElements(0, 0, Dyn("v"), 1);
  EXPECT_EQ(empty.size(), 0);
}

TEST(ArrayInsertRemove, ChangeTheElementsAndRenumber) {
  struct Case {
    const char* name;
    std::function<void(Array&)> change;
    const char* expected;
  };
  // Starting from (0:p, 1:q, 2:r), insert at -1 means position 2, before r, and -4 is still
  // negative after adding 3, so nothing happens. insert spreads an array into its elements, while
  // unshift keeps it as one. The remove operations by position renumber; removeKey leaves the
  // other keys as they are.
  Case cases[] = {
      {"insert at -1", [](Array& a) { a.insert(-1, Dyn("x")); }, "(0:p, 1:q, 2:x, 3:r)"},
      {"insert an array",
       [](Array& a) {
         a.insert(1, Dyn(arrayOf({"x", "y"})));
       },
       "(0:p, 1:x, 2:y, 3:q, 4:r)"},
      {"insert an array with a named key",
       [](Array& a) {
         // The named key k takes no number, so q keeps 1, where an automatic key would have pushed
         // it to 2.
         a.insert(1, Dyn(keyed({{"k", "x"}})));
       },
       "(0:p, k:x, 1:q, 2:r)"},
      {"insert at the size pushes", [](Array& a) { a.insert(3, Dyn("x")); }, "(0:p, 1:q, 2:r, 3:x)"},
      {"insert an array at the end merges", [](Array& a) { a.insert(9, Dyn(arrayOf({"x"}))); }, "(0:p, 1:q, 2:r, 3:x)"},
      {"insert still negative", [](Array& a) { a.insert(-4, Dyn("x")); }, "(0:p, 1:q, 2:r)"},
      {"unshift an array as one element", [](Array& a) { a.unshift(Dyn(arrayOf({"x"}))); }, "(0:(0:x), 1:p, 2:q, 3:r)"},
      {"removeAt", [](Array& a) { a.removeAt(1); }, "(0:p, 1:r)"},
      {"removeAt out of range", [](Array& a) { a.removeAt(3); }, "(0:p, 1:q, 2:r)"},
      {"removeRange", [](Array& a) { a.removeRange(0, 2, 0); }, "(0:r)"},
      {"removeRange negative", [](Array& a) { a.removeRange(-2, -1, 1); }, "(0:p)"},
      {"removeRange end before start", [](Array& a) { a.removeRange(2, 1, 1); }, "(0:p, 1:q, 2:r)"},
      {"removeKey, no renumbering", [](Array& a) { a.removeKey("0"); }, "(1:q, 2:r)"},
      {"removeKey miss", [](Array& a) { a.removeKey("7"); }, "(0:p, 1:q, 2:r)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array a = arrayOf({"p", "q", "r"});
    c.change(a);
    EXPECT_EQ(form(a), c.expected);
    // After removeKey("0") the key 1 stands at position 0, so a lookup must no longer take the key
    // for a position.
    expectKeysFindable(a);
  }
}

TEST(ArrayInsertRemove, PopKeepsNextKeyAndShiftRenumbers) {
  Array a = arrayOf({"p", "q", "r"});
  // The cursor stands on the element that pop takes away, and pop puts it back to 0.
  a.setCursor(2);
  EXPECT_TRUE(a.pop() == "r");
  EXPECT_EQ(a.cursor(), 0);
  // pop does not give the key 2 back, so the next push takes 3 and leaves a gap.
  EXPECT_EQ(a.nextKey(), 3);
  a.push(Dyn("s"));
  EXPECT_EQ(form(a), "(0:p, 1:q, 3:s)");
  EXPECT_TRUE(a.item(3) == "s");

  Array b = arrayOf({"p", "q", "r"});
  EXPECT_TRUE(b.shift() == "p");
  EXPECT_EQ(form(b), "(0:q, 1:r)");

  Array empty;
  // Taking from an empty Array gives a boolean value and is no error.
  EXPECT_EQ(empty.pop().kind(), Kind::boolean);
  EXPECT_EQ(empty.shift().kind(), Kind::boolean);
}

TEST(ArrayInsertRemove, RemoveValueAndUniqueRebuildByPut) {
  Array numbers = arrayOf({1, 2, 1, 3});
  // The first of equal values stays under its own key, so the second 1 leaves a gap at key 2.
  // nextKey ends at 0 although key 3 is in use.
  numbers.unique();
  EXPECT_EQ(form(numbers), "(0:1, 1:2, 3:3)");
  EXPECT_EQ(numbers.nextKey(), 0);

  Array withDuplicateKeys = keyed({{"k", 1}, {"j", 2}, {"k", 3}});
  withDuplicateKeys.setCursor(2);
  // Dropping j leaves k:1 and k:3. Putting them back one by one lets the second replace the first,
  // so a single k:3 remains.
  withDuplicateKeys.removeValue(Dyn(2));
  EXPECT_EQ(form(withDuplicateKeys), "(k:3)");
  EXPECT_EQ(withDuplicateKeys.cursor(), 0);

  // Both "a" must go although the argument refers to the first of them, so the value has to
  // outlast that element's removal. b keeps its key 1.
  Array texts = arrayOf({"a", "b", "a"});
  texts.removeValue(texts.valueAt(0));  // the value may live inside the Array
  EXPECT_EQ(form(texts), "(1:b)");
}

TEST(ArrayKeyed, LookupsAndStores) {
  Array a = keyed({{"0", "p"}, {"x", "q"}, {"1", "r"}, {"x", "dup"}});
  // keyed leaves nextKey at 0; numbering is set to go on past the keys 0 and 1 in use.
  a.setNextKey(2);
  EXPECT_TRUE(a.valueOf("x") == "q");
  EXPECT_TRUE(a.valueOf(1) == "r");
  EXPECT_EQ(a.valueOf("nope").kind(), Kind::boolean);
  EXPECT_EQ(a.indexOfKey("x"), 1);
  EXPECT_EQ(a.indexOfKey(7), -1);
  EXPECT_EQ(a.indexOfNamedKey(Text("x")), 1);
  EXPECT_EQ(a.indexOfNamedKey(Text("1")), -1);  // automatic keys are not looked up
  EXPECT_EQ(a.indexOfValue(Dyn("r")), 2);
  EXPECT_FALSE(a.hasValue(Dyn("z")));

  // Only the first x changes, and the later duplicate keeps "dup". Key 9 is new and lifts nextKey
  // from 2 to 10; 0 and 1 exist, so their values are replaced in place.
  a.put(Text("x"), Dyn("Q"));
  a.put(9, Dyn("nine"));
  a.put(0, Dyn("P"));
  a.put(1, Dyn("late"));  // 1 exists
  EXPECT_EQ(form(a), "(0:P, x:Q, 1:late, x:dup, 9:nine)");
  EXPECT_EQ(a.nextKey(), 10);
  a.put(3, Dyn("three"));  // nextKey is larger, so it names the key
  EXPECT_EQ(a.keyAt(5).chars(), std::string("10"));

  Array b = arrayOf({"p"});
  // 0:p is present and adds nothing. q is new, but its numeric key "5" gives way to the next
  // automatic one, 1, while the name n is kept.
  b.addIfNew(Text("0"), Dyn("p"));
  b.addIfNew(Text("5"), Dyn("q"));
  b.addIfNew(Text("n"), Dyn("r"));
  EXPECT_EQ(form(b), "(0:p, 1:q, n:r)");
}

TEST(ArrayKeyed, SlotAndSubArrayCreateOnFirstUse) {
  Array a = arrayOf({"p", "q", "r", "s"});
  // A missing key creates a boolean element, and the reference leads to it inside the Array. It is
  // written through before another element is added.
  Dyn& created = a.slot(4);
  EXPECT_EQ(created.kind(), Kind::boolean);
  EXPECT_EQ(a.nextKey(), 5);
  created = Dyn("t");
  EXPECT_TRUE(a.item(4) == "t");
  // A numeric key lifts nextKey to one past itself, 10 here; the named key after it does not.
  a.slot(9);
  EXPECT_EQ(a.nextKey(), 10);
  a.slot("name") = Dyn(1);
  EXPECT_EQ(a.nextKey(), 10);
  EXPECT_TRUE(a.slot("name") == 1);

  Array cfg;
  // The first call creates the inner Array and the second must find the same object, hence the
  // comparison of addresses. Creating it sets nextKey to the new size, 1, even though the key is a
  // name.
  Array& first = cfg.subArray("cfg");
  first.push(Dyn("v"));
  Array& again = cfg.subArray("cfg");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(form(cfg), "(cfg:(0:v))");
  EXPECT_EQ(cfg.nextKey(), 1);

  // The text under "0" is not overwritten: the caller gets an empty Array that is not part of cfg.
  Array& detached = cfg.subArray("cfg").subArray("0");  // holds a text, not an array
  EXPECT_EQ(detached.size(), 0);
  EXPECT_EQ(form(cfg), "(cfg:(0:v))");

  Array numbered;
  numbered.subArray(3);
  EXPECT_EQ(form(numbered), "(3:())");
  EXPECT_EQ(numbered.nextKey(), 1);  // the new size wins over k + 1
}

TEST(ArrayKeyed, AutomaticKeysGoOnPastTheLargest32BitKey) {
  // Whatever hands out the key 2147483647, the pushes after it get keys of their own, each
  // reached by its text.
  struct Case {
    const char* name;
    std::function<void(Array&)> reach;
    const char* expected;
  };
  // After each row, w and x are pushed. A put under 5 while the next key is larger takes the next
  // key instead, so u lands under 2147483648. subArray sets the next key to the size, 1, and so
  // numbering goes on from there.
  Case cases[] = {
      {"put", [](Array& a) { a.put(INT32_MAX, Dyn("v")); }, "(2147483647:v, 2147483648:w, 2147483649:x)"},
      {"slot", [](Array& a) { a.slot(INT32_MAX) = Dyn("v"); }, "(2147483647:v, 2147483648:w, 2147483649:x)"},
      {"push after setNextKey", [](Array& a) { a.setNextKey(INT32_MAX), a.push(Dyn("v")); },
       "(2147483647:v, 2147483648:w, 2147483649:x)"},
      {"put below the next key", [](Array& a) { a.put(INT32_MAX, Dyn("v")), a.put(5, Dyn("u")); },
       "(2147483647:v, 2147483648:u, 2147483649:w, 2147483650:x)"},
      {"subArray sets the next key to the size", [](Array& a) { a.subArray(INT32_MAX).push(Dyn("v")); },
       "(2147483647:(0:v), 1:w, 2:x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array a;
    c.reach(a);
    a.push(Dyn("w"));
    a.pushText("x");
    EXPECT_EQ(form(a), c.expected);
    for (int32_t i = 0; i < a.size(); ++i) {
      // Equality is demanded here, not just "at most i", because no key may occur twice; the inner
      // loop compares the key texts directly as well.
      EXPECT_EQ(a.indexOfKey(a.keyAt(i)), i) << a.keyAt(i);
      for (int32_t j = 0; j < i; ++j) EXPECT_STRNE(a.keyAt(i).chars(), a.keyAt(j).chars());
    }
    // nextKey is the 32-bit view and stops at INT32_MAX, while nextAutomaticKey goes on in 64
    // bits.
    EXPECT_EQ(a.nextKey(), a.nextAutomaticKey() > INT32_MAX ? INT32_MAX : a.nextAutomaticKey());
  }
  Array a;
  a.put(INT32_MAX, Dyn("v"));
  // The constant is widened before the addition, as INT32_MAX + 1 would overflow an int.
  EXPECT_EQ(a.nextAutomaticKey(), int64_t{INT32_MAX} + 1);
  EXPECT_EQ(a.nextKey(), INT32_MAX);
  a.push(Dyn("w"));
  a.renumber();  // renumbering starts the numbers from 0 again
  EXPECT_EQ(form(a), "(0:v, 1:w)");
  EXPECT_EQ(a.nextAutomaticKey(), 2);
}

TEST(ArraySets, MergeAndSetOperations) {
  struct Case {
    const char* name;
    std::function<Array()> make;
    const char* expected;
  };
  Case cases[] = {
      {"merge replaces a named key, appends the rest",
       [] {
         Array a = keyed({{"0", "a"}, {"x", "b"}});
         // Starts the automatic numbers past the key 0 in use, so that c, which arrives under "5",
         // lands under 1.
         a.setNextKey(1);
         a.merge(keyed({{"x", "B"}, {"5", "c"}, {"y", "d"}}));
         return a;
       },
       "(0:a, x:B, 1:c, y:d)"},
      {"concatenation",
       [] {
         return Array(arrayOf({"a"}), arrayOf({"b", "c"}));
       },
       "(0:a, 1:b, 2:c)"},
      {"difference compares loosely",
       [] {
         // The text "3" counts as equal to the number 3 and is dropped; 1 and 4 remain and are
         // numbered anew.
         return Array::difference(arrayOf({1, 2, "3", 4}), arrayOf({2, 3}));
       },
       "(0:1, 1:4)"},
      {"difference keeps named keys",
       [] {
         return Array::difference(keyed({{"n", 1}, {"m", 2}}), arrayOf({2}));
       },
       "(n:1)"},
      {"intersection repeats for every match",
       [] {
         // The single 2 on the left meets two equal values on the right and is taken once for
         // each.
         return Array::intersection(arrayOf({1, 2}), arrayOf({2, 2, 5}));
       },
       "(0:2, 1:2)"},
      {"symmetric difference",
       [] {
         return Array::symmetricDifference(arrayOf({1, 2, 3}), arrayOf({3, 4}));
       },
       "(0:1, 1:2, 2:4)"},
      {"union",
       [] {
         // Duplicates within the left Array collapse too, not only those shared with the right.
         return Array::unionWith(arrayOf({1, 2, 2}), arrayOf({2, 3}));
       },
       "(0:1, 1:2, 2:3)"},
      {"in-place difference",
       [] {
         Array a = arrayOf({"a", "b"});
         a.difference(arrayOf({"a"}));
         return a;
       },
       "(0:b)"},
      {"merge of itself",
       [] {
         Array a = arrayOf({"a"});
         // Only the elements present at the start may be appended; a loop up to the growing size
         // would never end.
         a.merge(a);
         return a;
       },
       "(0:a, 1:a)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(form(c.make()), c.expected);
  }
}

TEST(ArrayCompare, SizeFirstThenTheFirstDifferingValue) {
  struct Case {
    const char* name;
    Array left;
    Array right;
    bool less;
    bool greater;
    bool equal;
  };
  // Size decides before any value, so (9, 9) is less than (1, 1, 1). In the last row neither side
  // is less or greater, yet they are not equal: the absence of an order must not be read as
  // equality.
  Case cases[] = {
      {"smaller size", arrayOf({9, 9}), arrayOf({1, 1, 1}), true, false, false},
      {"larger size", arrayOf({1, 1, 1}), arrayOf({9, 9}), false, true, false},
      {"first difference", arrayOf({1, 2}), arrayOf({1, 3}), true, false, false},
      {"equal", arrayOf({1, "a"}), arrayOf({1, "a"}), false, false, true},
      {"keys count for equality only", keyed({{"k", 1}}), arrayOf({1}), false, false, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left.less(c.right), c.less);
    EXPECT_EQ(c.left.greater(c.right), c.greater);
    EXPECT_EQ(c.left.equals(c.right), c.equal);
    EXPECT_EQ(c.left.notEquals(c.right), !c.equal);
  }
  EXPECT_TRUE(Array().truthEquals(false));
  EXPECT_TRUE(arrayOf({1}).truthDiffers(false));
}

TEST(ArraySort, QuicksortPermutationIsPinned) {
  struct Case {
    const char* name;
    std::function<void(Array&)> sortIt;
    Array input;
    const char* expected;
  };
  // sortByValue and sortByKey move each key along with its value; sort also renumbers the
  // automatic keys. By key, 9 comes before 10 although the text "10" is smaller, and both come
  // before a and b. A null expectation leaves the order open: only termination, size and lookups
  // are checked.
  Case cases[] = {
      // Equal values end in the order the partition leaves them, not a stable order.
      {"by value, not stable", [](Array& a) { a.sortByValue(); }, arrayOf({2, 1, 2, 1}), "(3:1, 1:1, 0:2, 2:2)"},
      {"sort renumbers, named keys travel", [](Array& a) { a.sort(); }, keyed({{"x", 3}, {"0", 1}, {"1", 2}}),
       "(0:1, 1:2, x:3)"},
      {"sort of line keys", [](Array& a) { a.sort(); }, arrayOf({"b", "c", "a"}), "(0:a, 1:b, 2:c)"},
      {"by key, numeric texts by number", [](Array& a) { a.sortByKey(); },
       keyed({{"b", 1}, {"a", 2}, {"10", 3}, {"9", 4}}), "(9:4, 10:3, a:2, b:1)"},
      {"mixed kinds terminate", [](Array& a) { a.sortByValue(); },
       arrayOf({Dyn("b"), Dyn(2), Dyn(true), Dyn("10"), Dyn(), Dyn("9")}), nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t size = c.input.size();
    c.sortIt(c.input);
    if (c.expected != nullptr) {
      EXPECT_EQ(form(c.input), c.expected);
    }
    EXPECT_EQ(c.input.size(), size);
    expectKeysFindable(c.input);
  }
}

TEST(ArraySort, SwapsAndLargeInputs) {
  Array a = arrayOf({"p", "q", "r"});
  // swapValues leaves the keys in place, while swapElements moves each key with its value, so the
  // key 1 then stands first.
  a.swapValues(0, 2);
  a.swapValues(0, 7);  // out of range: nothing
  EXPECT_EQ(form(a), "(0:r, 1:q, 2:p)");
  a.swapElements(0, 1);
  EXPECT_EQ(form(a), "(1:q, 0:r, 2:p)");

  // Sorted and reversed inputs stay shallow and come out ordered.
  Array big;
  for (int i = 100000; i > 0; --i) big.push(Dyn(i));
  big.sort();
  ASSERT_EQ(big.size(), 100000);
  for (int32_t i = 0; i < big.size(); ++i) {
    // The values 100000 down to 1 must end with i + 1 under key i. ASSERT stops at the first wrong
    // one instead of reporting thousands.
    ASSERT_TRUE(big.item(i) == i + 1) << i;
  }
}

TEST(ArrayAggregates, MinMaxSum) {
  struct Case {
    const char* name;
    Array input;
    double min;
    double max;
    double sum;
  };
  // The maximum starts at 0, so it is 0 for -3 and -5, and the minimum starts at DBL_MAX, which an
  // empty Array gives back. A text without a number counts as 0. A boolean adds nothing to the
  // sum, and after 5 it leaves the minimum at 5.
  Case cases[] = {
      {"negative numbers", arrayOf({-3, -5}), -5, 0, -8},
      {"boolean first contributes 0", arrayOf({true, 5}), 0, 5, 5},
      {"boolean after repeats the previous", arrayOf({5, true}), 5, 5, 5},
      {"texts by real value", arrayOf({"2.5", "x", 1}), 0, 2.5, 3.5},
      {"empty", Array(), DBL_MAX, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.input.min(), c.min);
    EXPECT_EQ(c.input.max(), c.max);
    EXPECT_EQ(c.input.sum(), c.sum);
  }
}

TEST(ArrayConversions, TextsValuesAndReversal) {
  Array fromTexts(std::vector<Text>{Text("a"), Text("b")});
  EXPECT_EQ(form(fromTexts), "(0:a, 1:b)");
  EXPECT_EQ(fromTexts.nextKey(), 2);

  Array source = keyed({{"x", 1}, {"y", 2}, {"5", 3}});
  // valuesOf drops the keys and counts from 0. reversedCopy leaves the keys where they are and
  // turns only the values round, so x gets 3. Both leave nextKey at 0, unlike the construction
  // from texts above.
  Array values = Array::valuesOf(source);
  EXPECT_EQ(form(values), "(0:1, 1:2, 2:3)");
  EXPECT_EQ(values.nextKey(), 0);
  Array reversed = Array::reversedCopy(source);
  EXPECT_EQ(form(reversed), "(x:3, y:2, 5:1)");
  EXPECT_EQ(reversed.nextKey(), 0);

  Array chained;
  chained << Dyn(1) << Dyn("b");
  EXPECT_EQ(form(chained), "(0:1, 1:b)");
}

}  // namespace
}  // namespace mg
