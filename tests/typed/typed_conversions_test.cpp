// The conversions of the typed arrays into an Array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "typed/typed_support.hpp"

namespace mg {
namespace {

using namespace typedtest;

// Each element as "kind:characters", e.g. "2:5" for the number 5, "16:a" for the text a.
std::vector<std::string> described(const Array& a) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < a.size(); ++i) {
    Dyn v = a.at(i);
    out.push_back(std::to_string(v.kindCode()) + ":" + v.toChars());
    // Keys follow the positions after a conversion: element 0 sits under "0" and element 1 under
    // "1". Checked here, so that callers of the helper test the keys along with the values.
    EXPECT_STREQ(a.keyAt(i).chars(), std::to_string(i).c_str());
  }
  return out;
}

TEST(TypedConversions, FromTypedArrays) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    Array array;
    Strings expected;
  };
  const Case cases[] = {
      {"ints become numbers", Array(ints({5, -7})), {"2:5", "2:-7"}},
      {"texts become text values, nil the empty text", Array(texts({"a", nullptr})), {"16:a", "16:"}},
      {"other kinds become false", Array(ints({1, 2}, kNatural)), {"6:false", "6:false"}},
      {"objects become false", Array(ints({1}, kObject)), {"6:false"}},
      {"empty", Array(IntArray()), {}},
      {"reals become numbers", Array(reals({1.5, -2}, kReal)), {"2:1.5", "2:-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(described(c.array), c.expected);
    // The next free key equals the element count: two elements use 0 and 1 and leave 2, an empty
    // array leaves 0.
    EXPECT_EQ(c.array.nextKey(), static_cast<int32_t>(c.expected.size()));
  }
}

TEST(TypedConversions, AssignmentReplacesTheContent) {
  const char* argv[] = {"prog", "-r", nullptr};
  Array a(argv);
  // Moves the cursor off its start, so the later check for 0 shows that assignment rewinds it.
  a.next();
  a = ints({3});
  EXPECT_EQ(described(a), (std::vector<std::string>{"2:3"}));
  EXPECT_EQ(a.nextKey(), 1);
  EXPECT_EQ(a.cursor(), 0);
  // Two reals over one int: the next key becomes 2 rather than 3, so the new elements do not
  // continue after the old key 0.
  a = reals({0.5, 0.25});
  EXPECT_EQ(described(a), (std::vector<std::string>{"2:0.5", "2:0.25"}));
  EXPECT_EQ(a.nextKey(), 2);
}

}  // namespace
}  // namespace mg
