/*
 * Keeps one table of pattern, value and expected text and runs it through the formatting libraries
 * that the MG_FORMAT_HAS_ macros enable. A row added to the table is therefore checked by each
 * enabled library, and a plain {} row also against printedForm, in a test compiled either way.
 */
#include "runtime/values/format.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/arrays/array.hpp"

namespace mg {
namespace {

struct Case {
  const char* pattern;
  Dyn value;
  const char* expected;
};

Dyn anArray() { return Dyn(Array{"a", 5}); }

// A Dyn formats as `<<` prints it, under a string's format options; a text Dyn's
// cases hold for the Text itself too.
const Case cases[] = {
    {"{}", Dyn("abc"), "abc"},
    {"[{:>5}]", Dyn("abc"), "[  abc]"},
    {"[{:*^7}]", Dyn("abc"), "[**abc**]"},
    {"[{:.2}]", Dyn("abc"), "[ab]"},
    {"{}", Dyn(""), ""},
    {"{}", Dyn(2.5), "2.5"},
    {"{}", Dyn(1e20), "1e+20"},
    {"[{:<6}]", Dyn(42), "[42    ]"},
    {"{}", Dyn(true), "true"},
    {"{}", Dyn(false), "false"},
    {"{}", anArray(), "(0:a, 1:5)"},
};

// Runs every case through one library's format function.
template <class Format>
void expectCases(Format format) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(format(c.pattern, c.value), c.expected);
    // The text rows run again with a Text of the same characters, which must honour the options
    // too: abc centred in [{:*^7}] gets two stars on each side.
    if (c.value.kind() == Kind::text) {
      EXPECT_EQ(format(c.pattern, Text(c.value.toChars())), c.expected);
    }
  }
}

TEST(Format, PrintedFormIsWhatTheStreamWrites) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // printedForm takes only the value, so rows with a width or precision don't apply.
    if (std::string(c.pattern) == "{}") {
      EXPECT_EQ(printedForm(c.value), c.expected);
    }
  }
}

#if MG_FORMAT_HAS_FMT
TEST(Format, FmtFormatsTextsAndValues) {
  expectCases([](const char* pattern, const auto& value) { return fmt::format(fmt::runtime(pattern), value); });
}
#endif

#if MG_FORMAT_HAS_STD
TEST(Format, StdFormatFormatsTextsAndValues) {
  expectCases(
      [](const char* pattern, const auto& value) { return std::vformat(pattern, std::make_format_args(value)); });
}
#endif

}  // namespace
}  // namespace mg
