// Helpers shared by the value and array tests: an Array from a list of values, standard
// output captured around an action, and the runner of a table whose cases may print.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace mgtest {

// The values pushed in order, so keys read 0, 1, ...
inline mg::Array arrayOf(std::initializer_list<mg::Dyn> values) {
  mg::Array a;
  for (const mg::Dyn& v : values) a.push(v);
  return a;
}

// What the action printed on standard output.
inline std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// A table row: its name, what to run (it describes its result), the description expected,
// and what the run must print on standard output (the reports).
struct PrintingCase {
  const char* name;
  std::function<std::string()> run;
  std::string expected;
  std::string output;
};

inline void runTable(const std::vector<PrintingCase>& cases) {
  for (const PrintingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result;
    std::string printed = captured([&] { result = c.run(); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(printed, c.output);
  }
}

}  // namespace mgtest
