#include "runtime/util/process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace mg {
namespace {

#ifdef _WIN32
// A death test's statement runs in a new start of this program, whose fixture is a new one:
// it takes the file the parent made from this variable.
constexpr char kOutputVariable[] = "MG_PROCESS_TEST_OUTPUT";
#endif

// A file that the child process sends its standard output to, read back by the parent.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    if (const char* inherited = std::getenv(kOutputVariable); inherited != nullptr && *inherited != '\0') {
      path_ = inherited;
      return;
    }
    const char* temp = std::getenv("TEMP");
    std::string pattern = std::string(temp != nullptr ? temp : ".") + "\\mg_process_XXXXXX";
#else
    std::string pattern = "/tmp/mg_process_XXXXXX";
#endif
    int fd = mkstemp(pattern.data());
    ASSERT_NE(fd, -1);
    close(fd);
    path_ = pattern;
#ifdef _WIN32
    _putenv_s(kOutputVariable, path_.c_str());
#endif
  }
  void TearDown() override {
    unlink(path_.c_str());
#ifdef _WIN32
    _putenv_s(kOutputVariable, "");
#endif
  }

  // Binary, so the bytes the program writes reach the file unchanged.
  void redirectStdout() const {
    if (std::freopen(path_.c_str(), "wb", stdout) == nullptr) std::_Exit(99);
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
