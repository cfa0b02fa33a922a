/*
 * Checks wrappers over system calls for directories, files, streams and local time. Failures come
 * back as a status whose code is an errno value and whose message gives the action, the path and
 * the system's text. Some tests change the working directory or TZ, which belong to the whole
 * process, so these need restoring for the tests that follow.
 */
#include "runtime/platform/os.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;

// Sets or removes an environment variable for this process, its C library included.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  // _putenv_s() removes a variable that is given an empty value, so null and "" do the same here;
  // setenv() below keeps an empty value as a set variable.
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) ::setenv(name, value, 1);
  else ::unsetenv(name);
#endif
}

TEST(OsTest, FailuresGiveMessagesWithContext) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.mkdirs("full/inner");
  dir.put("file", "x");
  const std::string full = dir.at("full");
  const std::string missing = dir.at("missing");
  const std::string file = dir.at("file");

  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the directory comes in as a
    // parameter.
    platform::Status (*call)(const testsupport::TempDir&);
    int error;
    std::string expected;
  };
  const Case cases[] = {
      {"remove a directory that is not empty",
       [](const testsupport::TempDir& d) { return platform::removeDirectory(d.at("full").c_str()); }, ENOTEMPTY,
       "cannot remove directory '" + full + "': Directory not empty"},
      {"change into a missing directory",
       [](const testsupport::TempDir& d) { return platform::changeDirectory(d.at("missing").c_str()); }, ENOENT,
       "cannot change to directory '" + missing + "': No such file or directory"},
      {"create a directory that exists",
       [](const testsupport::TempDir& d) { return platform::makeDirectory(d.at("file").c_str()); }, EEXIST,
       "cannot create directory '" + file + "': File exists"},
      {"unlink a directory", [](const testsupport::TempDir& d) { return platform::unlinkFile(d.at("full").c_str()); },
       EISDIR, "cannot remove file '" + full + "': Is a directory"},
      {"rename a missing file",
       [](const testsupport::TempDir& d) { return platform::renameEntry(d.at("missing").c_str(), d.at("x").c_str()); },
       ENOENT, "cannot rename '" + missing + "': No such file or directory"},
      {"open a missing file",
       [](const testsupport::TempDir& d) {
         // openStream() returns the stream and reports through its last argument, so the null is
         // checked here and the status handed on to fit the other rows.
         platform::Status status;
         EXPECT_EQ(platform::openStream(d.at("missing").c_str(), "r", &status), nullptr);
         return status;
       },
       ENOENT, "cannot open '" + missing + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the errno check below cannot pass on a value left by an earlier row.
    errno = 0;
    const platform::Status status = c.call(dir);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), c.error);
    EXPECT_EQ(errno, c.error) << "errno stays as the failure set it";
    EXPECT_EQ(status.message(), c.expected);
  }
}

TEST(OsTest, ProbingAFifoNeitherWaitsNorCountsAsReadable) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string fifo = dir.at("pipe");
  if (::mkfifo(fifo.c_str(), 0600) != 0) GTEST_SKIP() << "no FIFOs on this file system";
  // Without a writer a blocking open would hang this test for good.
  EXPECT_FALSE(platform::probeReadable(fifo.c_str()));
  // The FIFO exists and can be reached, so this check says yes where the probe for reading says
  // no.
  EXPECT_TRUE(platform::pathAccessible(fifo.c_str()));
#endif
}

TEST(OsTest, ProbeGivesTheStatusOfWhatItOpened) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.put("five", "12345");
  platform::StreamStatus status;
  bool statusRead = false;
  ASSERT_TRUE(platform::probeReadable(dir.at("five").c_str(), &status, &statusRead));
  EXPECT_TRUE(statusRead);
  EXPECT_EQ(status.size, 5);
  EXPECT_TRUE(S_ISREG(status.mode));
  EXPECT_EQ(status.links, 1u);

  // A second, separate open of the same file: equal inodes and times show that both ways report on
  // the file they opened.
  std::FILE* stream = std::fopen(dir.at("five").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  platform::StreamStatus fromStream;
  EXPECT_TRUE(platform::streamStatus(stream, fromStream).ok());
  std::fclose(stream);
  EXPECT_EQ(fromStream.inode, status.inode);
  EXPECT_EQ(fromStream.modifyTime, status.modifyTime);
}

TEST(OsTest, WorkingDirectoryThatWasRemovedCannotBeTold) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps the working directory open, so it cannot be removed";
#endif
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.mkdirs("gone");
  // Declared after dir and therefore destroyed before it, so the guard does its work while the
  // temporary directory still exists.
  testsupport::CwdGuard guard;
  ASSERT_TRUE(platform::changeDirectory(dir.at("gone").c_str()).ok());
  // On Linux an empty folder can be removed while a process stands in it, which leaves that
  // process with a working directory that has no path.
  ASSERT_TRUE(platform::removeDirectory(dir.at("gone").c_str()).ok());
  std::string out = "untouched";
  const platform::Status status = platform::currentDirectory(out);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(status.code(), ENOENT);
  EXPECT_NE(status.message().find("cannot read working directory"), std::string::npos);
}

TEST(OsTest, ReadStreamLineKeepsLineFeedAndReportsEndOfFile) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.put("lines", "ab\r\ncdef\nxyz");
  // Binary mode keeps the "\r" on Windows too, where text mode would turn "\r\n" into "\n".
  std::FILE* stream = std::fopen(dir.at("lines").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  struct Case {
    int expectedCount;
    std::string expectedText;
  };
  // A capacity of 4 holds three characters: "cdef\n" comes as "cde" then "f\n".
  const Case cases[] = {{3, "ab\r"}, {1, "\n"}, {3, "cde"}, {2, "f\n"}, {3, "xyz"}, {0, ""}, {0, ""}};
  // The stream keeps its position between rows, so their order is that of the file. "xyz" ends
  // without a line feed, and the second row with 0 checks that the end of file is reported again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedText);
    // Uninitialised in each round, so the empty text at the end of the file shows that the
    // terminator is written even when the count is 0.
    char buffer[4];
    EXPECT_EQ(platform::readStreamLine(stream, buffer, sizeof buffer), c.expectedCount);
    EXPECT_EQ(std::string(buffer), c.expectedText);
  }
  std::fclose(stream);
}

TEST(OsTest, LocalTimeFollowsTheTimeZoneSetLater) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because changing the variable can invalidate the pointer from getenv().
  const std::string savedValue = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    int hour;
    int day;
  };
  // Time 0 is midnight UTC on 1 January 1970. POSIX zone texts count hours west of UTC: "EST5"
  // gives 19:00 on 31 December and "JST-9" gives 09:00 on 1 January.
  const Case cases[] = {{"UTC0", 0, 1}, {"EST5", 19, 31}, {"JST-9", 9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // No tzset() follows here, so localTime() itself has to take up the new zone.
    setVariable("TZ", c.zone);
    std::tm out{};
    ASSERT_TRUE(platform::localTime(0, out));
    EXPECT_EQ(out.tm_hour, c.hour);
    EXPECT_EQ(out.tm_mday, c.day);
  }
  // The old pointer is only tested for null and the text comes from the copy. A variable that was
  // not set before is removed again.
  setVariable("TZ", saved != nullptr ? savedValue.c_str() : nullptr);
  ::tzset();
}

}  // namespace
