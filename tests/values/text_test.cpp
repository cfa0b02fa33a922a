/*
 * Exercises Text as an owner of NUL-terminated characters, held inside the object when short and
 * on the heap when longer. Many tests walk a table and check results with expectText, which
 * compares characters, length and terminator together. Two orders are kept apart: compare and the
 * operators treat numeric texts of equal length as numbers, while compareBytes, ByteLess and the
 * default containers go by bytes. Other tests cover arguments that point into the text itself,
 * moves, and the form made by makeHeap, which a Dyn can adopt.
 */
#include "runtime/values/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/values/dyn.hpp"

namespace mg {
namespace {

// Goes by length() and not by the terminator, so a wrong length shows up as a difference.
std::string str(const Text& t) { return std::string(t.chars(), static_cast<size_t>(t.length())); }

// length() must agree with the terminator, and chars() must never be null.
void expectText(const Text& t, const std::string& expected) {
  // ASSERT_NE returns from this helper only, and the caller goes on; it keeps the reads below off
  // a null pointer.
  ASSERT_NE(t.chars(), nullptr);
  EXPECT_EQ(str(t), expected);
  EXPECT_EQ(std::strlen(t.chars()), static_cast<size_t>(t.length()));
}

TEST(Text, ConstructsFromValues) {
  struct Case {
    const char* name;
    Text text;
    const char* expected;
  };
  // There is no terminator after the c, so this array may be passed only with its length. The
  // constructor must stop at index 2 and give ab.
  const char withNul[] = {'a', 'b', '\0', 'c'};
  // Doubles keep six significant digits, so 1234567.0 becomes 1.23457e+06, and a uint64_t takes
  // the same path: 2 to the power 63 gives 9.22337e+18. A false bool gives an empty text, not a
  // zero.
  const Case cases[] = {
      {"default", Text(), ""},
      {"null chars", Text(static_cast<const char*>(nullptr)), ""},
      {"chars", Text("hello"), "hello"},
      {"known length", Text("hello", 3), "hel"},
      {"known length stops at NUL", Text(withNul, 4), "ab"},
      {"negative length", Text("hello", -2), ""},
      {"true", Text(true), "1"},
      {"false", Text(false), ""},
      {"char", Text('x'), "x"},
      {"NUL char", Text('\0'), ""},
      {"int", Text(-5), "-5"},
      {"unsigned max", Text(4294967295u), "4294967295"},
      {"whole double", Text(3.0), "3"},
      {"fraction", Text(0.1), "0.1"},
      {"six significant digits", Text(1234567.0), "1.23457e+06"},
      {"uint64 via double", Text(static_cast<uint64_t>(1) << 63), "9.22337e+18"},
      {"text plus text", Text(Text("ab"), Text("cd")), "abcd"},
      {"text plus chars", Text(Text("a long first half, "), "and a long second"),
       "a long first half, and a long second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectText(c.text, c.expected);
  }
}

TEST(Text, NumericTextTest) {
  struct Case {
    const char* s;
    bool numeric;
  };
  // Digits with at most one e after the first digit count as numeric; a sign, a point or a space
  // rules a text out. The empty text counts, and so does 5e with nothing after the e.
  const Case cases[] = {
      {"", true},    {"0", true},      {"12e5", true}, {"5e", true},  {"-1", false},  {"1.5", false},
      {"e5", false}, {"1e2e3", false}, {"E5", false},  {" 1", false}, {"12a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(isNumericText(c.s), c.numeric);
    EXPECT_EQ(Text(c.s).isNumeric(), c.numeric);
  }
  // A null pointer isn't numeric, although the empty text is.
  EXPECT_FALSE(isNumericText(nullptr));
}

TEST(Text, CompareNumbersWhenSameLengthElseBytes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // compare returns exactly -1, 0 or 1. 10 against 010 gives 1 although both are ten: the lengths
  // differ, so the first bytes, 1 and 0, decide.
  const Case cases[] = {
      {"100", "1e2", 0},                  // same length, both numeric: equal numbers
      {"10", "09", 1},                    // by number
      {"09", "10", -1},  {"9", "10", 1},  // lengths differ: bytes
      {"10", "010", 1},  {"", "", 0},        {"abc", "abd", -1}, {"abd", "abc", 1},
      {"abc", "abc", 0}, {"1e2", "1e3", -1}, {"Abc", "abc", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Text a(c.a);
    // The operators must agree with compare whether the right side is a char pointer or a Text, so
    // 100 == 1e2 holds though the bytes differ.
    EXPECT_EQ(a.compare(c.b), c.expected);
    EXPECT_EQ(a == c.b, c.expected == 0);
    EXPECT_EQ(a != Text(c.b), c.expected != 0);
    EXPECT_EQ(a < c.b, c.expected < 0);
    EXPECT_EQ(a <= Text(c.b), c.expected <= 0);
    EXPECT_EQ(a > Text(c.b), c.expected > 0);
    EXPECT_EQ(a >= c.b, c.expected >= 0);
  }
  // A null argument compares as the empty text.
  EXPECT_EQ(Text().compare(nullptr), 0);
}

TEST(Text, CompareNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"TRUE", "true", 0}, {"abc", "ABD", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1}, {"100", "1e2", 0}, {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int r = Text(c.a).compareNoCase(c.b);
    // Only the sign of compareNoCase is relied on, so the result is reduced first: 5 would become
    // 1 - 0 = 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

TEST(Text, CharAt) {
  struct Case {
    int32_t index;
    const char* expected;
  };
  // An index outside 0 to 2 gives an empty Text, and a negative index doesn't count from the end.
  const Case cases[] = {{0, "a"}, {1, "b"}, {2, "c"}, {3, ""}, {10, ""}, {-1, ""}};
  Text t("abc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    expectText(t.charAt(c.index), c.expected);
  }
  expectText(t, "abc");
}

TEST(Text, CharAtSlotIsOwnedAndNotCopied) {
  Text t("abc");
  EXPECT_EQ(t.charAtSlot(), nullptr);
  // charAt returns a reference to the slot that t owns, not an independent Text, so b must not
  // outlive t.
  const Text& b = t.charAt(1);
  EXPECT_EQ(t.charAtSlot(), &b);

  Text copy(t);
  EXPECT_EQ(copy.charAtSlot(), nullptr);

  // Assignment replaces the characters but keeps the slot and its last result.
  t.assign("xyz");
  ASSERT_NE(t.charAtSlot(), nullptr);
  expectText(*t.charAtSlot(), "b");
  // The slot belongs to the object and not to its characters, so even a move from a temporary
  // leaves it in place.
  t = Text("longer than the inline buffer");
  expectText(*t.charAtSlot(), "b");
}

TEST(Text, SetCharAt) {
  struct Case {
    const char* name;
    const char* start;
    int32_t index;
    const char* replacement;
    const char* expected;
  };
  // Inside the text only the first character of the replacement is used, so XY at index 0 turns
  // abc into Xbc. At or past the end the whole replacement is appended without padding: index 7 on
  // five characters gives abcdeab. An empty replacement or a negative index changes nothing.
  const Case cases[] = {
      {"marker digit", "<!--XSTARTX-->", 10, "1", "<!--XSTART1-->"},
      {"first char only", "abc", 0, "XY", "Xbc"},
      {"past the end appends all", "abcde", 7, "ab", "abcdeab"},
      {"at the end appends", "abc", 3, "d", "abcd"},
      {"empty replacement", "abc", 1, "", "abc"},
      {"negative index", "abc", -1, "X", "abc"},
      {"empty text", "", 0, "xyz", "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text t(c.start);
    t.setCharAt(c.index, Text(c.replacement));
    expectText(t, c.expected);
  }
  Text self("ab");
  // The index is past the end, so the text is appended to itself while its own buffer may have to
  // grow.
  self.setCharAt(5, self);
  expectText(self, "abab");
}

TEST(Text, AppendGrowsAndAcceptsOwnCharacters) {
  Text t;
  std::string expected;
  // The text reaches 2000 characters, so it must leave the inline room and keep what it held.
  for (int i = 0; i < 200; ++i) {
    t.append("0123456789");
    expected += "0123456789";
  }
  t.append('!');
  // A NUL character and a null pointer both add nothing; a stored NUL would make length() disagree
  // with strlen.
  t.append('\0');
  t.append(nullptr);
  expected += "!";
  expectText(t, expected);

  struct Case {
    const char* name;
    const char* start;
    int32_t offset;  // append the characters from this offset of the text itself
    const char* expected;
  };
  // Offset 27 of the 29-character text leaves ap, which is appended to the whole.
  const Case cases[] = {
      {"inline, whole", "abc", 0, "abcabc"},
      {"inline to heap", "0123456789ab", 0, "0123456789ab0123456789ab"},
      {"heap, tail", "a text that lives on the heap", 27, "a text that lives on the heapap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text s(c.start);
    // The argument points into s's own buffer, so growth must not release the old characters
    // before they are copied.
    s.append(s.chars() + c.offset);
    expectText(s, c.expected);
    Text whole(c.start);
    whole.append(whole);
    expectText(whole, std::string(c.start) + c.start);
  }
}

TEST(Text, AssignFromInsideItself) {
  struct Case {
    const char* start;
    int32_t offset;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", 2, "cdef"},
      {"a text that lives on the heap", 7, "that lives on the heap"},
      {"same", 0, "same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Text t(c.start);
    // Source and destination overlap: cdef moves two places left in the same buffer, so a copy
    // that assumes separate ranges won't do.
    t.assign(t.chars() + c.offset);
    expectText(t, c.expected);
    Text u(c.start);
    const Text& alias = u;
    u = alias;  // self-assignment must not lose the characters
    expectText(u, c.start);
  }
}

TEST(Text, MoveTakesBufferAndLeavesSourceEmpty) {
  const char* longText = "a text long enough to need the heap";
  struct Case {
    const char* s;
  };
  const Case cases[] = {{"short"}, {longText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Text source(c.s);
    const char* buffer = source.chars();
    Text moved(std::move(source));
    expectText(moved, c.s);
    expectText(source, "");  // NOLINT: a moved-from Text is left empty
    // Only a heap buffer can change owner, so the address is compared for long texts alone. Short
    // characters live inside the object and have to be copied.
    if (std::strlen(c.s) > Text::inlineCapacity) {
      EXPECT_EQ(moved.chars(), buffer);
    }

    Text target("previous contents on the heap, to be released");
    target = std::move(moved);
    expectText(target, c.s);
    expectText(moved, "");  // NOLINT
    // A moved-from Text must accept new characters, so it can't go on using a buffer it gave away.
    source.append("reusable");
    expectText(source, "reusable");
  }
}

// A Text from makeHeap keeps its characters in its own block, behind its fields; every
// operation must respect the end of that room and the object must still be released whole.
TEST(Text, HeapTextKeepsItsCharactersInItsOwnBlock) {
  const std::string line = "<p>a line of the usual length, with its line feed at the end</p>\n";
  struct Case {
    const char* name;
    std::string initial;
    // Applied to the heap Text; gives the characters it then holds.
    std::string (*change)(Text&);
    std::string expected;
  };
  std::string sixteenLines;
  for (int i = 0; i < 16; ++i) sixteenLines += line;
  std::string bracketed = line;
  bracketed[0] = '[';
  const Case cases[] = {
      {"as made", line, [](Text& t) { return str(t); }, line},
      {"empty", "", [](Text& t) { return str(t); }, ""},
      {"short enough for the fields' own room", "abc", [](Text& t) { return str(t); }, "abc"},
      {"append within the room stays in place", line,
       [](Text& t) {
         // The block has spare room after this line, so one more character must not move the
         // buffer.
         const char* before = t.chars();
         t.append("x");
         EXPECT_EQ(t.chars(), before);
         return str(t);
       },
       line + "x"},
      {"append past the room moves out", line,
       [](Text& t) {
         for (int i = 0; i < 4; ++i) t.append(t);  // its own characters, 16 times over
         return str(t);
       },
       sixteenLines},
      {"assign shorter, then longer, then short again", line,
       [](Text& t) {
         t.assign("short");
         t.assign(std::string(500, 'L').c_str());
         t.assign("back");
         return str(t);
       },
       "back"},
      {"charAt and setCharAt", line,
       [](Text& t) {
         EXPECT_EQ(str(t.charAt(3)), "a");
         t.setCharAt(0, Text("["));
         return str(t);
       },
       bracketed},
      {"assignIfRoom refuses what would not fit", line,
       [](Text& t) {
         std::string longer(1000, 'z');
         // assignIfRoom returns false instead of growing, and the next call shows that the Text
         // can still be filled after a refusal.
         EXPECT_FALSE(t.assignIfRoom(longer.data(), static_cast<int32_t>(longer.size())));
         EXPECT_TRUE(t.assignIfRoom("fits", 4));
         return str(t);
       },
       "fits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller owns the object that makeHeap returns; the delete at the end of the round
    // releases it.
    Text* t = Text::makeHeap(c.initial.data(), static_cast<int32_t>(c.initial.size()));
    expectText(*t, c.initial);
    EXPECT_EQ(t->charAtSlot(), nullptr);
    EXPECT_EQ(c.change(*t), c.expected);
    expectText(*t, c.expected);

    // A copy and a move of it are ordinary Texts with the same characters.
    Text copy(*t);
    expectText(copy, c.expected);
    Text small("s");
    // Characters that sit inside t's own block can't be handed over, because t is still to be used
    // and deleted. They have to be copied into a buffer of small's own.
    small = std::move(*t);  // more characters than small's own room holds
    expectText(small, c.expected);
    expectText(*t, "");
    // t is refilled so that move construction is checked from the same object as move assignment.
    t->assign(copy);
    Text moved(std::move(*t));
    expectText(moved, c.expected);
    expectText(*t, "");
    // The emptied heap Text is still whole: its room is usable and it is deleted as one.
    t->append(line.c_str());
    expectText(*t, line);
    delete t;
  }
}

TEST(Text, HeapTextBelongsToTheDynThatAdoptsIt) {
  const std::string line(70, 'q');
  // The Dyn takes ownership of the Text, so nothing here deletes it.
  Dyn value = Dyn::adoptText(Text::makeHeap(line.data(), static_cast<int32_t>(line.size())));
  ASSERT_NE(value.textPointer(), nullptr);
  expectText(*value.textPointer(), line);
  Dyn copy(value);
  // The copy holds a Text of its own, so each Dyn can release what it has.
  EXPECT_NE(copy.textPointer(), value.textPointer());
  expectText(*copy.textPointer(), line);
  value.append("!");
  expectText(*value.textPointer(), line + "!");
  value = Dyn(3);  // releases the adopted block
  EXPECT_EQ(value.textPointer(), nullptr);
  copy = Dyn::adoptText(Text::makeHeap("ab", 2));
  expectText(*copy.textPointer(), "ab");
  // A negative length gives an empty Text, and the plain delete of unique_ptr is enough to release
  // it.
  std::unique_ptr<Text> owned(Text::makeHeap("", -5));
  expectText(*owned, "");
}

TEST(Text, ScalarAccessors) {
  struct Case {
    const char* s;
    bool empty;
    char first;
    double real;
  };
  // toReal reads the leading number and ignores the rest, so 12abc gives 12; without a number at
  // the start the result is 0.
  const Case cases[] = {
      {"", true, '\0', 0.0},
      {"12abc", false, '1', 12.0},
      {"1e3", false, '1', 1000.0},
      {"abc", false, 'a', 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Text t(c.s);
    EXPECT_EQ(t.isEmpty(), c.empty);
    EXPECT_EQ(t.firstChar(), c.first);
    EXPECT_DOUBLE_EQ(t.toReal(), c.real);
  }
}

TEST(Text, PrintsItsCharacters) {
  std::ostringstream out;
  out << Text("a b") << '|' << Text() << '|' << Text("\r\n");
  EXPECT_EQ(out.str(), "a b||\r\n");
}

TEST(TextStandard, StringViewBothWays) {
  Text t(std::string_view("abc"));
  EXPECT_EQ(t, Text("abc"));
  std::string_view v = t;
  EXPECT_EQ(v, "abc");
  // The view shares t's characters without copying them, so it is valid only while t lives and
  // keeps its buffer.
  EXPECT_EQ(v.data(), t.chars());
  EXPECT_EQ(Text(std::string_view("ab\0cd", 5)).length(), 2);  // up to the first NUL
  EXPECT_EQ(Text(std::string_view()).length(), 0);
  EXPECT_EQ(Text("b").compareBytes("a"), 1);
  EXPECT_EQ(Text("100").compareBytes("1e2"), -1);  // where compare says equal
}

TEST(TextStandard, ContainersKeyTextsByTheirBytes) {
  // The numeric-text rule is not transitive: 9e1 < 100 < 2 < 9e1.
  EXPECT_TRUE(Text("9e1") < Text("100"));
  // The lengths 3 and 1 differ, so the first bytes decide, although 100 is the larger number.
  EXPECT_TRUE(Text("100") < Text("2"));
  EXPECT_TRUE(Text("2") < Text("9e1"));
  std::vector<Text> texts{Text("9e1"), Text("100"), Text("2"), Text("1e2"), Text("b"), Text("a")};
  // std::sort needs a strict weak ordering, which operator< can't give because of the cycle above,
  // so the byte order is passed explicitly.
  std::sort(texts.begin(), texts.end(), Text::ByteLess{});
  std::string order;
  for (const Text& t : texts) order += std::string(t.chars()) + " ";
  EXPECT_EQ(order, "100 1e2 2 9e1 a b ");

  // No comparator is named, so the defaults for Text must go by bytes. Under operator< 100 and 1e2
  // would be equivalent, and the map would end with two keys instead of three.
  std::map<Text, int> counts;
  std::unordered_map<Text, int> hashed;
  for (const char* k : {"100", "1e2", "100", "a"}) {
    ++counts[Text(k)];
    ++hashed[Text(k)];
  }
  EXPECT_EQ(counts.size(), 3u);  // "100" and "1e2" are two keys in both
  EXPECT_EQ(hashed.size(), 3u);
  EXPECT_EQ(hashed[Text("100")], 2);
  // The hash equals that of a string_view on the same characters, so equal bytes hash alike in
  // either type.
  EXPECT_EQ(std::hash<Text>{}(Text("100")), std::hash<std::string_view>{}("100"));

  std::set<Text, Text::ByteLess> set{Text("x")};
  EXPECT_NE(set.find(std::string_view("x")), set.end());  // transparent: no Text made
  std::unordered_set<Text, Text::ByteHash, Text::ByteEqual> byBytes{Text("x")};
  EXPECT_TRUE(byBytes.count(Text("x")) == 1);
}

}  // namespace
}  // namespace mg
