/*
 * Checks the Text operations that build a new value or rewrite one in place, plus conversions to
 * numbers and comparisons against them. Each test walks a table of inputs and expected results,
 * building fresh Text objects for each row so that no row depends on an earlier one. Resulting
 * texts go through expectText, which compares both the characters and the terminator. Several
 * tests end by passing a Text its own characters, because an in-place edit may overwrite or move
 * the very bytes it is reading.
 */
#include "runtime/values/text.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mg {
namespace {

std::string str(const Text& t) { return std::string(t.chars(), static_cast<size_t>(t.length())); }

// The first check reads length() characters and the second looks for the terminator, so a stale
// length, a missing terminator or an embedded NUL fails even when the visible characters look
// right.
void expectText(const Text& t, const std::string& expected) {
  EXPECT_EQ(str(t), expected);
  EXPECT_EQ(std::strlen(t.chars()), static_cast<size_t>(t.length()));
}

TEST(TextOperations, CaseCopies) {
  struct Case {
    const char* s;
    const char* lower;
    const char* upper;
    const char* capitalized;
  };
  // Capitalizing changes the first character only: "aBc-1" becomes "ABc-1", with the inner capital
  // kept.
  const Case cases[] = {
      {"", "", "", ""},
      {"aBc-1", "abc-1", "ABC-1", "ABc-1"},
      {"\xe9t\xe9", "\xe9t\xe9", "\xe9T\xe9", "\xe9t\xe9"},  // high bytes stay as they are
  };
  for (const Case& c : cases) {
    // The trace adds the row's input to a failure message; the line reported inside expectText is
    // the same for every row.
    SCOPED_TRACE(c.s);
    Text source(c.s);
    expectText(Text::lowerCopy(source), c.lower);
    expectText(Text::upperCopy(source), c.upper);
    expectText(Text::capitalizedCopy(source), c.capitalized);
    // Checked last, after all three calls, to show that the copies left their argument unchanged.
    expectText(source, c.s);
  }
}

TEST(TextOperations, Slice) {
  struct Case {
    const char* s;
    int32_t start;
    int32_t end;
    bool inclusive;
    const char* expected;
  };
  // Negative positions count from the end, so on six characters -2 starts at 4 and 5 inclusive
  // gives "ef". Positions still negative after that clamp to 0. An end given as 0 yields nothing
  // even when inclusive, whereas -100 inclusive clamps to 0 and keeps "a". The INT32_MIN row
  // guards the arithmetic on the end position against overflow.
  const Case cases[] = {
      {"abcdef", 1, 3, true, "bcd"},       {"abcdef", 1, 3, false, "bc"},  {"abcdef", 0, -1, false, "abcde"},
      {"abcdef", 0, -1, true, "abcdef"},   {"abcdef", -2, 5, true, "ef"},  {"abcdef", 2, 0, false, ""},
      {"abcdef", 0, 100, false, "abcdef"}, {"abcdef", 0, 0, true, ""},     {"abcdef", 6, 8, true, ""},
      {"abcdef", -100, 1, true, "ab"},     {"abcdef", 0, -100, true, "a"}, {"", 0, 3, true, ""},
      {"abcdef", 1, INT32_MIN, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.start) + ".." + std::to_string(c.end) +
                 (c.inclusive ? " incl" : " excl"));
    expectText(Text::slice(Text(c.s), c.start, c.end, c.inclusive), c.expected);
  }
}

TEST(TextOperations, Trims) {
  struct Case {
    const char* s;
    const char* left;
    const char* right;
    const char* both;
  };
  // trim is not trimLeft followed by trimRight. trimRight also drops a form feed and the byte
  // 0xe9, so "abc\xe9" becomes "abc" there, while trim returns it whole.
  const Case cases[] = {
      {" \t a b \r\n", "a b \r\n", " \t a b", "a b"},
      {"abc\xe9", "abc\xe9", "abc", "abc\xe9"},
      {"\fx\f", "\fx\f", "\fx", "\fx\f"},  // form feed is trimmed only at the right
      {" \v\r\n\t", "", "", ""},
      {"", "", "", ""},
      {"plain", "plain", "plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Text t(c.s);
    expectText(Text::trimLeft(t), c.left);
    expectText(Text::trimRight(t), c.right);
    expectText(Text::trim(t), c.both);
  }
}

TEST(TextOperations, RepeatAndAssignRepeat) {
  struct Case {
    const char* s;
    int32_t count;
    const char* expected;
  };
  // A count of zero or below gives the empty text.
  const Case cases[] = {
      {"ab", 3, "ababab"}, {"ab", 0, ""}, {"ab", -2, ""},
      {"", 5, ""},         {"x", 1, "x"}, {"0123456789", 4, "0123456789012345678901234567890123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " x" + std::to_string(c.count));
    expectText(Text::repeat(Text(c.s), c.count), c.expected);
    // Starting from other contents shows that assignRepeat replaces them, also when the count is 0
    // and nothing is written.
    Text t("old contents");
    t.assignRepeat(c.s, c.count);
    expectText(t, c.expected);
  }
  Text self("ab");
  // The source here is the buffer being rewritten. The two characters must survive until all three
  // copies are made, or the result would not be "ababab".
  self.assignRepeat(self.chars(), 3);
  expectText(self, "ababab");
}

TEST(TextOperations, RangeCharsAndCharsFrom) {
  struct Case {
    const char* s;
    int32_t start;
    int32_t last;
    const char* range;
    const char* from;  // charsFrom(start)
  };
  // The last position is inclusive and is cut to the text's end. Unlike in slice, a negative start
  // does not count from the end: -3 acts as 0, so -3 to 1 gives "ab".
  const Case cases[] = {
      {"abcdef", 1, 3, "bcd", "bcdef"},
      {"abcdef", 2, 100, "cdef", "cdef"},
      {"abcdef", 3, 2, "", "def"},
      {"abcdef", 6, 6, "", ""},
      {"", 0, 0, "", ""},
      {"abcdef", -3, 1, "ab", "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.start));
    Text t(c.s);
    expectText(t.rangeChars(c.start, c.last), c.range);
    expectText(t.charsFrom(c.start), c.from);
  }
}

TEST(TextOperations, InsertAt) {
  struct Case {
    const char* s;
    int32_t position;
    const char* inserted;
    const char* expected;
  };
  // Positions outside the text clamp to its ends: on "abc", -5 inserts at 0 and 9 inserts at 3.
  const Case cases[] = {
      {"abc", 0, "x", "xabc"}, {"abc", 3, "x", "abcx"},
      {"abc", 1, "x", "axbc"}, {"abc", -5, "x", "xabc"},
      {"abc", 9, "x", "abcx"}, {"abc", 1, "", "abc"},
      {"", 0, "x", "x"},       {"a fairly long text", 2, "much longer ", "a much longer fairly long text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " @" + std::to_string(c.position));
    Text t(c.s);
    t.insertAt(c.position, c.inserted);
    expectText(t, c.expected);
  }
  // Inserting the text into itself must use the original three characters: "a", then "abc", then
  // "bc". Reading them after the tail has shifted would give something else.
  Text self("abc");
  self.insertAt(1, self);
  expectText(self, "aabcbc");
}

TEST(TextOperations, FindAndFindNoCase) {
  struct Case {
    const char* s;
    const char* needle;
    int32_t from;
    int32_t exact;
    int32_t noCase;
  };
  // The start may equal the length, where an empty needle still matches: 3 in "abc" gives 3, but 4
  // gives -1. A negative start searches from the beginning.
  const Case cases[] = {
      {"a=b", "=", 0, 1, 1},        {"a=b", "=", 2, -1, -1},     {"abc", "", 3, 3, 3},      {"abc", "", 4, -1, -1},
      {"<head>", "HEAD", 0, -1, 1}, {"<head>", "head", 0, 1, 1}, {"abab", "ab", 1, 2, 2},   {"abc", "abcd", 0, -1, -1},
      {"abc", "c", -4, 2, 2},       {"", "", 0, 0, 0},           {"xAbxab", "ab", 0, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.needle + " from " + std::to_string(c.from));
    Text t(c.s);
    EXPECT_EQ(t.find(c.needle, c.from), c.exact);
    EXPECT_EQ(t.findNoCase(c.needle, c.from), c.noCase);
  }
  EXPECT_TRUE(Text("a=b").contains("="));
  EXPECT_FALSE(Text("a=b").contains(Text("==")));
}

TEST(TextOperations, ReplaceAll) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* expected;
  };
  // Matches are taken from left to right without overlap, so "aaa" with "aa" replaced by "b"
  // leaves "ba". An empty search string changes nothing.
  const Case cases[] = {
      {"aXa", "a", "bb", "bbXbb"},
      {"abab", "ab", "", ""},  // everything replaced by nothing: the empty text
      {"aaa", "aa", "b", "ba"},
      {"abcabc", "bc", "", "aa"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},
      {"path/to/file", "/", "\\\\", "path\\\\to\\\\file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + c.from + "->" + c.to);
    Text t(c.s);
    t.replaceAll(c.from, c.to);
    expectText(t, c.expected);
  }
  // Both matches become the whole original "ab-ab", giving 5 + 1 + 5 characters. The replacement
  // must keep its original value throughout, and inserted text must not be searched again, since
  // it contains the search string.
  Text self("ab-ab");
  self.replaceAll(Text("ab"), self);
  expectText(self, "ab-ab-ab-ab");
}

TEST(TextOperations, ReplaceSpan) {
  struct Case {
    const char* s;
    int32_t start;
    int32_t end;
    const char* with;
    int32_t inclusive;
    const char* expected;
  };
  // With inclusive set, the span stops after end. From 2 to 1 it is therefore empty and "X" is
  // inserted at 2, while from 3 to 1 it is reversed and the text stays unchanged. A start of -9
  // clamps to 0, but an end of -9 does not: it lies before the start, so nothing is replaced.
  const Case cases[] = {
      {"abcd", 1, 2, "X", 1, "aXd"},   {"abcd", 1, 2, "X", 0, "aXcd"},  {"abcd", 2, 1, "X", 1, "abXcd"},
      {"abcd", 3, 1, "X", 1, "abcd"},  {"", 5, 9, "X", 1, "X"},         {"abcd", -2, -1, "X", 1, "abX"},
      {"abcd", 0, -9, "X", 1, "abcd"}, {"abcd", 4, 9, "X", 1, "abcdX"}, {"abcd", 0, 3, "", 1, ""},
      {"abcd", -9, 0, "X", 1, "Xbcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.start) + ".." + std::to_string(c.end) + " incl " +
                 std::to_string(c.inclusive));
    Text t(c.s);
    t.replaceSpan(c.start, c.end, c.with, c.inclusive);
    expectText(t, c.expected);
    // A second fresh Text runs the overload that takes a Text, since the first call has already
    // changed t.
    Text u(c.s);
    u.replaceSpan(c.start, c.end, Text(c.with), c.inclusive);
    expectText(u, c.expected);
  }
}

TEST(TextOperations, IntegerConversions) {
  struct Case {
    const char* s;
    int32_t viaAtoi;
    int32_t viaReal;
  };
  // toInt stops at the first character that cannot belong to an integer and clamps to the int32_t
  // range. toIntViaReal parses a real first, so "1e3" gives 1000 instead of 1, and it keeps the
  // low 32 bits: 4294967297 is 2^32 + 1 and gives 1.
  const Case cases[] = {
      {"", 0, 0},
      {"12abc", 12, 12},
      {"1e3", 1, 1000},
      {"-7.9", -7, -7},
      {"  42", 42, 42},
      {"abc", 0, 0},
      {"4294967297", INT32_MAX, 1},  // low 32 bits of the real's integer part
      {"-4294967297", INT32_MIN, -1},
      {"1e300", 1, 0},  // beyond 64 bits: still defined
      {"1e999", 1, 0},  // infinity
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Text t(c.s);
    EXPECT_EQ(t.toInt(), c.viaAtoi);
    EXPECT_EQ(t.toIntViaReal(), c.viaReal);
  }
}

TEST(TextOperations, EqualityWithBoolAndNumbers) {
  struct Case {
    const char* s;
    bool truth;
    double number;     // compared with ==(double)
    bool equalNumber;  // expected result of == number
  };
  // Any spelling of zero made of digits and an exponent is false, as is the empty text. Equality
  // with a number holds only for texts in that same form: "1e2" equals 100.0, but "1.5" and "-1"
  // do not equal their own values.
  const Case cases[] = {
      {"0", false, 0.0, true},   {"00", false, 0.0, true},  {"0e5", false, 0.0, true},
      {"", false, 0.0, true},    {"1", true, 1.0, true},    {"abc", true, 0.0, false},
      {"1.5", true, 1.5, false}, {"-1", true, -1.0, false}, {"1e2", true, 100.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Text t(c.s);
    EXPECT_EQ(t == true, c.truth);
    EXPECT_EQ(t != false, c.truth);
    EXPECT_EQ(t == c.number, c.equalNumber);
    EXPECT_EQ(t != c.number, !c.equalNumber);
    // The cast drops a fraction, so equality with the int is expected only where the number is
    // whole.
    EXPECT_EQ(t == static_cast<int>(c.number), c.equalNumber && c.number == static_cast<int>(c.number));
  }
}

TEST(TextOperations, CompareNoCaseN) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    int expected;
  };
  // Letters are matched without case, but a mismatch returns the difference of the bytes as
  // written: 'c' minus 'D' is 31, although c comes before d. Bytes count as signed, so 0xe9 is -23
  // and the last mismatch gives -23 - 65 = -88.
  const Case cases[] = {
      {"abc", "ABD", 3, 0x63 - 0x44},
      {"abc", "ABD", 2, 0},
      {"ab", "abc", 3, -1},  // a shorter than n
      {"abc", "ab", 3, 1},   // b shorter than n
      {"HEAD>", "head", 4, 0},
      {"a\xe9", "a\x41", 2, static_cast<signed char>('\xe9') - 0x41},
      {"", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " n=" + std::to_string(c.n));
    EXPECT_EQ(compareNoCaseN(c.a, c.b, c.n), c.expected);
  }
}

TEST(TextOperations, RealOf) {
  struct Case {
    const char* s;
    double expected;
  };
  const Case cases[] = {{"", 0.0}, {nullptr, 0.0}, {"2.5x", 2.5}, {"abc", 0.0}, {"-1e2", -100.0}};
  for (const Case& c : cases) {
    // One row passes a null pointer, which needs a printable label in the trace.
    SCOPED_TRACE(c.s == nullptr ? "null" : c.s);
    EXPECT_DOUBLE_EQ(realOf(c.s), c.expected);
  }
}

}  // namespace
}  // namespace mg
