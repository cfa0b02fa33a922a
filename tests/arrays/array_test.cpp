/*
 * Checks the foundations of an Array: construction, slices, lookup by key, the cursor, copies,
 * text forms, and reading and writing files as lines. describe() and texts() flatten an Array into
 * something that compares in one step. Lookups through item share two globals: a miss raises
 * runtimeStatus and hands out missingValue, so tests lower the status before they check it. The
 * file tests write bytes into a temporary directory, read them back as pieces and compare these
 * with the expected split.
 */
#include "runtime/arrays/array.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_test_peer.hpp"
#include "runtime/platform/env.hpp"
#include "runtime/values/globals.hpp"
#include "support/temp_dir.hpp"
#include "values/value_test_support.hpp"

namespace mg {
namespace {

// The primitives that can break an Array's invariants (`a.mutableKeys().pop_back()` leaves
// fewer keys than values) are out of reach of ordinary code.
template <class A>
concept ReachesSetKey = requires(A a) {
  // An inaccessible member makes the expression invalid, which inside a template turns the concept
  // false; in ordinary code the same call would be a compile error.
  a.setKey(0, Text());
};
template <class A>
concept ReachesInsertElement = requires(A a) {
  a.insertElement(0, Text(), Dyn());
};
template <class A>
concept ReachesReorder = requires(A a) {
  a.reorder(std::vector<int32_t>{});
};
template <class A>
concept ReachesMutableKeys = requires(A a) {
  a.mutableKeys();
};
// Making one of these members public breaks the build here. The tests below reach such members
// through ArrayTestPeer instead.
static_assert(!ReachesSetKey<Array> && !ReachesInsertElement<Array> && !ReachesReorder<Array> &&
              !ReachesMutableKeys<Array>);

using mgtest::arrayOf;
using mgtest::captured;
using testsupport::readBytes;
using testsupport::TempDir;

// "key=value" for every element, joined by '|', to compare whole Arrays at once.
std::string describe(const Array& a) {
  // at() goes by position, not by key, so duplicates and gaps in the keys show up as they stand.
  std::string out;
  for (int32_t i = 0; i < a.size(); ++i) {
    if (i > 0) out += "|";
    out += a.keyAt(i).chars();
    out += "=";
    out += a.at(i).toChars();
  }
  return out;
}

std::vector<std::string> texts(const Array& a) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < a.size(); ++i) out.emplace_back(a.at(i).toChars());
  return out;
}

TEST(ArrayTest, EmptyArray) {
  Array a;
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.first().kind(), Kind::boolean);
  EXPECT_FALSE(a.next().isTrue());
  EXPECT_FALSE(a.current().isTrue());
  EXPECT_FALSE(a.last().isTrue());
  // The cursor can stand beyond the size, here 1 with no elements, so it must not be used as an
  // index unchecked.
  EXPECT_EQ(a.cursor(), 1);
  EXPECT_STREQ(a.shortText().chars(), "()");
  EXPECT_STREQ(a.join(",").chars(), "");
  EXPECT_EQ(captured([&] { a.print(); }), "Array(\n)\n");
  // flatText hands over an array that the caller must free with delete[], even for an empty text.
  char* flat = a.flatText();
  EXPECT_STREQ(flat, "");
  delete[] flat;
}

TEST(ArrayTest, ArgumentVectorAndSlices) {
  const char* argv[] = {"prog", "-r", "src.htm", nullptr};
  // No count is passed; the null pointer at the end of argv ends the list.
  Array args(argv);
  EXPECT_EQ(describe(args), "0=prog|1=-r|2=src.htm");
  EXPECT_EQ(describe(Array(args, 1, -1, 1)), "0=-r|1=src.htm");
  // Assignment replaces the earlier elements and numbers from 0 again.
  args = argv + 2;
  EXPECT_EQ(describe(args), "0=src.htm");

  struct Case {
    int32_t start, end, inclusive;
    const char* expected;
  };
  // An exclusive end is lowered by one before negative positions are counted from the end: {0, 0,
  // 0} gives end -1, hence index 4 and the whole Array. A start of -9 is still negative after
  // adding 5 and becomes 0, whereas an end of -9 lies before the start and leaves nothing.
  const Case cases[] = {
      {0, 0, 0, "0=a|1=b|2=c|3=d|4=e"},  // e = -1 counts back to the last index
      {2, 1, 1, ""},
      {-2, -1, 1, "0=d|1=e"},
      {1, 3, 1, "0=b|1=c|2=d"},
      {1, 3, 0, "0=b|1=c"},
      {-9, 1, 1, "0=a|1=b"},
      {3, 99, 1, "0=d|1=e"},
      {5, 9, 1, ""},
      {0, -9, 1, ""},
  };
  Array source = arrayOf({"a", "b", "c", "d", "e"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "," << c.end << "," << c.inclusive);
    Array s = Array::slice(source, c.start, c.end, c.inclusive);
    EXPECT_EQ(describe(s), c.expected);
    EXPECT_EQ(s.nextKey(), s.size());
    EXPECT_EQ(s.cursor(), 0);
  }
  // Named keys survive a slice; automatic ones are renumbered.
  Array named;
  named.push("x");
  // A pushed pair is stored under its own key, so "z" gets the automatic key 1, which the slice
  // turns into 0.
  named.push(Dyn::makePair("name", "y"));
  named.push("z");
  EXPECT_EQ(describe(Array::slice(named, 1, -1, 1)), "name=y|0=z");
}

TEST(ArrayTest, PushPutsPairsUnderTheirKey) {
  Array a;
  a.push("first");
  a.push(Dyn::makePair("name", "v1"));
  // A pair whose key exists replaces the value where it stands. The new key "7" does not raise
  // nextKey, so the plain push after it still gets 1.
  a.push(Dyn::makePair("0", "replaced"));
  a.push(Dyn::makePair("name", "v2"));
  a.push(Dyn::makePair("7", "seven"));
  a.push("next");
  EXPECT_EQ(describe(a), "0=replaced|name=v2|7=seven|1=next");
  EXPECT_EQ(a.nextKey(), 2);
  EXPECT_STREQ(a.item("7").toChars(), "seven");
  EXPECT_STREQ(a.item(1).toChars(), "next");
}

TEST(ArrayTest, Renumber) {
  Array a;
  // Each value repeats its old key, which shows where the new numbers went: "7", "3" and the empty
  // key become 0, 1 and 2, while a and b stay. The result of renumber is the count of elements,
  // not of changed keys.
  for (const char* key : {"a", "7", "b", "3", ""}) a.push(Dyn::makePair(key, key));
  EXPECT_EQ(a.renumber(), 5);
  EXPECT_EQ(describe(a), "a=a|0=7|b=b|1=3|2=");
  EXPECT_EQ(a.nextKey(), 3);
  a.push("new");
  EXPECT_STREQ(a.keyAt(5).chars(), "3");
}

TEST(ArrayTest, KeyedLookupIsExactAndFirstMatchWins) {
  // The same elements twice: once with keys held as digits by position, once stored
  // as texts. Both must answer every lookup the same way.
  Array sequential = arrayOf({"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11"});
  // A copy with the same content; storeKeys then changes only how its keys are held.
  Array stored(sequential);
  ArrayTestPeer::storeKeys(stored);
  ASSERT_TRUE(sequential.hasSequentialKeys());
  ASSERT_FALSE(stored.hasSequentialKeys());
  struct Case {
    const char* key;
    const char* value;  // null for a miss
  };
  // A key matches as a text, not as a number. With sequential keys a lookup must therefore turn
  // down "02", " 1", "1e1" and "-1", and digits too many for 32 bits must miss rather than wrap
  // round to a valid position.
  const Case cases[] = {
      {"0", "v0"},
      {"2", "v2"},
      {"11", "v11"},
      {"12", nullptr},
      {"02", nullptr},
      {"", nullptr},
      {"-1", nullptr},
      {"1e1", nullptr},
      {" 1", nullptr},
      {"00", nullptr},
      {"99999999999999", nullptr},
  };
  for (Array* a : {&sequential, &stored}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << a->hasSequentialKeys() << " key '" << c.key << "'");
      // Lowered before each lookup, so that a miss in an earlier row cannot pass for one in this
      // row.
      runtimeStatus = false;
      Dyn& found = a->item(c.key);
      if (c.value) {
        EXPECT_STREQ(found.toChars(), c.value);
        EXPECT_FALSE(runtimeStatus.isTrue());
      } else {
        // Compared by address: a miss gives the shared object itself, and a write through that
        // reference would change what every later miss gives.
        EXPECT_EQ(&found, &missingValue);
        EXPECT_TRUE(runtimeStatus.isTrue());
      }
      EXPECT_EQ(a->findKey(c.key) >= 0, c.value != nullptr);
    }
    runtimeStatus = false;
    EXPECT_EQ(&a->item(-1), &missingValue);
    EXPECT_STREQ(a->item(3).toChars(), "v3");
    EXPECT_STREQ(a->item(Text("4")).toChars(), "v4");
    EXPECT_STREQ(a->keyAt(11).chars(), "11");
    // Positions outside the Array give an empty key text or a false value and are no error.
    EXPECT_STREQ(a->keyAt(12).chars(), "");
    EXPECT_STREQ(a->keyAt(-1).chars(), "");
    EXPECT_FALSE(a->at(12).isTrue());
    EXPECT_FALSE(a->at(-1).isTrue());
  }
  // Duplicate keys: the first from index 0 wins.
  Array dup;
  dup.push(Dyn::makePair("k", "a"));
  // appendElement adds without looking for the key; pushing a second pair would have replaced "a".
  dup.appendElement(Text("k"), Dyn("b"));
  EXPECT_STREQ(dup.item("k").toChars(), "a");
  // item never adds, and the reference allows changing the element.
  sequential.item(0) = Dyn("changed");
  EXPECT_STREQ(sequential.at(0).toChars(), "changed");
  EXPECT_EQ(sequential.size(), 12);
  // Leaves the global lowered for the tests that follow.
  runtimeStatus = false;
}

TEST(ArrayTest, StructuralChangesKeepKeysExact) {
  Array a = arrayOf({"a", "b", "c", "d"});
  // The second argument is a count, cut down to what is there: only d stands at position 3, so
  // only d goes.
  a.eraseElements(3, 5);  // cutting the tail keeps keys 0..n-1
  EXPECT_TRUE(a.hasSequentialKeys());
  // Inserting does not renumber, so b keeps the key 1 at position 2. item(2) must then find c by
  // its key, at position 3.
  ArrayTestPeer::insertElement(a, 1, Text("x"), Dyn("X"));
  EXPECT_EQ(describe(a), "0=a|x=X|1=b|2=c");
  EXPECT_STREQ(a.item(2).toChars(), "c");
  a.eraseElements(1, 1);
  EXPECT_EQ(describe(a), "0=a|1=b|2=c");
  // Removing the head leaves 1=b at position 0. The key 0 is gone until renumber brings the
  // sequential form back.
  a.eraseElements(0, 1);
  EXPECT_EQ(describe(a), "1=b|2=c");
  EXPECT_EQ(&a.item(0), &missingValue);
  a.renumber();
  EXPECT_TRUE(a.hasSequentialKeys());
  EXPECT_EQ(describe(a), "0=b|1=c");
  // The keys travel with the values, so key 0 is now at position 1 and has to be searched for.
  a.swapElements(0, 1);
  EXPECT_EQ(describe(a), "1=c|0=b");
  EXPECT_STREQ(a.item(0).toChars(), "b");
  ArrayTestPeer::reorder(a, {1, 0});
  EXPECT_EQ(describe(a), "0=b|1=c");
  ArrayTestPeer::setKey(a, 1, Text("k"));
  EXPECT_EQ(describe(a), "0=b|k=c");
  a.setNextKey(5);
  a.push("after");
  EXPECT_EQ(describe(a), "0=b|k=c|5=after");
  runtimeStatus = false;
}

TEST(ArrayTest, Cursor) {
  Array a = arrayOf({"a", "b", "c"});
  EXPECT_STREQ(a.first().toChars(), "a");
  EXPECT_STREQ(a.next().toChars(), "b");
  EXPECT_STREQ(a.next().toChars(), "c");
  // next stops at the size however often it is called, so a single previous from there gives the
  // last element again.
  EXPECT_FALSE(a.next().isTrue());
  EXPECT_EQ(a.cursor(), 3);
  EXPECT_FALSE(a.next().isTrue());
  EXPECT_EQ(a.cursor(), 3);
  EXPECT_STREQ(a.previous().toChars(), "c");
  EXPECT_STREQ(a.last().toChars(), "c");
  EXPECT_EQ(a.cursor(), 2);
  a.reset();
  // At the first element previous gives a false value and leaves the cursor at 0.
  EXPECT_FALSE(a.previous().isTrue());
  EXPECT_EQ(a.cursor(), 0);
  EXPECT_STREQ(a.current().toChars(), "a");
  EXPECT_STREQ(a.currentKey().chars(), "0");
  EXPECT_TRUE(a.advance());
  EXPECT_TRUE(a.advance());
  // Unlike next, advance counts on past the end: two calls go from 2 to 4.
  EXPECT_FALSE(a.advance());
  EXPECT_FALSE(a.advance());
  EXPECT_EQ(a.cursor(), 4);  // advance keeps counting
  EXPECT_TRUE(a.atEnd());
  EXPECT_FALSE(a.current().isTrue());
  EXPECT_STREQ(a.currentKey().chars(), "");
  EXPECT_EQ(a.currentKeyNumber(), -1);

  // The walk the tool uses: stop at the first empty value.
  Array walk = arrayOf({"x", -1, "y"});
  int seen = 0;
  // -1 counts as empty, so this walk ends after "x" and never sees "y". It cannot tell an empty
  // value from the end of the Array.
  for (Dyn v = walk.first(); !v.isEmpty(); v = walk.next()) ++seen;
  EXPECT_EQ(seen, 1);
}

TEST(ArrayTest, CurrentKeyNumberReadsLikeAtoi) {
  struct Case {
    const char* key;
    int32_t number;
  };
  // Leading blanks and a sign are accepted, reading stops at the first other character, and no
  // digits give 0. A cursor past the end gives -1 instead, as in the Cursor test.
  const Case cases[] = {{"17", 17}, {" 12x", 12}, {"-3", -3}, {"+4", 4}, {"abc", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Array a;
    a.push(Dyn::makePair(c.key, 1));
    EXPECT_EQ(a.currentKeyNumber(), c.number);
  }
}

TEST(ArrayTest, CopyAndAssignment) {
  Array source = arrayOf({"a", Dyn(arrayOf({"n"}))});
  // Moves the source's cursor to 1, so that the 0 expected of the copies shows that the cursor is
  // not taken over.
  source.next();
  Array copy(source);
  EXPECT_EQ(copy.cursor(), 0);
  EXPECT_EQ(copy.nextKey(), 2);
  // The nested Array is copied as well; sharing it would make the m appear in the source too.
  copy.item(1).arrayPointer()->push("m");
  EXPECT_STREQ(source.shortText().chars(), "(0:a, 1:(0:n))");
  EXPECT_STREQ(copy.shortText().chars(), "(0:a, 1:(0:n, 1:m))");

  Array assigned;
  assigned = source;
  EXPECT_EQ(assigned.cursor(), 0);
  EXPECT_STREQ(assigned.shortText().chars(), "(0:a, 1:(0:n))");
  assigned = Dyn(5);
  EXPECT_EQ(describe(assigned), "0=5");
  // Assigning an element of its own that holds an array.
  source = source.item(1);
  EXPECT_EQ(describe(source), "0=n");
  source = source.item(0);
  EXPECT_EQ(describe(source), "0=n");

  // The constructor with two arguments copies an Array and adds one value behind it; nesting the
  // calls builds a list.
  Array chained(Array(Array(), "htm"), "html");
  EXPECT_EQ(describe(chained), "0=htm|1=html");
  EXPECT_EQ(describe(Array(Dyn("one"))), "0=one");
  chained.clear();
  EXPECT_EQ(chained.size(), 0);
  EXPECT_EQ(chained.nextKey(), 0);
}

TEST(ArrayTest, Join) {
  struct Case {
    const char* name;
    Array array;
    const char* expected;
  };
  // A separator goes in only when the result already holds something. "a", "", "b" gives "a", "a,"
  // and "a,,b", while a leading empty text leaves the result empty and so brings no comma.
  const Case cases[] = {
      {"non-texts skipped", arrayOf({"a", 5, "b"}), "a,b"},
      {"inner empty doubles", arrayOf({"a", "", "b"}), "a,,b"},
      {"leading empty adds nothing", arrayOf({"", "a"}), "a"},
      {"no texts", arrayOf({1, true}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.array.join(",").chars(), c.expected);
  }
}

TEST(ArrayTest, TextForms) {
  struct Case {
    const char* name;
    Array array;
    const char* shortForm;
    const char* flatForm;
    const char* longForm;
  };
  // false is empty in the short form but spelled out in the flat and the long one. The flat form
  // drops only the outer parentheses, not those of nested Arrays.
  const Case cases[] = {
      {"text and number", arrayOf({"a", 5}), "(0:a, 1:5)", "0:a, 1:5", "Array(\n   0 : a\n   1 : 5\n)\n"},
      {"false", arrayOf({false}), "(0:)", "0:false", "Array(\n   0 : false\n)\n"},
      {"nested", arrayOf({"a", Dyn(arrayOf({2}))}), "(0:a, 1:(0:2))", "0:a, 1:(0:2)",
       "Array(\n   0 : a\n   1 : Array(\n        0 : 2\n     )\n)\n"},
      {"line keeps its break", arrayOf({"x\n"}), "(0:x\n)", "0:x\n", "Array(\n   0 : x\n\n)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.array.shortText().chars(), c.shortForm);
    std::ostringstream out;
    out << c.array;
    EXPECT_EQ(out.str(), c.shortForm);
    char* flat = c.array.flatText();
    EXPECT_STREQ(flat, c.flatForm);
    delete[] flat;
    EXPECT_EQ(captured([&] { c.array.print(); }), c.longForm);
  }
  Array named;
  named.push(Dyn::makePair("k", "v"));
  EXPECT_STREQ(named.shortText().chars(), "(k:v)");
  // Level 1 indents like a nested Array in the table above, eight blanks before a pair and five
  // before the closing parenthesis. The first line is not indented, as it follows its key.
  EXPECT_EQ(captured([&] { named.print(1); }), "Array(\n        k : v\n     )\n");
}

TEST(ArrayTest, PairsAndReports) {
  Dyn pair = Dyn::makePair("name", 3);
  // pairText joins key and value and leaves a false value empty; pairChars gives the value alone.
  EXPECT_STREQ(Array::pairText(pair).chars(), "name : 3");
  EXPECT_STREQ(Array::pairText(Dyn::makePair("f", false)).chars(), "f : ");
  EXPECT_STREQ(Array::pairChars(pair), "3");
  int result = -1;
  EXPECT_EQ(captured([&] { result = Array::reportTypeMismatch(); }), "Dyn error, array type mismatch\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(captured([] { Array::reportOutOfBoundary(Text("index 9")); }), "Out of boundary index 9\n");
}

TEST(ArrayTest, ReadFilePieces) {
  const std::string longLine(65535 + 10, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> pieces;
  };
  // A piece holds at most 65535 characters with its line feed: 65534 and a feed fit in one, while
  // 65535 push the feed into a piece of its own. A NUL cuts off the rest of its piece, feed
  // included. Such inputs are given with an explicit length, since the literal alone would end at
  // the NUL.
  const Case cases[] = {
      {"two lines", "x\ny", {"x\n", "y"}},
      {"empty file", "", {}},
      {"CR LF kept", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
      {"lone CR is a character", "a\rb\n", {"a\rb\n"}},
      {"blank lines", "\n\n", {"\n", "\n"}},
      {"NUL ends its piece", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
      {"NUL first", std::string("\0x\ny", 4), {"", "y"}},
      {"long line split", longLine + "\n", {std::string(65535, 'a'), std::string(10, 'a') + "\n"}},
      {"exactly the limit", std::string(65534, 'b') + "\n", {std::string(65534, 'b') + "\n"}},
      {"limit then feed", std::string(65535, 'c') + "\n", {std::string(65535, 'c'), "\n"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.at("in.txt");
    dir.put("in.txt", c.bytes);
    // The old element must be gone after the read, even when the file is empty.
    Array a = arrayOf({"old"});
    a.readFile(path.c_str());
    EXPECT_EQ(texts(a), c.pieces);
    EXPECT_EQ(a.nextKey(), a.size());
    EXPECT_EQ(a.cursor(), 0);
    EXPECT_TRUE(a.hasSequentialKeys());
  }
}

TEST(ArrayTest, ReadFileMissingKeepsContentAndItemWalks) {
  TempDir dir;
  // A missing file and a directory (which opens here but cannot be read) both count as
  // files that cannot be opened.
  for (const std::string& path : {dir.at("missing.txt"), dir.at("")}) {
    SCOPED_TRACE(path);
    Array a = arrayOf({"keep"});
    // Moves the cursor off 0, so that an unchanged cursor can be told from a reset one after the
    // failed read.
    a.next();
    EXPECT_EQ(a.readFile(path.c_str()), -1);
    EXPECT_EQ(describe(a), "0=keep");
    EXPECT_EQ(a.cursor(), 1);
  }
  Array a;

  dir.put("three.txt", "l0\nl1\nl2\n");
  a.readFile(Text(dir.at("three.txt").c_str()));
  runtimeStatus = false;
  EXPECT_STREQ(a.item(2).toChars(), "l2\n");
  EXPECT_FALSE(runtimeStatus.isTrue());
  EXPECT_FALSE(a.item(5).isTrue());
  EXPECT_TRUE(runtimeStatus.isTrue());
  runtimeStatus = false;
}

// Files read one after another into the same Array: each read must give exactly that file's
// lines, whatever the elements left by the previous read (fewer, more, shorter, longer,
// named keys, other kinds), and tell how many characters the lines hold.
TEST(ArrayTest, ReadFileWhosePathIsAnElementOfTheArray) {
  // The path lives in the element that the first, longer line replaces: a big file
  // must still be read whole, the path never used once lines are being stored.
  TempDir dir;
  std::string bytes;
  while (bytes.size() < (size_t{1} << 19)) bytes += "<p>a line long enough to need its own heap block</p>\n";
  const std::string path = dir.at("p.html");
  dir.put("p.html", bytes);
  Array a;
  // item(0).toChars() points into this element, which the first stored line overwrites while the
  // rest of the file is still to be read.
  a.push(Dyn(path.c_str()));
  EXPECT_EQ(a.readFile(a.item(0).toChars()), static_cast<int64_t>(bytes.size()));
  std::string back;
  for (int32_t i = 0; i < a.size(); ++i) back += a.valueAt(i).toChars();
  EXPECT_EQ(back, bytes);
}

TEST(ArrayTest, ReadFromTellsWhatItRead) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool zeroByte;
  };
  // bytes counts all that was read: 6 for "a\0b\nc\n", although the piece "a" loses the three
  // characters from the NUL on. zeroByte tells the caller that such a loss took place.
  const Case cases[] = {
      {"plain", "a\nb\n", false}, {"zero byte", std::string("a\0b\nc\n", 6), true}, {"empty", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.at("in.txt");
    dir.put("in.txt", c.bytes);
    // A descriptor of the platform layer's (on Windows not the C library's).
    const int fd = platform::os().openAt(platform::kWorkingDirectory, path.c_str(), platform::kReadOnly);
    ASSERT_GE(fd, 0);
    Array a;
    Array::LineRead read = a.readFrom(fd);
    // readFrom leaves the descriptor open; closing it is up to the caller.
    platform::os().close(fd);
    EXPECT_EQ(read.bytes, static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(read.zeroByte, c.zeroByte);
    EXPECT_EQ(read.error, 0);
  }
  // A descriptor that cannot be read keeps the Array as it was and tells why.
  Array kept;
  kept.push(Dyn("kept"));
  const int folder = platform::os().openAt(platform::kWorkingDirectory, dir.path().c_str(), platform::kReadOnly);
  // Where the system refuses to open a directory there is nothing to read from, and the check is
  // passed over.
  if (folder >= 0) {
    Array::LineRead read = kept.readFrom(folder);
    platform::os().close(folder);
    EXPECT_EQ(read.error, EISDIR);
    EXPECT_EQ(kept.size(), 1);
  }
}

// A descriptor the C library opened (open, or _open on Windows) serves as well: the lines
// are read from its position on, and the position ends past them.
TEST(ArrayTest, ReadFromTakesTheCLibrarysDescriptor) {
  TempDir dir;
  ASSERT_TRUE(dir.put("in.txt", "one\ntwo\nthree\n"));
#ifdef _WIN32
  // Binary mode keeps the C library from translating line ends or stopping at a control character
  // on Windows, so the byte counts below hold.
  const int fd = ::_wopen(testsupport::detail::systemPath(dir.at("in.txt")).c_str(), _O_RDONLY | _O_BINARY);
#else
  const int fd = ::open(dir.at("in.txt").c_str(), O_RDONLY);
#endif
  ASSERT_GE(fd, 0);
  char skipped[4];
  // Moves the position past "one\n". What is left is "two\n" and "three\n", 4 + 6 = 10 bytes.
  ASSERT_EQ(::read(fd, skipped, 4), 4);  // "one\n"
  Array a;
  const Array::LineRead read = a.readFrom(fd);
  EXPECT_EQ(read.error, 0);
  EXPECT_EQ(read.bytes, 10);
  ASSERT_EQ(a.size(), 2);
  EXPECT_STREQ(a.at(0).toChars(), "two\n");
  char more;
  EXPECT_EQ(::read(fd, &more, 1), 0) << "the position is at the end";
  ::close(fd);
}

TEST(ArrayTest, ReadFileIntoAUsedArrayGivesExactlyTheNewLines) {
  const std::string big = [] {
    // More than one read's worth, with a NUL in the line that the read cuts.
    std::string b;
    while (b.size() < (size_t{1} << 18) - 20) b += "<p>filler line of a page</p>\n";
    // The filler lines have 29 characters and stop at 262131, so this line runs across 262144,
    // which is 2 to the 18th. Its NUL falls at 262134, before that point, and the dashes to be
    // dropped lie on both sides of it.
    b += std::string("cut\0", 4) + std::string(40, '-') + "\n";
    b += "tail\n";
    return b;
  }();
  struct Case {
    const char* name;
    std::string bytes;
    int64_t kept;  // what readFile gives
  };
  // The number counts the characters kept. In "ab\0cd\nef\n" these are "ab" and "ef\n", 2 + 3 = 5.
  // The big file loses its NUL, 40 dashes and a feed, 42 in all. The order of the rows matters,
  // since each read meets what the one before it left.
  const Case cases[] = {
      {"first lines", "one\ntwo\nthree\n", 14},
      {"longer lines in place of short ones", std::string(100, 'x') + "\n" + std::string(40, 'y') + "\n", 142},
      {"more lines", "a\nb\nc\nd\ne\nf\n", 12},
      {"fewer and shorter lines", "z", 1},
      {"empty file", "", 0},
      {"NUL in a line", std::string("ab\0cd\nef\n", 9), 5},
      {"bigger than one read", big, static_cast<int64_t>(big.size()) - 42},
      {"small again", "x\ny\n", 4},
  };
  TempDir dir;
  Array a;
  // A named key, a number and a nested Array stand in the way of the first read, which must leave
  // none of them.
  a.put(Text("name"), Dyn("named"));
  a.push(Dyn(4.5));
  a.push(Dyn(arrayOf({"nested"})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An element that has handed out a charAt slot must not bring it into the new lines.
    if (a.size() > 0 && a.valueAt(0).textPointer() != nullptr) a.valueAt(0).textPointer()->charAt(0);
    a.next();
    std::string path = dir.at("in.txt");
    dir.put("in.txt", c.bytes);
    EXPECT_EQ(a.readFile(path.c_str()), c.kept);

    // Every line feed ends a piece, and a piece's text ends at its first NUL.
    std::vector<std::string> pieces;
    // Splits the bytes a second time, independently of readFile: after every feed, then at the
    // first NUL. Without a NUL, find gives npos and substr keeps the whole piece.
    for (size_t from = 0; from < c.bytes.size();) {
      size_t feed = c.bytes.find('\n', from);
      size_t end = feed == std::string::npos ? c.bytes.size() : feed + 1;
      std::string piece = c.bytes.substr(from, end - from);
      pieces.push_back(piece.substr(0, piece.find('\0')));
      from = end;
    }
    EXPECT_EQ(texts(a), pieces);
    EXPECT_EQ(a.nextKey(), a.size());
    EXPECT_EQ(a.cursor(), 0);
    EXPECT_TRUE(a.hasSequentialKeys());
    EXPECT_EQ(a.findKey("name"), -1);
    for (int32_t i = 0; i < a.size(); ++i) {
      ASSERT_NE(a.valueAt(i).textPointer(), nullptr);
      EXPECT_EQ(a.valueAt(i).textPointer()->charAtSlot(), nullptr);
    }
  }
  // A failed read keeps the lines of the last row, so this check depends on that row staying last.
  EXPECT_EQ(a.readFile(dir.at("missing.txt").c_str()), -1);
  EXPECT_EQ(texts(a), (std::vector<std::string>{"x\n", "y\n"}));
}

TEST(ArrayTest, WriteFileRoundTrips) {
  TempDir dir;
  std::string big;
  // About 420,000 bytes, whose CR LF endings have to come back unchanged.
  for (int i = 0; i < 9000; ++i) big += "line " + std::to_string(i) + " with some text to cross read chunks\r\n";
  const std::string contents[] = {
      "", "x\ny", "no final feed", "a\r\n\r\nb\n", big, std::string(70000, 'z') + "\nend",
  };
  for (const std::string& bytes : contents) {
    SCOPED_TRACE(bytes.size());
    dir.put("in.txt", bytes);
    Array a;
    a.readFile(dir.at("in.txt").c_str());
    // writeFile puts nothing between the elements. The 70000 characters that reading splits into
    // two pieces therefore join again, and a missing final feed stays missing.
    EXPECT_TRUE(a.writeFile(dir.at("out.txt").c_str()));
    EXPECT_EQ(readBytes(dir.at("out.txt")), bytes);
  }
  Array mixed = arrayOf({"a", 5, false, true});
  EXPECT_TRUE(mixed.writeFile(Text(dir.at("mixed.txt").c_str())));
  // Here false is spelled out, unlike in the short form.
  EXPECT_EQ(readBytes(dir.at("mixed.txt")), "a5falsetrue");
  EXPECT_TRUE(Array().writeFile(dir.at("empty.txt").c_str()));
  EXPECT_EQ(readBytes(dir.at("empty.txt")), "");
  // A path that cannot be opened is told by the result alone; nothing is printed.
  EXPECT_EQ(captured([&] { EXPECT_FALSE(mixed.writeFile(dir.at("no/such/dir.txt").c_str())); }), "");
}

TEST(ArrayTest, WriteFileReportsAFailedWrite) {
#ifdef _WIN32
  // Windows has no such device; under Wine the host's is reached through the drive Z:.
  if (!testsupport::underWine()) GTEST_SKIP() << "Windows has no device that refuses every write (/dev/full)";
  const char* full = "Z:\\dev\\full";
#else
  // This device can be opened, but every write to it fails for lack of space. A successful open
  // must therefore not be enough for writeFile to give true.
  const char* full = "/dev/full";
#endif
  std::FILE* probe = std::fopen(full, "wb");
  if (probe == nullptr) GTEST_SKIP() << full << " is not available";
  std::fclose(probe);
  Array a = arrayOf({"some bytes\n"});
  EXPECT_FALSE(a.writeFile(full));
}

TEST(ArrayFind, HitsAndMissesTouchNoSharedValue) {
  struct Case {
    const char* name;
    Array array;
  };
  Array named;
  // The key "a" occurs twice and "0" stands at position 3, so neither the last match nor the
  // position may be given as the answer.
  for (const char* k : {"a", "b", "a", "0", "c", "d", "e", "f", "g", "h"}) named.appendKeyed(Text(k), Dyn(k));
  Case cases[] = {{"sequential keys", mgtest::arrayOf({"a", "b", "a"})}, {"stored keys, indexed", named}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both shared values are set first, so that the checks after the loop speak only of the
    // lookups made here.
    runtimeStatus = Dyn(false);
    missingValue = Dyn(false);
    for (int32_t i = 0; i < c.array.size(); ++i) {
      Text key = c.array.keyAt(i);
      ASSERT_NE(c.array.find(key), nullptr);
      // For the second "a" both calls must give the address of the first. item is asked only for
      // keys that exist, so it does not raise the status.
      EXPECT_EQ(c.array.find(key), &c.array.item(key));  // the first element with the key
      EXPECT_EQ(c.array.find(key.chars()), c.array.find(key));
    }
    EXPECT_EQ(c.array.find(0), &c.array.item(0));
    EXPECT_EQ(c.array.find("zz"), nullptr);
    EXPECT_EQ(c.array.find(99), nullptr);
    // The cast picks the overload for character pointers; a null key counts as a miss.
    EXPECT_EQ(c.array.find(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_TRUE(runtimeStatus == false);  // no miss went through `item`
    const Array& constant = c.array;
    EXPECT_EQ(constant.find("zz"), nullptr);
  }
  // An assignment through item's miss changes every later miss; through find there is none.
  Array a;
  EXPECT_EQ(a.find("pear"), nullptr);
  EXPECT_TRUE(missingValue == false);
}

TEST(ArrayStandard, ListsRangeForAndSortWithAComparator) {
  Array a{1, "two", 3.5, true};
  EXPECT_EQ(a.shortText(), Text("(0:1, 1:two, 2:3.5, 3:true)"));
  EXPECT_EQ(a.nextKey(), 4);
  Array copy{a};  // a copy, not a one-element Array holding a
  EXPECT_EQ(copy.size(), 4);
  // Wrapped in a Dyn, the Array becomes one nested element instead of being copied.
  Array nested{Dyn(a)};
  EXPECT_EQ(nested.size(), 1);

  std::string seen;
  for (const Dyn& v : a) seen += v.toText().chars();
  EXPECT_EQ(seen, "1two3.5true");
  Array numbers{3, 1, 2};
  // The loop variable refers to the elements themselves, so the change stays in the Array.
  for (Dyn& v : numbers) v += 10;
  EXPECT_EQ(numbers.shortText(), Text("(0:13, 1:11, 2:12)"));

  Array keyed{"b", "a", "c"};
  keyed.put(Text("k"), Dyn("a"));
  // Descending, by the bytes of the texts; "a" under 1 and under k keep their order.
  keyed.sort([](const Dyn& x, const Dyn& y) { return std::strcmp(x.toChars(), y.toChars()) > 0; });
  // The automatic keys are numbered anew in the sorted order, while k stays with its value. Unlike
  // sortByValue, this sort is stable.
  EXPECT_EQ(keyed.shortText(), Text("(0:c, 1:b, 2:a, k:a)"));
}

}  // namespace
}  // namespace mg
