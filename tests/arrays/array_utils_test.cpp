/*
 * Checks the free array functions on small literal inputs and compares the resulting Arrays as
 * plain vectors of strings. The helpers at the top flatten an Array into its values, its keys or
 * both, so that one EXPECT_EQ covers length, order and content together. That flattening loses the
 * difference between a number and a numeric text, so tests where it matters also look at kind().
 * Table-driven tests put the row into SCOPED_TRACE, so a failure tells which input broke. File
 * tests work in a TempDir or read the head_meta fixtures.
 */
#include "runtime/arrays/array_utils.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/fs/directories.hpp"
#include "support/temp_dir.hpp"

namespace mg {
namespace {

using testsupport::readBytes;
using testsupport::TempDir;

using Strings = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Goes by position, not by key, so elements with duplicate keys each show up. Values are rendered
// by toChars: Dyn(5) and Dyn("5") both come out as "5".
Strings valuesOf(const Array& array) {
  Strings out;
  for (int32_t i = 0; i < array.size(); ++i) out.emplace_back(array.at(i).toChars());
  return out;
}

// Automatic keys come out as decimal text, so three plain pushes onto an empty Array give "0",
// "1", "2".
Strings keysOf(const Array& array) {
  Strings out;
  for (int32_t i = 0; i < array.size(); ++i) out.emplace_back(array.keyAt(i).chars());
  return out;
}

Pairs pairsOf(const Array& array) {
  Pairs out;
  for (int32_t i = 0; i < array.size(); ++i) {
    out.emplace_back(array.keyAt(i).chars(), array.at(i).toChars());
  }
  return out;
}

Array textsArray(const Strings& texts) {
  Array array;
  for (const std::string& t : texts) array.pushText(t.c_str());
  return array;
}

// The path is built from the MG_SOURCE_DIR macro, which the build must define, so the tests find
// their fixtures from any working directory.
std::string fixture(const char* name) {
  return testsupport::join(testsupport::hostPath(MG_SOURCE_DIR), std::string("tests/fixtures/head_meta/") + name);
}

TEST(ArrayUtilsTest, InArray) {
  const Array extensions = textsArray({"htm", "html"});
  Array numbers;
  numbers.push(Dyn(97));
  numbers.push(Dyn(-23));
  numbers.push(Dyn(2.5));
  const Array fiveAsText = textsArray({"5", "a", "2.5"});
  // Only the address of marker matters: it gives the object value an identity. The same address is
  // stored and searched for, so the expected false cannot come from comparing two different
  // objects.
  int marker = 0;
  Array objects;
  objects.push(Dyn::makeObject(&marker));

  struct Case {
    const char* name;
    bool got;
    bool want;
  };
  // The calls run while this table is being initialised, before the loop sets a trace. The
  // character rows rest on char codes: 'a' is 97, and '\xe9' is 233, which a signed char holds as
  // 233 - 256 = -23. Both numbers are in the numbers Array.
  const Case cases[] = {
      {"dyn text found", inArray(Dyn("htm"), extensions), true},
      {"dyn text other case", inArray(Dyn("HTM"), extensions), false},
      {"dyn numeric text equals a number", inArray(Dyn(5), fiveAsText), true},
      // The Dyn form uses the strict equality: objects never compare equal there.
      {"dyn object", inArray(Dyn::makeObject(&marker), objects), false},
      {"text", inArray(Text("html"), extensions), true},
      {"text prefix only", inArray(Text("ht"), extensions), false},
      {"string literal", inArray("htm", extensions), true},
      {"int against a numeric text", inArray(int32_t{5}, fiveAsText), true},
      {"int missing", inArray(int32_t{6}, fiveAsText), false},
      {"real", inArray(2.5, numbers), true},
      {"real against a text that is not numeric", inArray(2.5, fiveAsText), false},
      {"character is its code", inArray('a', numbers), true},
      {"character is not a text", inArray('a', fiveAsText), false},
      {"high character is negative", inArray('\xe9', numbers), true},
      {"empty array", inArray(Dyn("htm"), Array()), false},
  };
  // A separate loop only reports, so a mismatch in one row does not hide the rows after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(ArrayUtilsTest, FreeFormsActOnTheArray) {
  // The next calls share the cursor of a, so their order matters: last puts it on 2, previous on
  // 1, where currentKey reads "1"; first goes back to 0 and next to 1, where current leaves it.
  Array a = textsArray({"x", "y", "z"});
  EXPECT_EQ(size(a), 3);
  EXPECT_STREQ(last(a).toChars(), "z");
  EXPECT_STREQ(previous(a).toChars(), "y");
  EXPECT_STREQ(currentKey(a).chars(), "1");
  EXPECT_STREQ(first(a).toChars(), "x");
  EXPECT_STREQ(next(a).toChars(), "y");
  EXPECT_STREQ(current(a).toChars(), "y");
  EXPECT_EQ(a.cursor(), 1);
  EXPECT_STREQ(join(a, "-").chars(), "x-y-z");
  // flatText hands over a char array that the caller must free with delete[], which
  // unique_ptr<char[]> does.
  std::unique_ptr<char[]> flat(flatText(a));
  EXPECT_STREQ(flat.get(), "0:x, 1:y, 2:z");

  // The repeated "y" tells the set forms apart. The intersection keeps two of them although a
  // holds only one, so it is not reduced to distinct values; unique keeps the first "y" and drops
  // the later one.
  Array b = textsArray({"y", "w", "y"});
  EXPECT_EQ(valuesOf(concatArrays(a, b)), (Strings{"x", "y", "z", "y", "w", "y"}));
  EXPECT_EQ(valuesOf(difference(a, b)), (Strings{"x", "z"}));
  EXPECT_EQ(valuesOf(intersection(a, b)), (Strings{"y", "y"}));
  EXPECT_EQ(valuesOf(unique(b)), (Strings{"y", "w"}));
  // The set forms leave their arguments alone.
  EXPECT_EQ(valuesOf(b), (Strings{"y", "w", "y"}));
}

TEST(ArrayUtilsTest, SubstringTests) {
  struct Case {
    const char* needle;
    const char* haystack;
    bool want;
  };
  // "aab" in "aaab" needs a restart inside a partial match: from index 0 two characters match and
  // the third fails, and the real match begins at index 1. An empty needle is found in every text,
  // the empty one included.
  const Case cases[] = {
      {"<!--XSTARTX-->", "  menu <!--XSTARTX--> here\n", true},
      {"<!--XSTARTX-->", "<!--XSTARTX-->", true},
      {"<!--xstartx-->", "  <!--XSTARTX-->\n", false},
      {"", "", true},
      {"", "abc", true},
      {"abcd", "abc", false},
      {"c\n", "abc\n", true},
      {"aab", "aaab", true},
      {"b", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " in " + c.haystack);
    // Both forms run on the same row, so they cannot drift apart.
    EXPECT_EQ(inString(c.needle, c.haystack), c.want);
    EXPECT_EQ(inText(c.needle, Text(c.haystack)), c.want);
  }
}

TEST(ArrayUtilsTest, Split) {
  struct Case {
    const char* source;
    const char* separators;
    Strings want;
  };
  // Each character of the separators counts on its own, so "a;b,c" by ";," gives three pieces.
  // Empty pieces are dropped: "htm,,html," gives two and ",,," none. Without separators the source
  // stays whole, unless it is empty, which gives no element.
  const Case cases[] = {
      {"a,b", ",", {"a", "b"}},         {"htm,,html,", ",", {"htm", "html"}}, {",,,", ",", {}},         {"", ",", {}},
      {"a;b,c", ";,", {"a", "b", "c"}}, {"  one  two ", " ", {"one", "two"}}, {"whole", "", {"whole"}}, {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " by '" + c.separators + "'");
    Array got = split(c.source, c.separators);
    EXPECT_EQ(valuesOf(got), c.want);
    Strings keys;
    // The expected keys count only the pieces that were kept, so a dropped empty piece must not
    // leave a gap: "htm,,html," has the keys 0 and 1, not 0 and 2.
    for (size_t i = 0; i < c.want.size(); ++i) keys.push_back(std::to_string(i));
    EXPECT_EQ(keysOf(got), keys);
    for (int32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got.at(i).kind(), Kind::text);
  }
}

TEST(ArrayUtilsTest, Range) {
  struct Case {
    int32_t from;
    int32_t to;
    Strings want;
  };
  // An ascending range includes its end, a descending one leaves it out: 2 to 5 gives four values,
  // but 5 to 2 stops at 3. The last row ends at the largest int32_t, where a counter of that type
  // would overflow if stepped once more. Both of its values print alike at six significant digits,
  // so that row checks the count more than the values.
  const Case cases[] = {
      {2, 5, {"2", "3", "4", "5"}},
      {5, 2, {"5", "4", "3"}},
      {3, 3, {"3"}},
      {-1, 1, {"-1", "0", "1"}},
      {2147483646, 2147483647, {"2.14748e+09", "2.14748e+09"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    Array got = range(c.from, c.to);
    EXPECT_EQ(valuesOf(got), c.want);
    for (int32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got.at(i).kind(), Kind::number);
  }
}

TEST(ArrayUtilsTest, ReadLinesKeepsLineFeeds) {
  TempDir dir;
  // The bytes hold three lines: one ended by CR LF, one that is only a line feed, and a last one
  // without any. The CR must survive as well, so "x\r\n" comes back whole.
  dir.put("lines.txt", "x\r\n\ny");
  EXPECT_EQ(valuesOf(readLines(dir.at("lines.txt").c_str())), (Strings{"x\r\n", "\n", "y"}));
  EXPECT_EQ(readLines(Text(dir.at("lines.txt").c_str())).size(), 3);
  // A file that cannot be found gives an empty Array, the same answer as an empty file, so callers
  // cannot tell the two apart by size.
  EXPECT_EQ(readLines(dir.at("missing.txt").c_str()).size(), 0);
  dir.put("empty.txt", "");
  EXPECT_EQ(readLines(dir.at("empty.txt").c_str()).size(), 0);
}

TEST(ArrayUtilsTest, WriteLinesStopsAtTheFirstEmptyValue) {
  struct Case {
    const char* name;
    std::vector<Dyn> values;
    const char* want;
  };
  // The stop test comes after a value has been written, so it never applies to the first one: {"",
  // "z"} still reaches "z". Later on an empty text, false or the number -1 ends the output before
  // that value is written, which turns 1, 2, -1, 3 into "12".
  const Case cases[] = {
      {"empty array", {}, ""},
      {"all lines", {Dyn("a\n"), Dyn("b\n")}, "a\nb\n"},
      {"empty text ends the walk", {Dyn("x\n"), Dyn(""), Dyn("y\n")}, "x\n"},
      {"number -1 ends the walk", {Dyn(1), Dyn(2), Dyn(-1), Dyn(3)}, "12"},
      {"the first value is always written", {Dyn(""), Dyn("z")}, "z"},
      {"false ends the walk", {Dyn("p"), Dyn(false), Dyn("q")}, "p"},
      {"no line feed added", {Dyn("last")}, "last"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array array;
    for (const Dyn& v : c.values) array.push(v);
    std::string path = dir.at("out.txt");
    // The old content is longer than any expected output, so a file that was appended to or not
    // truncated would fail the comparison below.
    dir.put("out.txt", "old content that must go");
    writeLines(array, path.c_str());
    EXPECT_EQ(readBytes(path), c.want);
    // The Text form writes a copy.
    std::string other = dir.at("copy.txt");
    // The cursor is set to a known place on a separate copy, because the first call has moved the
    // cursor of array. The cast to const and the Text path select the other overload, which must
    // leave that cursor at 0.
    Array untouched(array);
    untouched.setCursor(0);
    writeLines(static_cast<const Array&>(untouched), Text(other.c_str()));
    EXPECT_EQ(readBytes(other), c.want);
    EXPECT_EQ(untouched.cursor(), 0);
  }
}

TEST(ArrayUtilsTest, WriteLinesCursorAndUnopenableFile) {
  TempDir dir;
  Array lines = textsArray({"a\n", "b\n", "c\n"});
  writeLines(lines, dir.at("out.txt").c_str());
  // After a walk that no value cut short, the cursor stands one past the last element, at 3 here.
  EXPECT_EQ(lines.cursor(), lines.size());
  // A path in a missing directory: nothing happens, nothing is printed.
  testing::internal::CaptureStdout();
  // Both captures must start before the call and are ended by the two GetCaptured calls, so an
  // error message on either stream would show up as a difference.
  testing::internal::CaptureStderr();
  writeLines(lines, dir.at("no/such/dir.txt").c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ArrayUtilsTest, AttributeValue) {
  struct Case {
    const char* tag;
    const char* name;
    const char* want;
  };
  // The name is matched without regard to letter case, and blanks around the equals sign are
  // allowed. An unquoted value ends at ">" or at the end of the text. In the "og:name" rows the
  // quote closing that value is taken for an opening one, so the answer is what stands before the
  // next quote, without the leading blank: "name=" or "content=".
  const Case cases[] = {
      {"<meta name=\"author\" content='Jo Doe'>", "name", "author"},
      {"<meta name=\"author\" content='Jo Doe'>", "content", "Jo Doe"},
      {"<meta NAME = \"x\">", "name", "x"},
      {"<meta name=plain>", "name", "plain"},
      {"<meta name=open", "name", "open"},
      {"<meta charset=\"utf-8\">", "name", ""},
      {"<meta name=\"\">", "name", ""},
      // A plain substring search: "name" inside "og:name" is found first.
      {"<meta property=\"og:name\" name=\"real\">", "name", "name="},
      {"<meta property=\"og:name\" content=\"c\">", "name", "content="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " / " + c.name);
    // The caller owns the returned array. An absent attribute must give an empty text and not
    // null, since EXPECT_STREQ treats null and "" as different.
    std::unique_ptr<char[]> got(attributeValue(c.tag, c.name));
    EXPECT_STREQ(got.get(), c.want);
  }
}

TEST(ArrayUtilsTest, HeadMeta) {
  struct Case {
    const char* file;
    Pairs want;
  };
  const Case cases[] = {
      // A repeated name keeps its first place and its last content; a meta tag in the body
      // is not read.
      {"basic.html", {{"description", "The site"}, {"keywords", "one, two"}}},
      // Tags cut across lines, letter case in the tags, CR LF line ends.
      {"wrapped.html", {{"author", "Jo Doe"}, {"robots", "noindex"}}},
      // A head start tag with attributes is not recognised.
      {"head_with_attributes.html", {}},
      // Without "</head>" the head ends with the last line.
      {"unclosed.html", {{"a", "1"}, {"b", "2"}}},
      {"missing.html", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fixture that does not exist is no error: the result is an empty Array, the same as for a
    // head without recognised tags.
    Array got = headMeta(fixture(c.file).c_str());
    EXPECT_EQ(pairsOf(got), c.want);
    for (int32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got.at(i).kind(), Kind::text);
  }
}

TEST(ArrayUtilsTest, Reversed) {
  struct Case {
    const char* name;
    Array source;
    bool withKeys;
    Strings values;
    Strings keys;
  };
  // A pair brings its own key and uses up no automatic number, so the plain "t" pushed third gets
  // the key "0". The keys are therefore "a", "b", "0".
  Array named;
  named.push(Dyn::makePair(Text("a"), Dyn(1)));
  named.push(Dyn::makePair(Text("b"), Dyn(2)));
  named.push(Dyn("t"));
  const Case cases[] = {
      {"keys stay", textsArray({"p", "q", "r", "s"}), false, {"s", "r", "q", "p"}, {"0", "1", "2", "3"}},
      {"keys move", textsArray({"p", "q", "r"}), true, {"r", "q", "p"}, {"2", "1", "0"}},
      {"named keys stay", named, false, {"t", "2", "1"}, {"a", "b", "0"}},
      {"named keys move", named, true, {"t", "2", "1"}, {"0", "b", "a"}},
      {"one element", textsArray({"p"}), true, {"p"}, {"0"}},
      {"empty", Array(), true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array got = reversed(c.source, c.withKeys);
    EXPECT_EQ(valuesOf(got), c.values);
    EXPECT_EQ(keysOf(got), c.keys);
    // The next automatic key must carry over even when the keys are reversed. For p, q, r with
    // moved keys the last key is "0", and counting on from it would hand out "1" a second time.
    EXPECT_EQ(got.nextKey(), c.source.nextKey());
  }
}

TEST(ArrayUtilsTest, ListDirectorySkipsDotNames) {
  TempDir dir;
  // The files are created out of order, so the expected list also shows that names come back
  // sorted. The subdirectory is listed like a file.
  dir.put("b.htm", "");
  dir.put("a.htm", "");
  dir.put(".hidden", "");
  dir.mkdirs("sub");
  DirectoryListing* listing = openDir(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  EXPECT_EQ(valuesOf(listDirectory(listing)), (Strings{"a.htm", "b.htm", "sub"}));
  // listDirectory leaves the listing open, so it has to be closed here. The null passed next is
  // what a failed openDir returns, and it must give an empty Array.
  closeDir(listing);
  EXPECT_EQ(listDirectory(nullptr).size(), 0);
}

TEST(ArrayUtilsTest, ForEachChangesValuesInPlace) {
  Array numbers = range(1, 4);
  // The walk must start at the first element wherever the cursor stood, and it leaves the cursor
  // on the last element visited, 3, not one past it.
  numbers.setCursor(2);
  int32_t result = forEach([](Dyn& v) { v = Dyn(v.toReal() * 10); }, numbers);
  EXPECT_EQ(result, 4);
  EXPECT_EQ(valuesOf(numbers), (Strings{"10", "20", "30", "40"}));
  EXPECT_EQ(numbers.cursor(), 3);

  Array empty;
  EXPECT_EQ(forEach([](Dyn&) { FAIL() << "called on an empty Array"; }, empty), 0);
}

TEST(ArrayUtilsTest, ForEachWithDuplicateKeysPassesTheFirstElement) {
  // appendElement stores the second "k" without looking for the first. forEach finds the element
  // of each pass by its key, so both passes reach the first one: 1 + 100 + 100 = 201, while the
  // second stays 2.
  Array dup;
  dup.appendElement(Text("k"), Dyn(1));
  dup.appendElement(Text("k"), Dyn(2));
  forEach([](Dyn& v) { v = Dyn(v.toReal() + 100); }, dup);
  EXPECT_EQ(valuesOf(dup), (Strings{"201", "2"}));
}

TEST(ArrayUtilsTest, ForEachRereadsTheSizeBeforeEveryPass) {
  // Two elements at the start. The first three calls each push one, which brings the size to 5;
  // the fourth and fifth push nothing, and the walk ends after five calls.
  Array grows = range(0, 1);
  int calls = 0;
  forEach(
      [&](Dyn&) {
        ++calls;
        if (grows.size() < 5) grows.push(Dyn(9));
      },
      grows);
  EXPECT_EQ(calls, 5);

  // Each call removes the last of ten elements. Before pass index 4 the size is 6, so it runs and
  // leaves 5; index 5 is then no longer below the size, so five calls are made.
  Array shrinks = range(0, 9);
  calls = 0;
  forEach(
      [&](Dyn&) {
        ++calls;
        shrinks.eraseElements(shrinks.size() - 1, 1);
      },
      shrinks);
  EXPECT_EQ(calls, 5);
}

TEST(ArrayUtilsTest, ForEachPairAndTripleStopAtTheShortest) {
  Array a = range(1, 3);
  Array b = range(10, 11);
  Array c = range(100, 104);
  // The shorter b ends the walk after two passes: 1 + 10 = 11 and 2 + 11 = 13, while the third
  // element of a stays 3.
  forEachPair([](Dyn& x, Dyn& y) { x = Dyn(x.toReal() + y.toReal()); }, a, b);
  EXPECT_EQ(valuesOf(a), (Strings{"11", "13", "3"}));

  // Works on the a changed above: 11 + 10 + 100 = 121 and 13 + 11 + 101 = 125. The cursors stop at
  // 1, the last position all three Arrays share.
  forEachTriple([](Dyn& x, Dyn& y, Dyn& z) { z = Dyn(x.toReal() + y.toReal() + z.toReal()); }, a, b, c);
  EXPECT_EQ(valuesOf(c), (Strings{"121", "125", "102", "103", "104"}));
  EXPECT_EQ(a.cursor(), 1);
  EXPECT_EQ(c.cursor(), 1);
}

TEST(ArrayUtilsTest, SplitFieldsKeepsEmptyFields) {
  struct Case {
    const char* source;
    const char* separators;
    Strings want;
  };
  // Unlike split, n separators always give n + 1 fields: ",," gives three empty ones, and an empty
  // source gives one empty field rather than none.
  const Case cases[] = {
      {"a,b", ",", {"a", "b"}},         {"htm,,html,", ",", {"htm", "", "html", ""}},
      {",,", ",", {"", "", ""}},        {"", ",", {""}},
      {"a;b,c", ";,", {"a", "b", "c"}}, {"whole", "", {"whole"}},
      {"x\t", "\t", {"x", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " by '" + c.separators + "'");
    Array got = splitFields(c.source, c.separators);
    EXPECT_EQ(valuesOf(got), c.want);
    EXPECT_EQ(got.nextKey(), got.size());
    for (int32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got.at(i).kind(), Kind::text);
  }
}

}  // namespace
}  // namespace mg
