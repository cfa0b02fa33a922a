/*
 * Checks the integer-slot array: how elements are built, compared, sorted, summed, printed and
 * stored in files under each kind code. Most tests are tables of cases: a row holds a ready-made
 * array and the expected results, and the loop names the row with SCOPED_TRACE so that a failure
 * can be located. The kind code decides how a slot is read, as a number, a character pointer or an
 * object, so the same values recur under different kinds. An array does not release the texts it
 * points to, so tests that cause copies must delete exactly those copies and leave the literals
 * alone.
 */
#include "runtime/typed/int_array.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "typed/typed_support.hpp"

namespace mg {
namespace {

using namespace typedtest;
using Ints = std::vector<int32_t>;
using Strings = std::vector<std::string>;

// print writes to standard output, so the text is captured around the call. The start and the get
// must stay paired, because gtest allows one stdout capture at a time.
std::string printed(const IntArray& a, int32_t level) {
  testing::internal::CaptureStdout();
  a.print(level);
  return testing::internal::GetCapturedStdout();
}

TEST(IntArray, Constructors) {
  const char* list[] = {"a", "b", nullptr};
  Text first("first");
  struct Case {
    const char* name;
    IntArray array;
    int32_t kind;
    int32_t capacity;
    Ints elements;
  };
  const Case cases[] = {
      {"from an int", IntArray(5), kInt, 16, {5}},
      {"with kind and capacity", IntArray::withKind(kText, 3), kText, 3, {}},
      {"with one element", IntArray::withElement(7), kNone, 16, {7}},
      {"with kind and element", IntArray::withKindAndElement(kNatural, 7), kNatural, 16, {7}},
      {"with kind, capacity and element", IntArray::withKindAndElement(kInt, 4, -7), kInt, 4, {-7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.array.kind(), c.kind);
    EXPECT_EQ(c.array.capacity(), c.capacity);
    EXPECT_EQ(intsOf(c.array), c.elements);
    EXPECT_EQ(c.array.cursor(), 0);
  }

  // The text constructors store the pointers themselves.
  IntArray one("x");
  EXPECT_EQ(one.kind(), kText);
  EXPECT_EQ(one.size(), 1);
  // The null entry ends the list and is not stored: three entries in list give size 2.
  IntArray fromList(list);
  EXPECT_EQ(fromList.kind(), kText);
  // EXPECT_EQ on two char pointers compares addresses, not characters, which is what proves that
  // nothing was copied.
  EXPECT_EQ(fromList.textAt(0), list[0]);
  EXPECT_EQ(fromList.textAt(1), list[1]);
  EXPECT_EQ(fromList.size(), 2);
  IntArray fromText = IntArray::withKindAndText(kText, 2, first);
  EXPECT_EQ(fromText.textAt(0), first.chars());
  EXPECT_EQ(fromText.capacity(), 2);
  // The cast selects the constructor that takes a list; a null list gives an empty array.
  EXPECT_EQ(IntArray(static_cast<const char* const*>(nullptr)).size(), 0);
}

// Two texts compare by value if both read as numbers, otherwise by bytes: "9" is below "10" by
// value, while "10" against "a" goes by bytes. A leading sign makes a text a name, so "-5" against
// "3" is also a byte comparison.
TEST(IntArray, CompareElementsByKind) {
  struct Case {
    const char* name;
    int32_t kind;
    IntArray::Value a, b;
    int expected;
  };
  // 4294967295 has all 32 low bits set and is read back as -1, hence below 0. Kinds without an
  // order answer 0 for unequal values too.
  const Case cases[] = {
      {"numeric texts by value", kText, "9", "10", -1},
      {"numeric texts by value, reversed", kText, "10", "9", 1},
      {"same value, different spelling", kText, "1e1", "10", 0},
      {"empty text reads 0", kText, "", "0", 0},
      {"names by bytes", kText, "a", "b", -1},
      {"number against a name by bytes", kText, "10", "a", -1},
      {"signed text is a name", kText, "-5", "3", -1},
      {"nil before the empty text", kText, nullptr, "", -1},
      {"nil after nothing", kText, "a", nullptr, 1},
      {"nil equals nil", kText, nullptr, nullptr, 0},
      {"ints signed", kInt, -1, 1, -1},
      {"32-bit reading: all ones is -1", kNumber, 4294967295u, 0, -1},
      {"natural order is signed too", kNatural, 5, 5, 0},
      {"kind 0 has no order", kNone, 1, 2, 0},
      {"object has no order", kObject, 2, 1, 0},
      {"unknown kind has no order", 99, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The array stays empty: compareElements takes both values as arguments and needs the array
    // just for its kind.
    IntArray a = IntArray::withKind(c.kind);
    EXPECT_EQ(a.compareElements(c.a, c.b), c.expected);
  }
}

TEST(IntArray, SortsTexts) {
  struct Case {
    const char* name;
    IntArray array;
    Strings expected;
  };
  const Case cases[] = {
      {"numbers before names, numbers by value", texts({"10", "9", "b", "a"}), {"9", "10", "a", "b"}},
      {"nil first", texts({"b", nullptr, "a"}), {"<nil>", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and sort works in place, so a copy is sorted.
    IntArray a = c.array;
    a.sort();
    EXPECT_EQ(textsOf(a), c.expected);
  }
}

// An empty array answers with the ends of the range, INT32_MAX for min and INT32_MIN for max, so
// callers must check the size first. The sum keeps 32 bits: INT32_MAX + 1 becomes INT32_MIN. "4x"
// reads as 4, since atoi stops at the first character that is no digit.
TEST(IntArray, Aggregates) {
  struct Case {
    const char* name;
    IntArray array;
    int32_t min, max, sum;
  };
  const Case cases[] = {
      {"empty", IntArray::withKind(kInt), INT32_MAX, INT32_MIN, 0},
      {"ints", ints({3, -2, 7}), -2, 7, 8},
      {"sum wraps at 32 bits", ints({INT32_MAX, 1}), 1, INT32_MAX, INT32_MIN},
      {"numbers read 32 bits", ints({-1}, kNumber), -1, -1, -1},
      {"texts read as atoi", texts({"3", "4x"}), 3, 4, 7},
      {"nil reads 0", texts({"5", nullptr}), 0, 5, 5},
      {"kind 0 reads 0", ints({5, 9}, kNone), 0, 0, 0},
      {"object reads 0", ints({5}, kObject), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.array.min(), c.min);
    EXPECT_EQ(c.array.max(), c.max);
    EXPECT_EQ(c.array.sum(), c.sum);
  }
}

// A separator is added once the result is no longer empty. For "", "a", "", "b" it grows from ""
// to "a", then "a,", then "a,,b"; the first empty text leaves no trace in join, yet keeps its
// index in the short form.
TEST(IntArray, JoinAndShortForm) {
  struct Case {
    const char* name;
    IntArray array;
    const char* joined;  // with ","
    const char* shortForm;
  };
  const Case cases[] = {
      {"leading empty texts add no separator", texts({"", "a", "", "b"}), "a,,b", "(0:, 1:a, 2:, 3:b)"},
      {"nil joins as the empty text", texts({nullptr, "a", nullptr, "b"}), "a,,b", "(0:, 1:a, 2:, 3:b)"},
      {"ints are not joined", ints({5, 7}), "", "(0:5, 1:7)"},
      {"other kinds show a blank", ints({5, 7}, kNumber), "", "(0: , 1: )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.array.join(",").chars(), c.joined);
    EXPECT_STREQ(c.array.shortText().chars(), c.shortForm);
    // shortChars hands over a new character array, which takeChars copies and then deletes.
    EXPECT_EQ(takeChars(c.array.shortChars()), c.shortForm);
    std::ostringstream out;
    out << c.array;
    EXPECT_EQ(out.str(), c.shortForm);
  }
}

// Indentation grows by five blanks a level: the closing bracket stands at 5 * level and the
// elements three further in, so level 1 gives 8 and 5.
TEST(IntArray, LongForm) {
  IntArray natural = ints({255, 0}, kNatural);
  struct Case {
    const char* name;
    IntArray array;
    int32_t level;
    const char* expected;
  };
  const Case cases[] = {
      {"empty default", IntArray(), 0, "Array of object(\n)\n"},
      {"texts at level 1", texts({"x", nullptr}), 1, "Array of text(\n        0 : x\n        1 : nil\n     )\n"},
      {"objects", ints({1, 2}, kObject), 0, "Array of object(\n   0 : Object\n   1 : Object\n)\n"},
      {"naturals as pointers", natural, 0, "Array of natural(\n   0 : 0xff\n   1 : 0\n)\n"},
      {"numbers show their 32 bits", ints({-1}, kNumber), 0, "Array of number(\n   0 : 0xffffffff\n)\n"},
      {"kind 0 as pointers", ints({16}, kNone), 0, "Array of object(\n   0 : 0x10\n)\n"},
      {"unknown kind", ints({}, 77), 2, "Array of object(\n          )\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printed(c.array, c.level), c.expected);
  }
}

TEST(IntArray, TextCopiesBelongToTheCaller) {
  Text hello("hello");
  IntArray a = texts({"a"});

  // The sum copies the added text but shares slot 0 with a, where it is a literal. Hence slot 1
  // alone is deleted.
  IntArray plus = a + hello;
  ASSERT_EQ(plus.size(), 2);
  EXPECT_NE(plus.textAt(1), hello.chars());
  EXPECT_STREQ(plus.textAt(1), "hello");
  EXPECT_EQ(a.size(), 1);
  delete[] plus.textAt(1);

  a.pushCopy(Text("b"));
  EXPECT_EQ(textsOf(a), (Strings{"a", "b"}));
  delete[] a.textAt(1);

  IntArray words = texts({"x", "y"});
  // The intersection holds copies of its own, so all its elements are released, unlike the results
  // of + and |, which share the left operand's pointers.
  IntArray both = words & Text("y");
  EXPECT_EQ(textsOf(both), (Strings{"y"}));
  EXPECT_EQ(both.kind(), kText);
  releaseTexts(both);
  EXPECT_EQ((words & Text("z")).size(), 0);

  IntArray known = words | Text("x");  // already there: nothing is copied
  EXPECT_EQ(textsOf(known), (Strings{"x", "y"}));
  IntArray added = words | Text("z");
  EXPECT_EQ(textsOf(added), (Strings{"x", "y", "z"}));
  delete[] added.textAt(2);

  IntArray twice = ints({1, 2});
  // Moving the cursor to 1 first shows that += leaves it in place. Adding an array to itself must
  // stop at the size it had at the start, 2, or it would chase its own growing end.
  twice.next();
  twice += twice;
  EXPECT_EQ(intsOf(twice), (Ints{1, 2, 1, 2}));
  EXPECT_EQ(twice.cursor(), 1);
}

TEST(IntArray, ReadAndWriteFiles) {
  ScratchFile file;
  struct Case {
    const char* name;
    std::string bytes;
    Strings elements;
  };
  // One line of 70001 bytes comes back as two elements, 65535 characters and then the remaining
  // 4465 with the line feed. Pieces are not marked, so an element without a line feed need not be
  // the last line.
  const std::string longLine = std::string(70000, 'x') + "\n";
  const Case cases[] = {
      {"two lines, the last without a line feed", "a\nb", {"a\n", "b"}},
      {"carriage returns stay", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
      {"empty file", "", {}},
      {"long line in pieces", longLine, {std::string(65535, 'x'), std::string(70000 - 65535, 'x') + "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file.write(c.bytes);
    // The old elements and kind kInt must be gone after reading, so the array starts out filled.
    IntArray a = ints({1, 2, 3});
    a.readFile(file.path());
    EXPECT_EQ(a.kind(), kNone);
    EXPECT_EQ(a.capacity(), 16);  // rebuilt with the default capacity
    EXPECT_EQ(textsOf(a), c.elements);
    // Other content is put in the file first, so that a writeFile that did nothing could not pass
    // the comparison below.
    file.write("something else");
    EXPECT_TRUE(a.writeFile(file.path()));
    EXPECT_EQ(file.read(), c.bytes);
    // readFile allocated these lines and the array does not free them.
    releaseTexts(a);
  }
}

TEST(IntArray, WriteFileByKind) {
  ScratchFile file;
  struct Case {
    const char* name;
    IntArray array;
    const char* bytes;
  };
  // The cases share one file, so each write must also replace what the previous one left: the last
  // row expects nothing where "3\n" stood.
  const Case cases[] = {
      {"texts with nothing added, nil as nothing", texts({"a", nullptr, "b\n"}), "ab\n"},
      {"ints one per line", ints({5, -7}), "5\n-7\n"},
      {"naturals one per line", ints({3}, kNatural), "3\n"},
      {"objects write nothing", ints({1, 2}, kObject), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.array.writeFile(Text(file.path())));
    EXPECT_EQ(file.read(), c.bytes);
  }
}

TEST(IntArrayStandard, ListsRangeForKindsAndSortWithAComparator) {
  // The local name hides the helper function ints for the rest of this test.
  IntArray ints{3, 1, 2};
  EXPECT_EQ(ints.kind(), static_cast<int32_t>(Kind::integer));
  ints.sort();
  EXPECT_EQ(ints.shortText(), Text("(0:1, 1:2, 2:3)"));
  ints.sort([](IntArray::Slot a, IntArray::Slot b) { return a > b; });
  int64_t sum = 0;
  // Building a decimal number checks the order as well as the values: 3, then 32, then 321.
  for (IntArray::Slot& v : ints) sum = sum * 10 + v;
  EXPECT_EQ(sum, 321);

  IntArray texts{"b", "a"};
  EXPECT_EQ(texts.kind(), static_cast<int32_t>(Kind::text));
  EXPECT_EQ(texts.shortText(), Text("(0:b, 1:a)"));

  IntArray one{7};  // the same as IntArray(7)
  EXPECT_EQ(one.kind(), IntArray(7).kind());
  EXPECT_EQ(IntArray::withKind(Kind::text).kind(), static_cast<int32_t>(Kind::text));
  IntArray empty;
  EXPECT_EQ(empty.kind(), 0);  // the default constructor's kind stays 0
  empty.setKind(Kind::number);
  EXPECT_EQ(empty.kind(), static_cast<int32_t>(Kind::number));
  EXPECT_EQ(empty.begin(), empty.end());
}

}  // namespace
}  // namespace mg
