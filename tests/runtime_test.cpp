// The umbrella header alone is enough to write a program against the runtime.
#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

TEST(Runtime, UmbrellaHeaderGivesTheWholeRuntime) {
  mg::Array lines;
  lines.pushText("alpha\n");
  lines.pushText("beta\n");
  mg::Dyn value(lines);
  EXPECT_EQ(value.size(), 2);
  EXPECT_STREQ(mg::runtimeVersion(), "0.1.0");
  mg::IntArray numbers;
  EXPECT_EQ(numbers.size(), 0);
}
