/*
 * Checks how a Dyn carries a typed array: construction and assignment take a copy of the array,
 * and the value then reports its kind and size and prints it in a short and a long form. Copying
 * the Dyn itself is different, as the copy shares the pointer and counts as a plain object. Since
 * no Dyn frees the array, the tests release it through the value that holds it.
 */
#include "runtime/typed/typed_dyn.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "runtime/values/dyn.hpp"
#include "typed/typed_support.hpp"

namespace mg {
namespace {

using namespace typedtest;

// No Dyn releases the typed array it holds; the tests give it back themselves.
void releasePayload(const Dyn& d) {
  // Both deletes run whatever the kind is. The pointer for the array class not held has to be
  // null, which delete ignores.
  delete d.intArrayPointer();
  delete d.realArrayPointer();
}

std::string streamed(const Dyn& d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

TEST(TypedDyn, HoldsACopyOfTheArray) {
  struct Case {
    const char* name;
    Dyn value;
    Kind kind;
    int32_t size;
    const char* shortForm;
    const char* longForm;
  };
  const Case cases[] = {
      {"int array", Dyn(ints({5, 7})), Kind::intArray, 2, "(0:5, 1:7)", "Array of int(\n   0 : 5\n   1 : 7\n)\n"},
      {"text array", Dyn(texts({"a"})), Kind::intArray, 1, "(0:a)", "Array of text(\n   0 : a\n)\n"},
      {"empty int array", Dyn(IntArray()), Kind::intArray, 0, "()", "Array of object(\n)\n"},
      {"real array", Dyn(reals({1.5, 2}, kReal)), Kind::realArray, 2, "(0:1.5, 1:2)",
       "Array of real(\n   0 : 1.5\n   1 : 2\n)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.size(), c.size);
    EXPECT_EQ(typedSize(c.value), c.size);
    EXPECT_EQ(streamed(c.value), c.shortForm);
    std::ostringstream out;
    EXPECT_TRUE(writeTypedShort(out, c.value));
    EXPECT_EQ(out.str(), c.shortForm);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(printTypedLong(c.value));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.longForm);
    // printLine reaches the same long form through Dyn's typed hooks.
    testing::internal::CaptureStdout();
    c.value.printLine();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.longForm);
    // The conversions of Dyn give these kinds no characters of their own.
    EXPECT_STREQ(c.value.toChars(), "false");
    // True for the two-element arrays as well, so size() and not isEmpty() tells whether there are
    // elements.
    EXPECT_TRUE(c.value.isEmpty());
    releasePayload(c.value);
  }
}

TEST(TypedDyn, CopiesShareThePayloadAsAnObject) {
  IntArray source = ints({1, 2});
  // Moves the source's cursor, so that the check for 0 below shows the held copy starting afresh.
  source.next();
  Dyn value(source);
  source.push(3);  // the value holds its own copy
  ASSERT_NE(value.intArrayPointer(), nullptr);
  EXPECT_EQ(value.intArrayPointer()->size(), 2);
  EXPECT_EQ(value.intArrayPointer()->cursor(), 0);

  Dyn copy(value);
  EXPECT_EQ(copy.kind(), Kind::object);
  EXPECT_EQ(copy.objectPointer(), value.intArrayPointer());
  EXPECT_EQ(streamed(copy), "Object");
  EXPECT_EQ(typedSize(copy), -1);
  std::ostringstream out;
  EXPECT_FALSE(writeTypedShort(out, copy));
  EXPECT_FALSE(printTypedLong(Dyn(3)));
  // One release serves both values, because copy points to the same array.
  releasePayload(value);
}

TEST(TypedDyn, AssignmentGivesTheTypedKind) {
  Dyn value("text");
  value = reals({4.5});
  EXPECT_EQ(value.kind(), Kind::realArray);
  EXPECT_EQ(streamed(value), "(0:4.5)");
  // Kept because the next assignment puts a new copy into the value, and the old array can then be
  // reached only through this pointer.
  RealArray* first = value.realArrayPointer();
  // Assigning the value's own array: copied before anything is released.
  value = *first;
  EXPECT_EQ(value.kind(), Kind::realArray);
  EXPECT_EQ(streamed(value), "(0:4.5)");
  delete first;
  releasePayload(value);

  value = ints({8});
  EXPECT_EQ(value.kind(), Kind::intArray);
  EXPECT_EQ(value.size(), 1);
  releasePayload(value);
}

}  // namespace
}  // namespace mg
