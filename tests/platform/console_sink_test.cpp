// The console sink's cut of what it has read: whole characters go to the
// console, the start of one cut by a read waits for its rest.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include "runtime/platform/windows/win32.hpp"

TEST(ConsoleSink, ShowsOnlyWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t whole;
  };
  const Case cases[] = {
      {"", 0},
      {"page.html updated\n", 18},
      {"caf\xC3\xA9", 5},              // é whole
      {"caf\xC3", 3},                  // é cut after its first byte
      {"\xE6\x97\xA5", 3},             // 日 whole
      {"\xE6\x97", 0},                 // 日 cut after two bytes
      {"a\xE6", 1},                    // 日 cut after one byte
      {"\xF0\x9F\x98\x80", 4},         // 😀 whole
      {"x\xF0\x9F\x98", 1},            // 😀 cut after three bytes
      {"\x80\x80\x80\x80", 4},         // no lead byte: shown as it is
      {"ab\xC3\xA9\xE6\x97\xA5z", 8},  // several, the last one ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mg::platform::win32::wholeCharacters(c.text), c.whole);
  }
}
#endif  // elsewhere the C library writes a terminal itself: no sink, nothing to test
