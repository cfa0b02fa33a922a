#include "runtime/values/dyn.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/values/globals.hpp"
#include "runtime/values/reports.hpp"
#include "values/value_test_support.hpp"

namespace mg {
namespace {

using mgtest::arrayOf;
using mgtest::captured;

// Only the address is used, as a payload that is not null. The value is not read.
int anObject = 0;

// Runs first: later tests may set runtimeStatus.
TEST(DynTest, ProcessWideValuesStartFalseAndEmpty) {
  // GoogleTest runs the tests of a suite in the order they are defined unless shuffling is on, so
  // this test depends on its place in the file.
  EXPECT_EQ(runtimeStatus.kind(), Kind::boolean);
  EXPECT_FALSE(runtimeStatus.isTrue());
  EXPECT_EQ(missingValue.kind(), Kind::boolean);
  EXPECT_EQ(nullArray.size(), 0);
}

// Truth, emptiness and being numeric are separate questions with separate answers. The number -1
// is true and empty, 0 is false and not empty, and the empty text counts as numeric.
TEST(DynTest, ConversionsAndTests) {
  struct Case {
    const char* name;
    Dyn value;
    const char* chars;
    int32_t asInt;
    double asReal;
    bool isTrue;
    bool isEmpty;
    bool isNumeric;
  };
  // The conversions need not agree with each other: true gives 1 as an int and 0.0 as a real.
  // Numbers outside the range of int32_t, such as 1e300, give 0. Text is read up to the first
  // character that does not fit, so "12abc" gives 12 although it is not numeric.
  const Case cases[] = {
      {"none", Dyn(), "false", 0, 0.0, false, true, false},
      {"three", Dyn(3), "3", 3, 3.0, true, false, true},
      {"half", Dyn(0.5), "0.5", 0, 0.5, true, false, true},
      {"seven digits keep six", Dyn(1234567.0), "1.23457e+06", 1234567, 1234567.0, true, false, true},
      {"minus one is empty", Dyn(-1), "-1", -1, -1.0, true, true, true},
      {"zero is not empty", Dyn(0), "0", 0, 0.0, false, false, true},
      {"negative truncates toward zero", Dyn(-2.7), "-2.7", -2, -2.7, true, false, true},
      {"NaN is true", Dyn(std::nan("")), "nan", 0, std::nan(""), true, false, true},
      {"huge real gives 0", Dyn(1e300), "1e+300", 0, 1e300, true, false, true},
      {"unsigned 64", Dyn(uint64_t{1} << 40), "1.09951e+12", 0, 1099511627776.0, true, false, true},
      {"char", Dyn('A'), "65", 65, 65.0, true, false, true},
      {"true: 1 as int, 0.0 as real", Dyn(true), "true", 1, 0.0, true, false, false},
      {"false", Dyn(false), "false", 0, 0.0, false, true, false},
      {"text prefix", Dyn("12abc"), "12abc", 12, 12.0, false, false, false},
      {"text exponent", Dyn("1e3"), "1e3", 1000, 1000.0, false, false, true},
      {"empty text", Dyn(""), "", 0, 0.0, false, true, true},
      {"TRUE reads true", Dyn("TRUE"), "TRUE", 0, 0.0, true, false, false},
      {"yes is not true", Dyn("yes"), "yes", 0, 0.0, false, false, false},
      {"array", Dyn(arrayOf({"a", 5})), "(0:a, 1:5)", 0, 0.0, false, false, false},
      {"empty array", Dyn(Array()), "()", 0, 0.0, false, true, false},
      {"pair shows its value", Dyn::makePair("k", 7), "7", 0, 0.0, false, false, false},
      {"handle", Dyn::makeHandleA(7), "false", 0, 0.0, false, false, false},
      {"null handle is empty", Dyn::makeHandleB(0), "false", 0, 0.0, false, true, false},
      {"object", Dyn::makeObject(&anObject), "Object", 0, 0.0, false, false, false},
      {"null object is empty", Dyn::makeObject(nullptr), "Object", 0, 0.0, false, true, false},
  };
  // The reference matters: copying a case would turn its none value into an object, which shows
  // "Object" and not "false".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.value.toChars(), c.chars);
    EXPECT_EQ(c.value.toInt(), c.asInt);
    // NaN is not equal to itself, so EXPECT_EQ would fail even for the right result.
    if (std::isnan(c.asReal)) {
      EXPECT_TRUE(std::isnan(c.value.toReal()));
    } else {
      EXPECT_EQ(c.value.toReal(), c.asReal);
    }
    EXPECT_EQ(c.value.isTrue(), c.isTrue);
    EXPECT_EQ(c.value.isEmpty(), c.isEmpty);
    EXPECT_EQ(c.value.isNumeric(), c.isNumeric);
  }
}

// A pointer that is no character string and no Array makes no Dyn: before, it converted to
// the boolean true.
static_assert(!std::is_constructible_v<Dyn, int*>);
// Checked apart from constructibility, because an implicit conversion is what would let a pointer
// slip into a function that takes a Dyn.
static_assert(!std::is_convertible_v<int*, Dyn>);
static_assert(!std::is_constructible_v<Dyn, const Dyn*>);
static_assert(!std::is_constructible_v<Dyn, void*>);
static_assert(!std::is_constructible_v<Dyn, void (*)()>);
// Pointers to members convert to bool in the language as well, so they need to be ruled out like
// object and function pointers.
static_assert(!std::is_constructible_v<Dyn, int Text::*>);
// Assignment has overloads of its own to go through, so the constructor checks do not cover it.
static_assert(!std::is_assignable_v<Dyn&, double*>);
// Character strings and Arrays stay pointers the Dyn takes.
static_assert(std::is_convertible_v<const char*, Dyn> && std::is_convertible_v<char*, Dyn>);
// An Array may come through a pointer to const as well.
static_assert(std::is_constructible_v<Dyn, Array*> && std::is_constructible_v<Dyn, const Array*>);
// Every integer type goes through the one constructor template, unambiguously.
static_assert(std::is_nothrow_constructible_v<Dyn, long long> && std::is_nothrow_constructible_v<Dyn, size_t>);
static_assert(std::is_nothrow_constructible_v<Dyn, unsigned short> && std::is_nothrow_constructible_v<Dyn, char>);
static_assert(std::is_nothrow_constructible_v<Dyn, int64_t> && std::is_nothrow_constructible_v<Dyn, uint64_t>);
// A const value hands out const access to what it owns.
static_assert(std::is_same_v<decltype(std::declval<const Dyn&>().textPointer()), const Text*>);
static_assert(std::is_same_v<decltype(std::declval<const Dyn&>().arrayPointer()), const Array*>);
static_assert(std::is_same_v<decltype(std::declval<const Dyn&>().pairPointer()), const Dyn::Pair*>);
// A value that is not const gives write access. The deep copy and pair tests below depend on it to
// change what a Dyn holds.
static_assert(std::is_same_v<decltype(std::declval<Dyn&>().textPointer()), Text*>);
static_assert(std::is_same_v<decltype(std::declval<Dyn&>().arrayPointer()), Array*>);

TEST(DynTest, EveryIntegerTypeMakesANumber) {
  struct Case {
    const char* name;
    Dyn value;
    double number;
  };
  // An array that is not const decays to char*, which checks that such a pointer is taken as text
  // and not as a boolean.
  char letters[] = "ab";
  // The limits show what a double can hold: the largest size_t, 2^64 - 1, has no exact double and
  // rounds to 2^64, while INT64_MIN is a power of two and stays exact. 4000000000u is above the
  // int32_t range and must not turn negative.
  const Case cases[] = {
      {"long long", Dyn(1LL), 1.0},
      {"negative long long", Dyn(-5LL), -5.0},
      {"size_t", Dyn(size_t{7}), 7.0},
      {"largest size_t, the nearest double", Dyn(std::numeric_limits<size_t>::max()), 18446744073709551616.0},
      {"int64_t", Dyn(INT64_MIN), -9223372036854775808.0},
      {"unsigned short", Dyn(static_cast<unsigned short>(65535)), 65535.0},
      {"char", Dyn('a'), 97.0},
      {"signed char", Dyn(static_cast<signed char>(-3)), -3.0},
      {"unsigned", Dyn(4000000000u), 4000000000.0},
      {"float", Dyn(0.5f), 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.kind(), Kind::number);
    EXPECT_EQ(c.value.numberValue(), c.number);
  }
  // The same template serves the operators: a long long compares and adds as its value.
  Dyn three(3);
  EXPECT_TRUE(three == 3LL);
  EXPECT_TRUE(three != size_t{4});
  EXPECT_TRUE(three < 4LL && three > size_t{2});
  EXPECT_EQ(three + 2LL, 5.0);
  // Changes three from 3 to 4 in place, so the comparisons and the sum above have to come first.
  three += size_t{1};
  EXPECT_EQ(three.numberValue(), 4.0);
  // bool is no integer here, and a mutable character string is still a text.
  EXPECT_EQ(Dyn(true).kind(), Kind::boolean);
  EXPECT_EQ(Dyn(letters).kind(), Kind::text);
  EXPECT_STREQ(Dyn(letters).toChars(), "ab");
}

// toText and toChars differ for boolean false: the first gives the empty text, the second "false".
// A none value still gives "false" in both.
TEST(DynTest, ToTextGivesEmptyForFalseOnly) {
  EXPECT_STREQ(Dyn(false).toText().chars(), "");
  EXPECT_STREQ(Dyn(true).toText().chars(), "true");
  EXPECT_STREQ(Dyn().toText().chars(), "false");
  EXPECT_STREQ(Dyn(0.1).toText().chars(), "0.1");
}

TEST(DynTest, ToNaturalKeepsTheTopBit) {
  struct Case {
    Dyn value;
    uint64_t expected;
  };
  // 1e19 lies above the largest int64_t, about 9.22e18, so a conversion through a signed type
  // would fail. Fractions are cut off, 42.9 to 42. Boolean true gives 0 here, although toInt gives
  // 1.
  const Case cases[] = {
      {Dyn(1e19), 10000000000000000000ull}, {Dyn(42.9), 42}, {Dyn("7.5"), 7}, {Dyn(true), 0}, {Dyn(std::nan("")), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toChars());
    EXPECT_EQ(c.value.toNatural(), c.expected);
  }
}

// Of the kinds in the table only none changes when copied, and it becomes an object. A none value
// therefore has to be built where it is used and passed on by reference.
TEST(DynTest, CopyRuleTurnsSharedKindsIntoObject) {
  struct Case {
    const char* name;
    Dyn source;
    Kind copied;
  };
  const Case cases[] = {
      {"none", Dyn(), Kind::object},
      {"number", Dyn(2), Kind::number},
      {"boolean", Dyn(true), Kind::boolean},
      {"text", Dyn("t"), Kind::text},
      {"array", Dyn(Array()), Kind::array},
      {"pair", Dyn::makePair("k", "v"), Kind::pair},
      {"handleA", Dyn::makeHandleA(3), Kind::handleA},
      {"handleB", Dyn::makeHandleB(4), Kind::handleB},
      {"object", Dyn::makeObject(&anObject), Kind::object},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dyn copy(c.source);
    EXPECT_EQ(copy.kind(), c.copied);
    // Starts as a number so that the assignment has to replace the kind as well as the payload.
    Dyn assigned(5);
    assigned = c.source;
    EXPECT_EQ(assigned.kind(), c.copied);
    // A move is never observably different from a copy.
    Dyn source(c.source);
    // source is itself a copy, so for the none row it is already an object before the move.
    Dyn moved(std::move(source));
    EXPECT_EQ(moved.kind(), c.copied);
    EXPECT_STREQ(moved.toChars(), copy.toChars());
  }
  Dyn none;
  Dyn copy(none);
  EXPECT_STREQ(copy.toChars(), "Object");
  EXPECT_EQ(Dyn::makeHandleA(9).handleAValue(), 9);
  // An object copy keeps the same address: the Dyn refers to the object and does not duplicate it.
  EXPECT_EQ(Dyn(Dyn::makeObject(&anObject)).objectPointer(), &anObject);
  EXPECT_EQ(Dyn(3).objectPointer(), nullptr);
}

TEST(DynTest, CopiesAreDeep) {
  Dyn original(arrayOf({"a"}));
  Dyn copy(original);
  copy.arrayPointer()->push("b");
  // Overwrites an element that came from original. If the two values shared storage, original
  // would show "changed" too.
  copy.arrayPointer()->item(0) = Dyn("changed");
  EXPECT_STREQ(original.toChars(), "(0:a)");
  EXPECT_STREQ(copy.toChars(), "(0:changed, 1:b)");

  Dyn pair = Dyn::makePair("key", "value");
  Dyn pairCopy(pair);
  *pairCopy.pairPointer()->value = Dyn("other");
  // The line above wrote through the copy's value pointer, so the original keeps "value" only if
  // the pair's value was copied and not its pointer.
  EXPECT_STREQ(pair.toChars(), "value");
  EXPECT_STREQ(pairCopy.pairPointer()->key.chars(), "key");
}

TEST(DynTest, AssigningFromInsideItselfIsSafe) {
  Dyn nested(arrayOf({Dyn(arrayOf({"inner"})), "x"}));
  // The source lives inside the array that this assignment replaces. Releasing the old array
  // before taking the new value would read freed memory. Two rounds unwrap ((inner), x) to (inner)
  // and then to the text "inner".
  nested = nested.arrayPointer()->item(0);
  EXPECT_STREQ(nested.toChars(), "(0:inner)");
  nested = nested.arrayPointer()->item(0);
  EXPECT_STREQ(nested.toChars(), "inner");

  Dyn self("same");
  Dyn& alias = self;
  // Both sides are the same object, so releasing the old text first would destroy the source.
  self = alias;
  EXPECT_STREQ(self.toChars(), "same");

  Dyn pair = Dyn::makePair("k", Dyn(arrayOf({1})));
  pair = *pair.pairPointer()->value;
  EXPECT_STREQ(pair.toChars(), "(0:1)");

  Dyn value(arrayOf({"moved"}));
  // A move has the same hazard as a copy: the element moved from belongs to the array being
  // replaced.
  value = std::move(value.arrayPointer()->item(0));
  EXPECT_STREQ(value.toChars(), "moved");
}

TEST(DynTest, AssignmentFromPlainValuesChangesTheKind) {
  Dyn d("text");
  d = 5;
  EXPECT_EQ(d.kind(), Kind::number);
  d = "again";
  EXPECT_EQ(d.kind(), Kind::text);
  d = true;
  EXPECT_EQ(d.kind(), Kind::boolean);
  // Turns true into the number 1 in place. Below, false becomes 0, and a text is left as it is.
  d.promoteBoolean();
  EXPECT_EQ(d.kind(), Kind::number);
  EXPECT_EQ(d.numberValue(), 1.0);
  Dyn f(false);
  f.promoteBoolean();
  EXPECT_EQ(f.numberValue(), 0.0);
  Dyn t("x");
  t.promoteBoolean();
  EXPECT_EQ(t.kind(), Kind::text);
}

TEST(DynTest, SizeByKind) {
  struct Case {
    const char* name;
    Dyn value;
    int32_t size;
    const char* output;
  };
  // Kinds without a size give 0 and print a report. The 0 alone would not tell them from an empty
  // array, so the output is checked too.
  const Case cases[] = {
      {"text", Dyn("abc"), 3, ""},
      {"number", Dyn(1), 64, ""},
      {"boolean", Dyn(false), 1, ""},
      {"pair", Dyn::makePair("k", "v"), 1, ""},
      {"array", Dyn(arrayOf({1, 2})), 2, ""},
      {"none", Dyn(), 0, "Dyn error, not yet implemented\n"},
      {"object", Dyn::makeObject(nullptr), 0, "Dyn error, not yet implemented\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No row expects -5, so a size that was not assigned inside the captured call would show up.
    int32_t size = -5;
    EXPECT_EQ(captured([&] { size = c.value.size(); }), c.output);
    EXPECT_EQ(size, c.size);
  }
}

TEST(DynTest, Printing) {
  struct Case {
    const char* name;
    Dyn value;
    const char* full;   // what operator<< writes
    const char* basic;  // what writeBasic writes
    const char* fullReport;
    const char* basicReport;
  };
  // This report has no line end, unlike the one for a kind mismatch.
  const char* mismatch = "Dyn error on operator << type mismatch.";
  // The two writers part ways on objects: operator<< writes "Object", while writeBasic writes
  // nothing and reports. A false element in an array shows no characters, although a false value
  // by itself prints "false".
  const Case cases[] = {
      {"number", Dyn(0.5), "0.5", "0.5", "", ""},
      {"six digits", Dyn(1234567.0), "1.23457e+06", "1.23457e+06", "", ""},
      {"boolean", Dyn(false), "false", "false", "", ""},
      {"text", Dyn("a b"), "a b", "a b", "", ""},
      {"array", Dyn(arrayOf({"a", false})), "(0:a, 1:)", "(0:a, 1:)", "", ""},
      {"object", Dyn::makeObject(nullptr), "Object", "", "", mismatch},
      {"handle", Dyn::makeHandleA(1), "", "", mismatch, mismatch},
      {"none", Dyn(), "", "", mismatch, mismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream full;
    std::ostringstream basic;
    // The value goes to a string stream and the report to the captured output, so the two can be
    // compared separately.
    EXPECT_EQ(captured([&] { full << c.value; }), c.fullReport);
    EXPECT_EQ(captured([&] { writeBasic(basic, c.value); }), c.basicReport);
    EXPECT_EQ(full.str(), c.full);
    EXPECT_EQ(basic.str(), c.basic);
  }
}

TEST(DynTest, ReportTexts) {
  struct Case {
    const char* name;
    std::function<void()> report;
    const char* output;
  };
  // A kind mismatch takes its number from the value it is called on, 16 for a text. The operator
  // report is the only one here without a line end.
  const Case cases[] = {
      {"error", [] { reportError(); }, "Dyn error...\n"},
      {"message", [] { reportMessage("oops"); }, "Dyn error, oops\n"},
      {"kind mismatch", [] { Dyn("t").reportKindMismatch('+'); }, "Dyn error code +, type mismatch, current #16\n"},
      {"operator", [] { reportOperatorMismatch("<<"); }, "Dyn error on operator << type mismatch."},
      {"not implemented", [] { reportNotImplemented(); }, "Dyn error, not yet implemented\n"},
      {"not applicable", [] { reportNotApplicable(); }, "Dyn error, this method can't apply to the data\n"},
      {"bad set type", [] { reportBadSetType(50); }, "Dyn error in set, bad type #50\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(captured(c.report), c.output);
  }
}

TEST(DynTest, ConversionBufferHoldsLongArrayForms) {
  Array a;
  std::string expected = "(";
  // 200 elements of 50 letters each make more than 10,000 characters, so the buffer has to grow
  // well past the short forms used elsewhere.
  for (int i = 0; i < 200; ++i) {
    std::string line(50, static_cast<char>('a' + i % 26));
    a.pushText(line.c_str());
    // The separator goes before every element but the first, which leaves none at the end.
    if (i > 0) expected += ", ";
    expected += std::to_string(i) + ":" + line;
  }
  expected += ")";
  Dyn value(a);
  EXPECT_EQ(std::string(value.toChars()), expected);
  // Each conversion replaces the previous content of the shared buffer.
  const char* number = Dyn(8).toChars();
  EXPECT_STREQ(number, "8");
  EXPECT_EQ(number, conversionBuffer.chars());
}

TEST(DynTest, AsArray) {
  Dyn value(arrayOf({1}));
  EXPECT_EQ(value.asArray(), value.arrayPointer());
  // Ownership depends on the kind: an array value returns the array it holds and goes on owning
  // it, while a number yields a new empty array that the caller has to delete.
  Array* fresh = Dyn(3).asArray();
  // ASSERT ends the test on null, before the next line would use the pointer.
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->size(), 0);
  delete fresh;
}

// The rule depends on the type: for an int, -1 is empty and 0 is not, while for a uint64_t or a
// double 0 is the empty value and -1.0 is not.
TEST(DynTest, EmptinessOfPlainValues) {
  EXPECT_TRUE(isEmpty(false));
  EXPECT_FALSE(isEmpty(true));
  EXPECT_TRUE(isEmpty(-1));
  EXPECT_FALSE(isEmpty(0));
  EXPECT_TRUE(isEmpty(uint64_t{0}));
  EXPECT_TRUE(isEmpty(0.0));
  EXPECT_FALSE(isEmpty(-1.0));
  EXPECT_TRUE(isEmpty(Text()));
  EXPECT_FALSE(isEmpty(Text("x")));
  EXPECT_TRUE(isEmpty(Array()));
  // The cast picks the overload for pointers, for which only null is empty.
  EXPECT_TRUE(isEmpty(static_cast<const void*>(nullptr)));
  EXPECT_FALSE(isEmpty(static_cast<const void*>(&anObject)));
}

// `v["k"] = 5` assigned to a copy and was lost; now it does not compile, and `slot` is the
// assignable form.
template <class Key>
concept AssignableThroughIndex = requires(Dyn v, Key k) {
  v[k] = 5;
};
static_assert(!AssignableThroughIndex<const char*>);
static_assert(!AssignableThroughIndex<int>);
static_assert(!std::is_assignable_v<Dyn&&, int>);
static_assert(std::is_assignable_v<Dyn&, int>);

TEST(DynSlot, AssignsIntoTheArrayAndNowhereElse) {
  Dyn v(Array{});
  v.slot("k") = 5;
  v.slot(2) = "two";
  v.slot(Dyn(2.9)) += 0;  // a number key counts by its truncation: no change to a text
  EXPECT_EQ(v.arrayPointer()->shortText(), Text("(k:5, 2:two)"));

  testing::internal::CaptureStdout();
  Dyn number(3);
  number.slot("k") = 9;  // reported; the scratch value takes the assignment
  Dyn& again = number.slot(0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Dyn error code [, type mismatch, current #2\nDyn error code [, type mismatch, current #2\n");
  EXPECT_EQ(again.kind(), Kind::boolean);
  EXPECT_TRUE(number == 3);
}

TEST(DynFind, FindsWithoutCreatingOrReporting) {
  Dyn v(mgtest::arrayOf({"p", "q"}));
  ASSERT_NE(v.find(1), nullptr);
  EXPECT_TRUE(*v.find(1) == "q");
  EXPECT_EQ(v.find("7"), nullptr);
  EXPECT_EQ(std::as_const(v).find(Text("x")), nullptr);
  EXPECT_EQ(v.size(), 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Dyn("abc").find(0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace mg
