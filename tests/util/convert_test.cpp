/*
 * Pins down the conversions between the runtime's value types. Overloads are chosen by argument
 * type, so the same content can convert differently as a Text, a C string or a Dyn, and the tables
 * put such pairs side by side. Results are computed while a table is built, and the loop below it
 * only compares them. Character results differ in ownership: some are new buffers for the caller
 * to free, some belong to the argument, and toHex reuses one buffer.
 */
#include "runtime/util/convert.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/values/dyn.hpp"

namespace mg {
namespace {

// Frees the buffer with delete[] after copying it, so it fits only the toChars forms that
// allocate; a pass-through result belongs to its argument and must not come here.
std::string take(char* s) {
  std::unique_ptr<char[]> owner(s);
  return std::string(s);
}

TEST(ConvertTest, ToNatural) {
  struct Case {
    const char* name;
    uint64_t got;
    uint64_t want;
  };
  // A Text passes through 32 bits and a C string does not: "-1" gives 2^32 - 1 from the first and
  // 2^64 - 1 from the second. A negative real is first cut toward zero: -3.7 becomes -3, which as
  // an unsigned 64-bit value is 2^64 - 3, written UINT64_MAX - 2.
  const Case cases[] = {
      {"text -1 keeps the low 32 bits", toNatural(Text("-1")), 4294967295u},
      {"text 2^32 + 1 wraps to 1", toNatural(Text("4294967297")), 1},
      {"text with trailing letters", toNatural(Text("12.9abc")), 12},
      {"empty text", toNatural(Text("")), 0},
      {"string -1 keeps 64 bits", toNatural("-1"), UINT64_MAX},
      {"string not a number", toNatural("abc"), 0},
      {"int -1 sign-extends", toNatural(int32_t{-1}), UINT64_MAX},
      {"int", toNatural(int32_t{42}), 42},
      {"natural unchanged", toNatural(uint64_t{UINT64_MAX - 1}), UINT64_MAX - 1},
      {"real 1e19 above the signed range", toNatural(1e19), 10000000000000000000u},
      {"real 2^63", toNatural(9223372036854775808.0), uint64_t{1} << 63},
      {"real truncates", toNatural(7.99), 7},
      {"negative real is two's complement", toNatural(-3.7), UINT64_MAX - 2},
      {"bool true", toNatural(true), 1},
      {"byte zero-extends", toNatural(static_cast<unsigned char>(0xC8)), 200},
      {"dyn number", toNatural(Dyn(5.5)), 5},
      {"dyn text", toNatural(Dyn("17")), 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(ConvertTest, ToRealAndToInt) {
  struct RealCase {
    const char* name;
    double got;
    double want;
  };
  // UINT64_MAX has no exact double and rounds up to 2^64, the expected 18446744073709551616.0. A
  // Dyn holding true gives 0.0 here, though toInt below gives 1 for it.
  const RealCase reals[] = {
      {"string prefix", toReal("2.5x"), 2.5},
      {"string not a number", toReal("abc"), 0.0},
      {"string exponent", toReal("-1e3"), -1000.0},
      {"text", toReal(Text("0.25")), 0.25},
      {"int", toReal(int32_t{-7}), -7.0},
      {"natural with the top bit", toReal(uint64_t{UINT64_MAX}), 18446744073709551616.0},
      {"natural", toReal(uint64_t{1} << 63), 9223372036854775808.0},
      {"real", toReal(1.5), 1.5},
      {"dyn boolean true is 0.0", toReal(Dyn(true)), 0.0},
      {"dyn text", toReal(Dyn("3.5")), 3.5},
  };
  for (const RealCase& c : reals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }

  struct IntCase {
    const char* name;
    int32_t got;
    int32_t want;
  };
  const IntCase ints[] = {
      {"text prefix", toInt(Text("12abc")), 12},
      {"string sign and blanks", toInt("  -45x"), -45},
      {"string not a number", toInt("x1"), 0},
      {"string stops at the point", toInt("3.9"), 3},
      {"real toward zero", toInt(-2.9), -2},
      {"real positive", toInt(2.9), 2},
      {"int", toInt(int32_t{-8}), -8},
      {"dyn boolean true is 1", toInt(Dyn(true)), 1},
      {"dyn text through its real", toInt(Dyn("1e3")), 1000},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(ConvertTest, ToText) {
  struct Case {
    const char* name;
    Text got;
    const char* want;
  };
  // A natural is written like a real, with six significant digits: 999999 still fits, and 1000000
  // becomes "1e+06", while an int keeps its digits. A plain false gives "false", but a Dyn holding
  // false gives the empty text.
  const Case cases[] = {
      {"int million keeps its digits", toText(int32_t{1000000}), "1000000"},
      {"natural million takes an exponent", toText(uint64_t{1000000}), "1e+06"},
      {"natural below a million", toText(uint64_t{999999}), "999999"},
      {"natural with the top bit", toText(uint64_t{UINT64_MAX}), "1.84467e+19"},
      {"int negative", toText(int32_t{-5}), "-5"},
      {"real", toText(0.1), "0.1"},
      {"real six significant digits", toText(3.14159265), "3.14159"},
      {"string copy", toText("abc"), "abc"},
      {"bool true", toText(true), "true"},
      {"bool false", toText(false), "false"},
      {"character", toText('x'), "x"},
      {"character 0 is empty", toText('\0'), ""},
      {"dyn number", toText(Dyn(3.0)), "3"},
      {"dyn false is empty", toText(Dyn(false)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.got.chars(), c.want);
  }
}

TEST(ConvertTest, CharCodeIsSigned) {
  struct Case {
    const char* name;
    int32_t got;
    int32_t want;
  };
  // Only the first byte counts, read as a signed character: 0xe9 is 233, and 233 - 256 gives -23.
  const Case cases[] = {
      {"empty string", charCode(""), 0},   {"high byte", charCode("\xe9t\xe9"), -23},
      {"plain", charCode("Abc"), 65},      {"text", charCode(Text("\xff")), -1},
      {"empty text", charCode(Text()), 0}, {"character", charCode('\xe9'), -23},
      {"character a", charCode('a'), 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(ConvertTest, ToChars) {
  struct Case {
    const char* name;
    std::string got;
    const char* want;
  };
  // Booleans come out as digits here, unlike the words toText gives. The lowest int is written as
  // -2147483647 - 1 because 2147483648 does not fit in an int.
  const Case cases[] = {
      {"true", take(toChars(true)), "1"},
      {"false", take(toChars(false)), "0"},
      {"byte is unsigned", take(toChars(static_cast<unsigned char>(0xFF))), "255"},
      {"int", take(toChars(int32_t{-2147483647 - 1})), "-2147483648"},
      {"real", take(toChars(0.5)), "0.5"},
      {"real with exponent", take(toChars(1234567.0)), "1.23457e+06"},
      {"real at the widest", take(toChars(-1.7976931348623157e308)), "-1.79769e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }

  // The pass-through forms give storage that belongs to their argument.
  const char* s = "abc";
  // Compares the pointers, not the characters: the argument itself comes back, so the result must
  // not be freed.
  EXPECT_EQ(toChars(s), s);
  Text t("line\n");
  EXPECT_EQ(toChars(t), t.chars());
  Dyn d("dyn");
  EXPECT_STREQ(toChars(d), "dyn");
  EXPECT_STREQ(toChars(Dyn(2.5)), "2.5");
}

TEST(ConvertTest, ToHexSharesOneBuffer) {
  struct Case {
    int32_t value;
    const char* want;
  };
  const Case cases[] = {{-1, "ffffffff"}, {255, "ff"}, {0, "0"}, {-2147483647 - 1, "80000000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_STREQ(toHex(c.value), c.want);
  }
  const char* first = toHex(10);
  EXPECT_STREQ(first, "a");
  const char* second = toHex(4096);
  // Both calls return the same address, so the second result replaces the first: "a" turns into
  // "1000", the hex form of 4096. A result must be copied if it is to outlast the next call.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "1000");
}

}  // namespace
}  // namespace mg
