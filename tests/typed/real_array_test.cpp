/*
 * Checks the array of doubles: construction, comparison, aggregates, text forms, files and the
 * standard-style interface. As with the integer array, the tests walk tables of cases, but here
 * the kind mainly decides whether elements have an order and how the long form prints them. NaN
 * gets special attention, because it compares equal to everything here while the language holds it
 * unequal even to itself.
 */
#include "runtime/typed/real_array.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "typed/typed_support.hpp"

namespace mg {
namespace {

using namespace typedtest;
using Reals = std::vector<double>;

// EXPECT_EQ can't be used on this value, since NaN is not equal to itself; results that may be NaN
// go through std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string printed(const RealArray& a, int32_t level) {
  testing::internal::CaptureStdout();
  a.print(level);
  return testing::internal::GetCapturedStdout();
}

TEST(RealArray, Constructors) {
  struct Case {
    const char* name;
    RealArray array;
    int32_t kind;
    int32_t capacity;
    Reals elements;
  };
  // UINT64_MAX is 2^64 - 1, which a double cannot hold; it rounds up to 2^64, the
  // 18446744073709551616 expected here.
  const Case cases[] = {
      {"default", RealArray(), kNone, 16, {}},
      {"from a real", RealArray(1.5), kNone, 16, {1.5}},
      {"from a natural", RealArray(uint64_t{7}), kNone, 16, {7.0}},
      {"from the largest natural", RealArray(UINT64_MAX), kNone, 16, {18446744073709551616.0}},
      {"with kind, capacity and a fraction", RealArray::withKindAndElement(kNumber, 3, -2.5), kNumber, 3, {-2.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.array.kind(), c.kind);
    EXPECT_EQ(c.array.capacity(), c.capacity);
    EXPECT_EQ(realsOf(c.array), c.elements);
  }
  // The top bit of a natural survives the conversion.
  EXPECT_GE(RealArray((uint64_t{1} << 63) | 1).at(0), 9223372036854775808.0);
}

// Outside number and natural every two elements compare equal. A search then stops at index 0,
// unique shrinks 3, 1, 2 to its first element, and sort may move elements although none is
// smaller: it is expected to leave 2, 1, 3.
TEST(RealArray, OnlyNumberAndNaturalOrderTheirElements) {
  struct Case {
    const char* name;
    int32_t kind;
    Reals sorted;
    int32_t indexOfTwo;
    Reals unique;
  };
  const Case cases[] = {
      {"real", kReal, {2, 1, 3}, 0, {3}},
      {"number", kNumber, {1, 2, 3}, 1, {3, 1, 2}},
      {"natural", kNatural, {1, 2, 3}, 1, {3, 1, 2}},
      {"kind 0", kNone, {2, 1, 3}, 0, {3}},
      {"int", kInt, {2, 1, 3}, 0, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealArray a = reals({3, 1, 2}, c.kind);
    // In the ordered kinds 2.0 is found at index 2 of 3, 1, 2, and after the sort at index 1.
    EXPECT_EQ(a.indexOfValue(2.0), c.kind == kNumber || c.kind == kNatural ? 2 : 0);
    RealArray u = a;
    u.unique();
    EXPECT_EQ(realsOf(u), c.unique);
    a.sort();
    EXPECT_EQ(realsOf(a), c.sorted);
    EXPECT_EQ(a.indexOfValue(2.0), c.indexOfTwo);
    // 99.0 was not put in, yet contains finds it in the unordered kinds because the first element
    // already counts as equal.
    EXPECT_TRUE(a.contains(c.kind == kNumber || c.kind == kNatural ? 3.0 : 99.0));
  }
}

TEST(RealArray, NaNComparesEqualAndSortStaysInside) {
  RealArray a = reals({});
  EXPECT_EQ(a.compareElements(kNaN, 1.0), 0);
  EXPECT_EQ(a.compareElements(1.0, kNaN), 0);
  EXPECT_EQ(a.compareElements(1.0, 2.0), -1);
  RealArray mixed = reals({});
  // Every fifth element is NaN, 60 of 300, and the others run from 0 to 10. NaN equals both 1 and
  // 2 while 1 is below 2, so the comparison is no consistent order and sort must keep inside its
  // bounds without relying on one.
  for (int i = 0; i < 300; ++i) mixed.push(i % 5 == 0 ? kNaN : static_cast<double>((i * 37) % 11));
  mixed.sort();
  int nans = 0;
  double total = 0;
  for (double x : realsOf(mixed)) {
    if (std::isnan(x)) ++nans;
    else total += x;
  }
  // No particular order can be expected, so the count of NaNs and the total of the rest show that
  // no element was lost or doubled. Small whole numbers add up exactly in a double.
  EXPECT_EQ(nans, 60);
  double expected = 0;
  for (int i = 0; i < 300; ++i) {
    if (i % 5 != 0) expected += static_cast<double>((i * 37) % 11);
  }
  EXPECT_EQ(total, expected);
}

TEST(RealArray, Aggregates) {
  struct Case {
    const char* name;
    RealArray array;
    double min, max, sum;
  };
  // The limits for an empty array are those of a 32-bit int, but they must not clip real elements:
  // the minimum of 5e9 and 7e9 is 5e9, above 2147483647. NaN is passed over by min and max but
  // carries into the sum, so an array of NaN alone keeps the empty limits.
  const Case cases[] = {
      {"empty", RealArray(), 2147483647.0, -2147483648.0, 0.0},
      {"beyond the int range", reals({5e9, 7e9}), 5e9, 7e9, 1.2e10},
      {"one negative beyond the int range", reals({-5e9}), -5e9, -5e9, -5e9},
      {"NaN only", reals({kNaN}, kReal), 2147483647.0, -2147483648.0, kNaN},
      {"NaN skipped", reals({kNaN, 2, 1}), 1, 2, kNaN},
      {"every kind counts", reals({4, 2}, kReal), 2, 4, 6},
      // In doubles 1e16 + 1 + 1 stays 1e16; in extended precision the two ones survive.
      {"extended precision", reals({1e16, 1, 1}), 1, 1e16, 1e16 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.array.min(), c.min);
    EXPECT_EQ(c.array.max(), c.max);
    if (std::isnan(c.sum)) EXPECT_TRUE(std::isnan(c.array.sum()));
    else EXPECT_EQ(c.array.sum(), c.sum);
  }
}

TEST(RealArray, TextForms) {
  struct Case {
    const char* name;
    RealArray array;
    const char* joined;  // with ";"
    const char* shortForm;
  };
  const Case cases[] = {
      {"three", reals({1.5, 2, 0.25}, kNone), "1.5;2;0.25", "(0:1.5, 1:2, 2:0.25)"},
      {"six significant digits", reals({1234567, -0.5}), "1.23457e+06;-0.5", "(0:1.23457e+06, 1:-0.5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.array.join(";").chars(), c.joined);
    EXPECT_STREQ(c.array.shortText().chars(), c.shortForm);
    EXPECT_EQ(takeChars(c.array.shortChars()), c.shortForm);
    std::ostringstream out;
    out << c.array;
    EXPECT_EQ(out.str(), c.shortForm);
  }
}

TEST(RealArray, LongForm) {
  struct Case {
    const char* name;
    RealArray array;
    int32_t level;
    const char* expected;
  };
  // 1e19 is beyond the signed 64-bit range but within the unsigned one, so a natural has to be
  // converted as unsigned. Its fraction is cut, not rounded: 2.75 prints as 2.
  const Case cases[] = {
      {"real", reals({1.5, 2}, kReal), 0, "Array of real(\n   0 : 1.5\n   1 : 2\n)\n"},
      {"natural in full", reals({1e19}, kNatural), 0, "Array of natural(\n   0 : 10000000000000000000\n)\n"},
      {"natural truncated", reals({2.75}, kNatural), 1, "Array of natural(\n        0 : 2\n     )\n"},
      {"number", reals({0.5}, kNumber), 0, "Array of number(\n   0 : 0.5\n)\n"},
      {"kind 0", reals({1234567}, kNone), 0, "Array of object(\n   0 : 1.23457e+06\n)\n"},
      {"int kind is an object", reals({}, kInt), 0, "Array of object(\n)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printed(c.array, c.level), c.expected);
  }
}

TEST(RealArray, ReadAndWriteFiles) {
  ScratchFile file;
  RealArray a = reals({1.5, 2, 1234567});
  EXPECT_TRUE(a.writeFile(file.path()));
  EXPECT_EQ(file.read(), "1.5\n2\n1.23457e+06\n");

  // Starts with another element and kind, to show that reading replaces both.
  RealArray back = reals({9}, kReal);
  back.readFile(Text(file.path()));
  EXPECT_EQ(back.kind(), kNone);
  EXPECT_EQ(realsOf(back), (Reals{1.5, 2.0, 1234570.0}));  // six significant digits

  // A line that is no number and an empty line each still give an element, 0. The last line counts
  // without a line feed, so there are four elements.
  file.write("x\n\n-3e2\n4");
  back.readFile(file.path());
  EXPECT_EQ(realsOf(back), (Reals{0.0, 0.0, -300.0, 4.0}));
}

TEST(RealArray, PackKeepsNaN) {
  // pack drops elements equal to zero, and -0.0 equals 0.0. NaN equals nothing, so it stays and
  // moves to index 0.
  RealArray a = reals({0.0, kNaN, -0.0, 7.5});
  a.pack();
  // Stops the test here if the size is wrong, before index 1 is read.
  ASSERT_EQ(a.size(), 2);
  EXPECT_TRUE(std::isnan(a.at(0)));
  EXPECT_EQ(a.at(1), 7.5);
}

TEST(RealArrayStandard, ListsRangeForAndSortWithAComparator) {
  RealArray reals{2.5, -1.0, 4.0};
  EXPECT_EQ(reals.kind(), static_cast<int32_t>(Kind::number));
  double total = 0;
  for (double x : reals) total += x;
  EXPECT_EQ(total, 5.5);
  reals.sort([](double a, double b) { return a > b; });
  EXPECT_EQ(reals.shortText(), Text("(0:4, 1:2.5, 2:-1)"));
  EXPECT_EQ(RealArray(1.5).kind(), 0);  // the one-element constructor keeps kind 0
  EXPECT_EQ(RealArray::withKind(Kind::real, 4).capacity(), 4);
}

}  // namespace
}  // namespace mg
