/*
 * Runs the console functions against the real standard streams: feedStdin puts a temporary file
 * behind stdin, and gtest captures what is written to stdout. Successive input calls read on from
 * the same stream, so an expected value depends on the calls before it. The tests fix the form of
 * the prompt, how lines longer than the limits are divided, and what comes back at the end of
 * input.
 */
#include "runtime/util/console.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace mg {
namespace {

// Owns the returned buffer, so it is freed with delete[] once its characters are copied; s must
// not be null.
std::string take(char* s) {
  std::unique_ptr<char[]> owner(s);
  return std::string(s);
}

// Makes standard input read the given bytes, from a temporary file.
void feedStdin(const std::string& bytes) {
  char path[] = "/tmp/mg_console_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_NE(fd, -1);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
  // The open stream keeps the data readable after the name is gone, so no file is left behind.
  unlink(path);
}

TEST(ConsoleTest, PrintLineWritesALineBreak) {
  testing::internal::CaptureStdout();
  int status = printLine("hello");
  printLine("");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n\n");
  EXPECT_GE(status, 0);
}

TEST(ConsoleTest, InputLineReadsLinesWithoutTheirBreak) {
  const std::string longLine(300, 'x');
  feedStdin("first\n\n" + longLine + "\nafter\nlast");
  testing::internal::CaptureStdout();
  std::string first = take(inputLine("Name? "));
  std::string empty = take(inputLine(""));
  std::string cut = take(inputLine(""));
  std::string after = take(inputLine(""));
  std::string last = take(inputLine(""));
  // The end of input gives the same empty string as an empty line, so the result alone does not
  // tell them apart.
  std::string atEnd = take(inputLine(""));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Name? ");
  EXPECT_EQ(first, "first");
  EXPECT_EQ(empty, "");
  // A long line is cut at 255 characters and its rest is not read as the next line.
  EXPECT_EQ(cut, std::string(255, 'x'));
  EXPECT_EQ(after, "after");
  EXPECT_EQ(last, "last");
  EXPECT_EQ(atEnd, "");
}

TEST(ConsoleTest, InputTextKeepsTheLineBreak) {
  const std::string longLine(300, 'y');
  feedStdin("abc\n" + longLine + "\n");
  testing::internal::CaptureStdout();
  std::string first = take(inputText("Text?"));
  // An empty prompt still writes its blank: the three calls with one add three to the blank after
  // "Text?", four in all.
  std::string head = take(inputText(""));
  std::string rest = take(inputText(""));
  std::string atEnd = take(inputText(""));
  // The prompt is followed by one blank.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Text?    ");
  EXPECT_EQ(first, "abc\n");
  // At most 254 characters per read; the rest of the line comes with the next one.
  EXPECT_EQ(head, std::string(254, 'y'));
  // 300 characters less the 254 already read leave 46, and the line break is kept.
  EXPECT_EQ(rest, std::string(46, 'y') + "\n");
  EXPECT_EQ(atEnd, "");
}

TEST(ConsoleTest, InputRealReadsTheLeadingNumber) {
  struct Case {
    const char* line;
    double want;
  };
  const Case cases[] = {
      {"2.5\n", 2.5},
      {"  -3e2 apples\n", -300.0},
      {"abc\n", 0.0},
      {"7", 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Reopening stdin gives each case its own input and clears an end-of-file state left by the
    // case before.
    feedStdin(c.line);
    testing::internal::CaptureStdout();
    double value = inputReal("n:");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n: ");
    EXPECT_DOUBLE_EQ(value, c.want);
  }
  feedStdin("");
  testing::internal::CaptureStdout();
  EXPECT_EQ(inputReal("n:"), 0.0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace mg
