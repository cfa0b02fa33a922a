/*
 * Fixes the edge behaviour of the small numeric helpers: which argument minOf and maxOf return on
 * ties and NaN, which way halves round, and which values count as arrays. The order of arguments
 * matters to minOf and maxOf, because values that compare equal can still differ in sign, spelling
 * or kind; the tests use such pairs to see which one came back.
 */
#include "runtime/util/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "runtime/arrays/array.hpp"
#include "runtime/values/dyn.hpp"

namespace mg {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(NumericTest, IntAndNaturalMinMax) {
  EXPECT_EQ(minOf(int32_t{3}, int32_t{-4}), -4);
  EXPECT_EQ(maxOf(int32_t{3}, int32_t{-4}), 3);
  // Naturals compare as unsigned over all 64 bits.
  EXPECT_EQ(minOf(uint64_t{1} << 63, uint64_t{1}), uint64_t{1});
  EXPECT_EQ(maxOf(uint64_t{1} << 63, uint64_t{1}), uint64_t{1} << 63);
}

TEST(NumericTest, RealMinMaxWithNaN) {
  struct Case {
    const char* name;
    double a;
    double b;
    double min;  // NaN stands for "NaN expected"
    double max;
  };
  // With a NaN on either side the second argument is returned, as after a comparison that is
  // false: (1.0, NaN) gives NaN, and (NaN, 1.0) gives 1.0, for both functions.
  const Case cases[] = {
      {"ordered", 1.0, 2.0, 1.0, 2.0},
      {"reversed", 2.0, 1.0, 1.0, 2.0},
      {"NaN second", 1.0, nan, nan, nan},
      {"NaN first", nan, 1.0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double gotMin = minOf(c.a, c.b);
    double gotMax = maxOf(c.a, c.b);
    // NaN is not equal to itself, so it is tested by isnan, and the values are compared only when
    // a number is expected.
    EXPECT_EQ(std::isnan(gotMin), std::isnan(c.min));
    EXPECT_EQ(std::isnan(gotMax), std::isnan(c.max));
    if (!std::isnan(c.min)) {
      EXPECT_EQ(gotMin, c.min);
    }
    if (!std::isnan(c.max)) {
      EXPECT_EQ(gotMax, c.max);
    }
  }
  // On a tie maxOf gives the second real: -0.0 and 0.0 tell them apart.
  EXPECT_TRUE(std::signbit(maxOf(0.0, -0.0)));
  // minOf keeps the first on a tie, here 0.0, whose sign bit is clear.
  EXPECT_FALSE(std::signbit(minOf(0.0, -0.0)));
}

TEST(NumericTest, TextMinMaxTiesAndOrder) {
  // "100" and "1e2" are equal: same length, both numeric.
  EXPECT_STREQ(minOf(Text("100"), Text("1e2")).chars(), "100");
  EXPECT_STREQ(maxOf(Text("100"), Text("1e2")).chars(), "1e2");
  // Different lengths compare as bytes: "9" is greater than "10".
  EXPECT_STREQ(maxOf(Text("9"), Text("10")).chars(), "9");
  // '1' comes before '9' as a byte, so "10" is the smaller although 10 is the greater number.
  EXPECT_STREQ(minOf(Text("9"), Text("10")).chars(), "10");
  EXPECT_STREQ(minOf(Text("b"), Text("a")).chars(), "a");
}

TEST(NumericTest, DynMinMaxTiesAndOrder) {
  // The number 5 and the text "5" compare equal: minOf keeps the first, maxOf the second.
  Dyn number(5);
  Dyn text("5");
  EXPECT_EQ(minOf(number, text).kind(), Kind::number);
  EXPECT_EQ(maxOf(number, text).kind(), Kind::text);
  EXPECT_EQ(minOf(text, number).kind(), Kind::text);
  EXPECT_EQ(maxOf(text, number).kind(), Kind::number);

  EXPECT_EQ(minOf(Dyn(7), Dyn(3)).toInt(), 3);
  EXPECT_EQ(maxOf(Dyn(7), Dyn(3)).toInt(), 7);
  EXPECT_EQ(maxOf(Dyn(3), Dyn(7)).toInt(), 7);
}

TEST(NumericTest, SmallFunctions) {
  struct PluralCase {
    int32_t count;
    const char* want;
  };
  const PluralCase plurals[] = {{-3, ""}, {0, ""}, {1, ""}, {2, "s"}, {100, "s"}};
  for (const PluralCase& c : plurals) {
    SCOPED_TRACE(c.count);
    EXPECT_STREQ(plural(c.count), c.want);
  }

  EXPECT_TRUE(toBool(-1));
  EXPECT_TRUE(toBool(2));
  EXPECT_FALSE(toBool(0));

  EXPECT_TRUE(isArray(Dyn(Array())));
  EXPECT_FALSE(isArray(Dyn("(0:a)")));
  EXPECT_FALSE(isIntArray(Dyn(Array())));
  EXPECT_FALSE(isIntArray(Dyn(60)));
}

TEST(NumericTest, RoundHalfUp) {
  struct Case {
    double x;
    double want;
  };
  // Halves go toward positive infinity, as with floor(x + 0.5): 2.5 gives floor(3.0) = 3, -2.5
  // gives floor(-2.0) = -2, and -0.51 gives floor(-0.01) = -1.
  const Case cases[] = {
      {0.5, 1.0}, {-0.5, 0.0}, {-1.5, -1.0}, {2.5, 3.0}, {-2.5, -2.0}, {1.49, 1.0}, {-0.51, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(roundHalfUp(c.x), c.want);
  }
}

TEST(NumericTest, NowIsTheCalendarTime) {
  // The clock is read on both sides of the call, so the test holds even when a second passes in
  // between.
  int64_t before = static_cast<int64_t>(std::time(nullptr));
  int64_t got = now();
  int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_LE(before, got);
  EXPECT_LE(got, after);
}

}  // namespace
}  // namespace mg
