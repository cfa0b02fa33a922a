/*
 * Checks the C string helpers through tables of inputs and expected results. Helpers that return
 * char* hand over a buffer, which take copies and frees; pad gives a Text instead, and findFrom
 * and countOccurrences give plain numbers. The cases dwell on empty strings, ranges at the end of
 * the text, overlapping matches and bytes above 0x7F, where similar helpers behave differently.
 */
#include "runtime/util/strings.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mg {
namespace {

// Takes ownership of a returned buffer and gives its characters; a null pointer reads as
// "<null>" so a test can tell it from the empty string.
std::string take(char* s) {
  std::unique_ptr<char[]> owner(s);
  return s == nullptr ? std::string("<null>") : std::string(s);
}

using Unary = char* (*)(const char*);

TEST(StringsTest, CopiesThatChangeCharacters) {
  struct Case {
    const char* name;
    Unary fn;
    const char* in;
    const char* want;
  };
  // The helpers differ on unusual bytes: trimRight removes a high byte and a form feed, while trim
  // keeps both. For capitalizeWords a high byte ends a word, so the y after \xe9 becomes Y. The
  // last input is split into two literals because \xe9ab would be read as one hex escape.
  const Case cases[] = {
      {"lower", lower, "MiXeD 1!", "mixed 1!"},
      {"lower empty", lower, "", ""},
      {"upper", upper, "MiXeD 1!", "MIXED 1!"},
      {"upper empty", upper, "", ""},
      {"upper leaves high bytes", upper, "a\xe9", "A\xe9"},
      {"capitalize", capitalize, "hello world", "Hello world"},
      {"capitalize empty", capitalize, "", ""},
      {"capitalizeWords", capitalizeWords, "hello  big world", "Hello  Big World"},
      {"capitalizeWords after tab and line feed", capitalizeWords, "a\tb\nc", "A\tB\nC"},
      {"capitalizeWords after high byte", capitalizeWords, "x\xe9yz", "X\xe9Yz"},
      {"capitalizeWords leading blank", capitalizeWords, " ab", " Ab"},
      {"trimRight", trimRight, "  abc \t\r\n", "  abc"},
      {"trimRight high byte", trimRight, "abc\xe9", "abc"},
      {"trimRight form feed", trimRight, "abc\f", "abc"},
      {"trimEnd", trimEnd, "abc\x01 ", "abc"},
      {"trimLeft blanks only", trimLeft, " \t\n\v\r ", ""},
      {"trimLeft keeps trailing", trimLeft, " \tab ", "ab "},
      {"trimLeft keeps form feed", trimLeft, "\fab", "\fab"},
      {"trim", trim, " \t a b \r\n", "a b"},
      {"trim form feed both ends", trim, "\fab\f", "\fab\f"},
      {"trim keeps high bytes", trim,
       "\xe9"
       "ab\xe9",
       "\xe9"
       "ab\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(take(c.fn(c.in)), c.want);
  }
}

TEST(StringsTest, SubstringAndTail) {
  struct Case {
    const char* s;
    int32_t start;
    int32_t count;
    const char* want;
  };
  // The count is cut to what is left: "abc" from 1 has two characters, so a count of 10 gives
  // "bc". A start equal to the length gives the empty string.
  const Case cases[] = {
      {"abc", 1, 10, "bc"}, {"abcdef", 2, 3, "cde"}, {"abc", 0, 0, ""}, {"abc", 3, 2, ""}, {"", 0, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " from " + std::to_string(c.start));
    EXPECT_EQ(take(substring(c.s, c.start, c.count)), c.want);
  }
  EXPECT_EQ(take(tailFrom("abcdef", 2)), "cdef");
  EXPECT_EQ(take(tailFrom("abc", 3)), "");
  EXPECT_EQ(take(tailFrom("abc", 0)), "abc");
}

TEST(StringsTest, SubstringBufferIsZeroPastTheCopy) {
  // The buffer is sized by the count asked for, not by the characters found: 6 plus the
  // terminator, with "bc" in 0 and 1 and zeros in 2 to 6.
  std::unique_ptr<char[]> out(substring("abc", 1, 6));
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(out[i], '\0') << i;
}

TEST(StringsTest, Searches) {
  struct Case {
    const char* s;
    const char* sub;
    int32_t start;
    int32_t want;
  };
  // Positions count from the beginning of s, not from start: "bc" sought from 2 is found at 4. An
  // empty sub is found at start itself unless start is past the length, so in "abc" 3 gives 3 and
  // 4 gives -1.
  const Case cases[] = {
      {"abcabc", "bc", 0, 1},  {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 5, -1},
      {"abcabc", "BC", 0, -1}, {"abc", "", 2, 2},      {"abc", "", 3, 3},
      {"abc", "", 4, -1},      {"ab", "abc", 0, -1},   {"aaa", "aa", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.sub + " @" + std::to_string(c.start));
    EXPECT_EQ(findFrom(c.s, c.sub, c.start), c.want);
  }
}

TEST(StringsTest, FromMatchIgnoresCase) {
  struct Case {
    const char* s;
    const char* sub;
    const char* want;
  };
  // The result runs from the match to the end of s and keeps the letter case of s. In "aaab" the
  // try at 0 fails on the third letter, and the one at 1 gives "aab".
  const Case cases[] = {
      {"Hello World", "WORLD", "World"},
      {"Hello World", "xyz", "<null>"},
      {"Hello World", "", "Hello World"},
      {"ab", "abc", "<null>"},
      {"xHEADy", "head", "HEADy"},
      {"aaab", "AAB", "aab"},  // the search goes on right after a partial match
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.sub);
    EXPECT_EQ(take(fromMatch(c.s, c.sub)), c.want);
  }
}

TEST(StringsTest, ReplacementsAndCounts) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* want;
    int32_t count;  // countOccurrences(s, from)
  };
  // Matches are taken from the left, so "aaa" has one "aa" and its last a stays: "ba". An empty
  // search string matches nothing and gives an unchanged copy and a count of 0.
  const Case cases[] = {
      {"aXa", "a", "bb", "bbXbb", 2},     {"abab", "ab", "", "", 2},  // everything replaced by nothing: empty
      {"aaa", "aa", "b", "ba", 1},                                    // no overlap
      {"aaaa", "aa", "b", "bb", 2},       {"abc", "x", "y", "abc", 0},   {"abc", "", "y", "abc", 0},
      {"a.b.c", ".", "::", "a::b::c", 2}, {"xabcx", "abc", "", "xx", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.from + " -> " + c.to);
    EXPECT_EQ(take(replaceAll(c.s, c.from, c.to)), c.want);
    EXPECT_EQ(countOccurrences(c.s, c.from), c.count);
  }
}

TEST(StringsTest, Translate) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* want;
  };
  const Case cases[] = {
      {"hello", "lo", "01", "he001"}, {"hello", "lo", "0", "he00o"},  // 'o' has no partner in `to`
      {"abc", "aa", "xy", "xbc"},                                     // the first position wins
      {"abc", "", "xyz", "abc"},      {"", "a", "b", ""},
      {"a\xe9", "\xe9", "e", "ae"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.from + " -> " + c.to);
    EXPECT_EQ(take(translate(c.s, c.from, c.to)), c.want);
  }
}

TEST(StringsTest, ReplaceRange) {
  struct Case {
    const char* s;
    const char* insert;
    int32_t start;
    // Inclusive: 1 to 3 replaces three characters, and last = start - 1 is the empty range.
    int32_t last;
    const char* want;
  };
  const Case cases[] = {
      {"abcdef", "XY", 1, 3, "aXYef"},    {"abcdef", "XY", 0, 5, "XY"},
      {"abcdef", "XY", 2, 1, "abXYcdef"},  // empty range: insertion
      {"abc", "XY", 3, 2, "abcXY"},       {"abc", "", 0, 0, "bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " " + std::to_string(c.start) + ".." + std::to_string(c.last));
    EXPECT_EQ(take(replaceRange(c.s, c.insert, c.start, c.last)), c.want);
  }
}

TEST(StringsTest, Pad) {
  struct Case {
    const char* s;
    int32_t width;
    const char* fill;
    // 0 fills on the left, 1 on the right, 2 on both sides; another value, such as 7, leaves the
    // text as it is.
    int32_t mode;
    const char* want;
  };
  // In mode 2 the left side gets half the missing width, rounded down: from "ab" to 7 there are 5
  // to fill, 2 left and 3 right. The fill starts anew on each side, giving "xy" and "xyx". A width
  // not above the length, or an empty fill, changes nothing.
  const Case cases[] = {
      {"ab", 5, "-", 0, "---ab"},   {"ab", 5, "-", 1, "ab---"},
      {"ab", 5, "-", 2, "-ab--"},   {"ab", 6, "-", 2, "--ab--"},
      {"ab", 5, "*", 2, "*ab**"},   {"ab", 7, "xy", 2, "xyabxyx"},  // the left part is the fill cut to one fewer
      {"ab", 6, "xy", 0, "xyxyab"}, {"ab", 5, "xy", 0, "xyxab"},
      {"ab", 5, "xy", 1, "abxyx"},  {"ab", 2, "-", 0, "ab"},
      {"ab", 2, "-", 1, "ab"},      {"ab", 2, "-", 2, "ab"},
      {"ab", 1, "-", 0, "ab"},      {"ab", 5, "-", 7, "ab"},
      {"", 3, "-", 0, "---"},       {"ab", 5, "", 0, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " w" + std::to_string(c.width) + " '" + c.fill + "' m" + std::to_string(c.mode));
    EXPECT_STREQ(pad(c.s, c.width, c.fill, c.mode).chars(), c.want);
    EXPECT_STREQ(pad(Text(c.s), c.width, Text(c.fill), c.mode).chars(), c.want);
    EXPECT_STREQ(pad(Text(c.s), c.width, c.fill, c.mode).chars(), c.want);
  }
}

TEST(StringsTest, RepeatAndConcat) {
  EXPECT_EQ(take(repeat("ab", 3)), "ababab");
  EXPECT_EQ(take(repeat("ab", 1)), "ab");
  // A count of 0 or less gives an empty string and not null, which take would show as "<null>".
  EXPECT_EQ(take(repeat("ab", 0)), "");
  EXPECT_EQ(take(repeat("ab", -2)), "");
  EXPECT_EQ(take(repeat("", 4)), "");

  // The first argument does not enter the result, as "ignored" shows below, and a null pointer
  // closes the list of pieces.
  EXPECT_EQ(take(concat("", nullptr)), "");
  EXPECT_EQ(take(concat("ignored", "a", nullptr)), "a");
  EXPECT_EQ(take(concat("", "First marker '", "<!--XSTARTX-->", "' not found...", nullptr)),
            "First marker '<!--XSTARTX-->' not found...");
  // Pieces after the first null pointer are not part of the result.
  EXPECT_EQ(take(concat("", "a", "", "b", nullptr, "c", nullptr)), "ab");
}

}  // namespace
}  // namespace mg
