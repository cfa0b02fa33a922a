/*
 * Compares functions that return an owning Text with their counterparts that return raw
 * characters, then exercises the owners themselves. The first test runs each pair on the same
 * input and expects the same characters. The second follows shared typed arrays through copies of
 * a Dyn and collects text copies in a TextKeeper, which releases what the arrays merely point to.
 */
#include "runtime/util/owned.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/typed/int_array.hpp"
#include "runtime/typed/real_array.hpp"
#include "runtime/util/convert.hpp"
#include "runtime/util/strings.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/shared_payloads.hpp"

// This program runs under LeakSanitizer in the sanitize preset: every test here must end
// with nothing left to release.

namespace mg {
namespace {

// The temporary owner lives until the std::string has been built from its pointer, and then
// releases s.
std::string raw(char* s) { return own(s).get(); }

TEST(Owned, GiveTheCharactersOfTheRawForms) {
  struct Case {
    const char* name;
    std::function<Text()> owning;
    std::function<std::string()> rawForm;
  };
  Array a(Array(Array(), Dyn("x")), Dyn(5));
  const Case cases[] = {
      {"lower", [] { return owned::lower("AbC"); }, [] { return raw(lower("AbC")); }},
      {"capitalizeWords", [] { return owned::capitalizeWords("a b"); }, [] { return raw(capitalizeWords("a b")); }},
      {"substring", [] { return owned::substring("abc", 1, 10); }, [] { return raw(substring("abc", 1, 10)); }},
      {"trim", [] { return owned::trim(" \ta b\r\n"); }, [] { return raw(trim(" \ta b\r\n")); }},
      {"replaceAll", [] { return owned::replaceAll("aXa", "a", "bb"); },
       [] { return raw(replaceAll("aXa", "a", "bb")); }},
      {"translate", [] { return owned::translate("hello", "lo", "01"); },
       [] { return raw(translate("hello", "lo", "01")); }},
      {"replaceRange", [] { return owned::replaceRange("abcdef", "XY", 1, 3); },
       [] { return raw(replaceRange("abcdef", "XY", 1, 3)); }},
      {"repeat", [] { return owned::repeat("ab", 3); }, [] { return raw(repeat("ab", 3)); }},
      {"concat",
       [] {
         return owned::concat({"a", "", "bc"});
       },
       [] { return raw(concat("", "a", "", "bc", nullptr)); }},
      {"toChars of true", [] { return owned::toChars(true); }, [] { return raw(toChars(true)); }},
      {"toChars of an int", [] { return owned::toChars(int32_t{-12}); }, [] { return raw(toChars(int32_t{-12})); }},
      {"toChars of a real", [] { return owned::toChars(0.5); }, [] { return raw(toChars(0.5)); }},
      {"flatText", [&a] { return owned::flatText(a); }, [&a] { return raw(a.flatText()); }},
      {"attributeValue", [] { return owned::attributeValue("<meta name=\"x\">", "name"); },
       [] { return raw(attributeValue("<meta name=\"x\">", "name")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Text returned by owning is a temporary; the std::string copies its characters before it
    // goes.
    EXPECT_EQ(std::string(c.owning().chars()), c.rawForm());
  }
  // The search ignores case and gives the rest of the text from the match on in its own spelling,
  // "World" for "WORLD". No match gives an empty optional, so it must be tested before use.
  EXPECT_FALSE(owned::fromMatch("Hello", "xyz").has_value());
  EXPECT_STREQ(owned::fromMatch("Hello World", "WORLD")->chars(), "World");
}

// The five lines that leaked, each in its owning form.
TEST(Owned, TheFiveLinesLeakNothing) {
  {
    // Copying the Dyn adds a holder instead of copying the array: the count goes from 1 to 2, and
    // back to 1 when value is overwritten. The array lives until its last holder is gone.
    Dyn value = Dyn::owning(IntArray(7));
    Dyn copy = value;  // an `object` sharing the array
    EXPECT_EQ(copy.kind(), Kind::object);
    EXPECT_EQ(shared_payloads::holdersOf(value.intArrayPointer()), 2);
    value = Dyn(1);  // the copy still holds it
    EXPECT_EQ(shared_payloads::holdersOf(copy.objectPointer()), 1);
    // The copy knows the array just as an object, so the pointer has to be cast back to its real
    // type.
    EXPECT_EQ(static_cast<IntArray*>(copy.objectPointer())->at(0), 7);
  }
  {
    Dyn reals = Dyn::owning(RealArray(1.5));
    EXPECT_EQ(reals.size(), 1);
  }
  EXPECT_EQ(Dyn(5).arrayOrEmpty().size(), 0);
  Array held(Dyn("a"));
  Dyn holding(held);
  // For a Dyn that holds an array, the result is that array itself and not a copy, so the
  // addresses match.
  EXPECT_EQ(&holding.arrayOrEmpty(), holding.arrayPointer());

  Array words(Array(Array(), Dyn("x")), Dyn("y"));
  EXPECT_STREQ(owned::flatText(words).chars(), "0:x, 1:y");

  // Declared before the arrays and therefore destroyed after them, so their pointers stay valid as
  // long as they exist.
  TextKeeper keeper;
  IntArray names = IntArray::withKind(static_cast<int32_t>(Kind::text));
  names.pushCopy(Text("ann"), keeper);
  IntArray more = names + Text("bob");  // the operator's copy goes to the keeper
  // Slot 0 is shared with names and already belongs to the keeper; adopting it again would release
  // it twice. One copy from each array makes 2.
  keeper.adopt(more.textAt(1));
  EXPECT_STREQ(more.textAt(0), "ann");
  EXPECT_STREQ(more.textAt(1), "bob");
  EXPECT_EQ(keeper.size(), 2u);
}

}  // namespace
}  // namespace mg
