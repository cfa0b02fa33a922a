#include "runtime/util/process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace mg {
namespace {

// A file that the child process sends its standard output to, read back by the parent.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mg_process_XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_NE(fd, -1);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { unlink(path_.c_str()); }

  void redirectStdout() const {
    if (std::freopen(path_.c_str(), "w", stdout) == nullptr) std::_Exit(99);
  }

  std::string output() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string path_;
};

TEST_F(ProcessTest, DieWritesTheMessageAndExitsWithOne) {
  EXPECT_EXIT(
      {
        redirectStdout();
        // Buffered output from before the call is flushed on the way out.
        std::printf("pending ");
        die("boom");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(output(), "pending boom\n");
}

TEST_F(ProcessTest, DieWithText) {
  EXPECT_EXIT(
      {
        redirectStdout();
        die(Text("gone"));
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(output(), "gone\n");
}

TEST_F(ProcessTest, QuitExitsWithZeroAndPrintsNothing) {
  EXPECT_EXIT(
      {
        redirectStdout();
        std::printf("before");
        quit();
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(output(), "before");
}

}  // namespace
}  // namespace mg
