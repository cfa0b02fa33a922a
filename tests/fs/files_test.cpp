/*
 * Runs the file functions on real files in a temporary directory and compares what they return,
 * write and report with tables of expected results. Some results pass through global state:
 * opening sets runtimeStatus, and reading a status fills fileStatus, so the tests give these a
 * known value first and look at them after the call. In the tests of writing, line reading and
 * byte reading, the cases share one open stream, so each case starts where the one before left off
 * and their order matters. Links, pipes and permission bits are tested only outside Windows.
 */
#include "runtime/fs/files.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/fs/directories.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/globals.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include <winioctl.h>  // after windows.h, which temp_dir.hpp includes
#endif

namespace {

// Sets or removes an environment variable for this process, its C library included.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  // An empty value makes _putenv_s remove the variable, which is how a null `value` is carried out
  // here.
  _putenv_s(name, value != nullptr ? value : "");
#else
  // The last argument lets setenv replace a value that is already there.
  if (value != nullptr) ::setenv(name, value, 1);
  else ::unsetenv(name);
#endif
}

// The kind is tested first, so booleanValue is asked only of a boolean; a status of another kind
// matches neither true nor false.
bool statusIs(bool expected) {
  return mg::runtimeStatus.kind() == mg::Kind::boolean && mg::runtimeStatus.booleanValue() == expected;
}

class FilesTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works without its
  // directory.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string at(const std::string& rel) const { return dir_.at(rel); }
  testsupport::TempDir dir_;
};

TEST_F(FilesTest, OpenFileSetsRuntimeStatusInEveryForm) {
  dir_.put("there", "x");
  const std::string there = at("there");
  const std::string missing = at("missing");
  struct Case {
    const char* what;
    std::FILE* (*open)(const std::string& path, const char* mode);
    std::string path;
    const char* mode;
    bool opens;
  };
  // The three lambdas pick different overloads of openFile: two C strings, two Texts, and a Text
  // with a C string. They capture nothing and so fit the function pointer in Case.
  auto chars = [](const std::string& p, const char* m) { return mg::openFile(p.c_str(), m); };
  auto texts = [](const std::string& p, const char* m) { return mg::openFile(mg::Text(p.c_str()), mg::Text(m)); };
  auto mixed = [](const std::string& p, const char* m) { return mg::openFile(mg::Text(p.c_str()), m); };
  const Case cases[] = {
      {"chars, existing", chars, there, "r", true},
      {"chars, missing", chars, missing, "r", false},
      {"texts, existing", texts, there, "rb", true},
      {"texts, missing", texts, missing, "r", false},
      {"mixed, new file", mixed, at("new"), "wb", true},
      {"mixed, missing dir", mixed, at("no/such"), "w", false},
      {"empty path", chars, "", "r", false},
      {"bad mode", chars, there, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The status starts as the opposite of what is expected, so an openFile that leaves it
    // untouched fails the check.
    mg::runtimeStatus = mg::Dyn(!c.opens);
    std::FILE* stream = c.open(c.path, c.mode);
    EXPECT_EQ(stream != nullptr, c.opens);
    EXPECT_TRUE(statusIs(c.opens));
    if (stream != nullptr) std::fclose(stream);
  }
}

TEST_F(FilesTest, WriteTextWritesExactlyTheCharacters) {
  std::FILE* out = mg::openFile(at("out").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  struct Case {
    const char* what;
    int32_t (*write)(std::FILE*, const char*);
    const char* text;
    // The expected result is 1 for text that was written and 0 for empty text; it is not a count
    // of characters.
    int32_t expected;
  };
  auto chars = [](std::FILE* f, const char* s) { return mg::writeText(f, s); };
  auto text = [](std::FILE* f, const char* s) { return mg::writeText(f, mg::Text(s)); };
  // The rows write to one stream in this order: "two" ends without a line feed, so " more\n"
  // completes it as "two more\n".
  const Case cases[] = {
      {"chars with CR LF", chars, "one\r\n", 1},
      {"text without line feed", text, "two", 1},
      {"empty chars", chars, "", 0},
      {"empty text", text, "", 0},
      {"text continues the line", text, " more\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.write(out, c.text), c.expected);
  }
  // Closing flushes the stream's buffer; read back earlier, the file could lack the last
  // characters.
  std::fclose(out);
  EXPECT_EQ(testsupport::readBytes(at("out")), "one\r\ntwo more\n");
  EXPECT_EQ(mg::writeText(nullptr, "x"), 0);
}

TEST_F(FilesTest, ReadLineComesInPiecesOf2047) {
  const std::string longLine = std::string(3000, 'a') + "\n";
  dir_.put("in", "first\r\n" + longLine + "last");
  std::FILE* in = mg::openFile(at("in").c_str(), "r");
  ASSERT_NE(in, nullptr);
  // The long line has 3001 characters with its line feed, so it comes as 2047 and then 954. "last"
  // has no line feed and still comes whole, and at the end of the file each further read gives an
  // empty text.
  const std::string expected[] = {"first\r\n", longLine.substr(0, 2047), longLine.substr(2047), "last", "", ""};
  for (const std::string& line : expected) {
    SCOPED_TRACE(line.size());
    mg::Text got = mg::readLine(in);
    // Built from the pointer and the length, so the comparison covers the full text that readLine
    // reports, CR and LF included.
    EXPECT_EQ(std::string(got.chars(), static_cast<std::size_t>(got.length())), line);
  }
  std::fclose(in);
  EXPECT_TRUE(mg::readLine(nullptr).isEmpty());
}

TEST_F(FilesTest, ReadLineOnAWriteOnlyStreamIsEmpty) {
  std::FILE* out = mg::openFile(at("w").c_str(), "w");
  ASSERT_NE(out, nullptr);
  // The stream is valid but open for writing only, so the read itself fails; the result is the
  // same empty text as for a null stream.
  EXPECT_TRUE(mg::readLine(out).isEmpty());
  std::fclose(out);
}

TEST_F(FilesTest, ReadBytesAndSeek) {
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  dir_.put("bytes", std::string("ab\0cdefgh", 9));
  std::FILE* in = mg::openFile(at("bytes").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  struct Case {
    int32_t seekTo;  // -1: no seek
    int32_t count;
    std::string expected;  // the whole buffer; a short read leaves zeros
  };
  // Without a seek the position carries on: 4 bytes are read from offset 0, 3 from offset 4, then
  // 5 are asked for at offset 7, where only "gh" is left of the 9 bytes.
  const Case cases[] = {
      {-1, 4, std::string("ab\0c", 4)},
      {-1, 3, "def"},
      {-1, 5, std::string("gh\0\0\0", 5)},  // only two bytes left
      {1, 2, std::string("b\0", 2)},
      {8, 1, "h"},
      {20, 2, std::string("\0\0", 2)},  // seeking past the end is allowed, reading is not
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    if (c.seekTo >= 0) {
      EXPECT_EQ(mg::seekFile(in, c.seekTo), 0);
    }
    // The buffer belongs to the caller and is released with delete[], hence the array form of
    // unique_ptr.
    std::unique_ptr<char[]> bytes(mg::readBytes(in, c.count));
    // This holds for a count of 0 too: the result is an empty buffer, not null.
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes.get(), static_cast<std::size_t>(c.count)), c.expected);
  }
  EXPECT_NE(mg::seekFile(in, -1), 0);
  std::fclose(in);
  // A null stream still gives a buffer of the size asked for, filled with zeros, so the caller has
  // something to release in this case as well.
  std::unique_ptr<char[]> none(mg::readBytes(nullptr, 3));
  EXPECT_EQ(std::string(none.get(), 3), std::string(3, '\0'));
}

TEST_F(FilesTest, FileTypesAndTests) {
  dir_.put("page.htm", "x");
  dir_.mkdirs("sub");

  struct Case {
    std::string path;
    // Spelled just as fileType returns it, "unknow" included, since the texts are compared
    // exactly.
    const char* type;
    bool exists;
  };
  std::vector<Case> cases = {
      {at("page.htm"), "file", true},      {at("sub"), "dir", true},
      {at("sub/"), "dir", true},           {at("missing"), "unknow", false},
      {at("page.htm/x"), "unknow", false}, {"", "unknow", false},
  };
#ifndef _WIN32
  // The targets are relative, so the system resolves them from the directory that holds the link,
  // not from the working directory.
  ASSERT_EQ(::symlink("sub", at("to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("page.htm", at("to-file").c_str()), 0);
  ASSERT_EQ(::symlink("missing", at("dangling").c_str()), 0);
  // Not every file system can hold a FIFO, so a refusal only leaves out the check at the end.
  const bool haveFifo = ::mkfifo(at("pipe").c_str(), 0600) == 0;
  cases.push_back({at("to-dir"), "link", true});  // so a recursive walk never follows it
  cases.push_back({at("to-dir/"), "dir", true});  // the separator names what the link leads to
  cases.push_back({at("to-file"), "file", true});
  cases.push_back({at("dangling"), "unknow", false});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(mg::fileType(c.path.c_str()).chars(), c.type);
    EXPECT_STREQ(mg::fileType(mg::Text(c.path.c_str())).chars(), c.type);
    // Both tests must agree with the type text. For "to-dir", of type "link", isDirectory and
    // isFile are both false while fileExists is true.
    EXPECT_EQ(mg::isDirectory(c.path.c_str()), std::strcmp(c.type, "dir") == 0);
    EXPECT_EQ(mg::isFile(c.path.c_str()), std::strcmp(c.type, "file") == 0);
    EXPECT_EQ(mg::fileExists(c.path.c_str()), c.exists);
    EXPECT_EQ(mg::fileExists(mg::Text(c.path.c_str())), c.exists);
  }
#ifndef _WIN32
  if (haveFifo) {
    // Opening a FIFO for reading would wait for a writer; it is neither file nor dir.
    EXPECT_STREQ(mg::fileType(at("pipe").c_str()).chars(), "unknow");
    // A type of "unknow" does not mean that the path is missing: fileExists is true for the pipe.
    EXPECT_TRUE(mg::fileExists(at("pipe").c_str()));
  }
#endif
}

TEST_F(FilesTest, UnreadableFileIsUnknownButExists) {
#ifdef _WIN32
  GTEST_SKIP() << "a file is made unreadable with permission bits, which Windows does not have";
#else
  dir_.put("secret", "x");
  ASSERT_EQ(::chmod(at("secret").c_str(), 0), 0);
  // The child below changes to another user, who must be able to pass through this directory;
  // otherwise the file could not even be found, and fileExists would fail for the wrong reason.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string secret = at("secret");
  auto check = [&secret] {
    // The file cannot be opened but can be found: fileExists is true, whereas pathExists, like
    // isFile, is false.
    return std::strcmp(mg::fileType(secret.c_str()).chars(), "unknow") == 0 && !mg::isFile(secret.c_str()) &&
           mg::fileExists(secret.c_str()) && !mg::pathExists(secret.c_str());
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // Root reads every file, so the check runs in a child that gave up root.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The group goes first, because after setuid the process would no longer have the right to
    // change it. Exit code 2 means that root could not be given up, which the parent turns into a
    // skip; 0 and 1 carry the result of the check. _exit leaves without running the destructors
    // and exit handlers that the child copied from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only for a child that exited by itself, not for one ended by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot drop root here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST_F(FilesTest, ReadFileStatusFillsTheRecord) {
  dir_.put("five", "12345");
  // The access time comes first, then the modification time; they differ so that a swap of the two
  // fields would show.
  struct utimbuf times = {1000000000, 1234567890};
  ASSERT_EQ(::utime(at("five").c_str(), &times), 0);
  struct stat st {};
  ASSERT_EQ(::stat(at("five").c_str(), &st), 0);

  ASSERT_TRUE(mg::readFileStatus(at("five").c_str()));
  EXPECT_EQ(mg::fileStatus.size, 5);
  EXPECT_EQ(mg::fileStatus.modifyTime, 1234567890);
  EXPECT_EQ(mg::fileStatus.accessTime, 1000000000);
  // The record keeps only the low 16 bits of the mode and, below, of the inode: an inode of 70000
  // would be stored as 4464.
  EXPECT_EQ(mg::fileStatus.mode, static_cast<std::uint16_t>(st.st_mode));
  EXPECT_EQ(mg::fileStatus.links, 1);
#ifdef _WIN32
  // The C library's stat has no inode and gives the creation time as st_ctime: the inode
  // is the file index the system keeps.
  const HANDLE file = ::CreateFileA(at("five").c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool gotInfo = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  ASSERT_TRUE(gotInfo);
  EXPECT_EQ(mg::fileStatus.inode, static_cast<std::uint16_t>(info.nFileIndexLow));
#else
  EXPECT_EQ(mg::fileStatus.inode, static_cast<std::uint16_t>(st.st_ino));
  EXPECT_EQ(mg::fileStatus.changeTime, static_cast<std::int64_t>(st.st_ctime));
#endif
  // fileSize and fileTime take the path themselves and give the same numbers as the record, the
  // size as a double.
  EXPECT_EQ(mg::fileSize(at("five").c_str()), 5.0);
  EXPECT_EQ(mg::fileTime(at("five").c_str()), 1234567890);
}

TEST_F(FilesTest, FailedStatusReportsAndKeepsTheRecord) {
  dir_.put("five", "12345");
  // Fills the record with a known size, so that the loop can see whether a failed call changes it.
  ASSERT_TRUE(mg::readFileStatus(at("five").c_str()));
  const std::string missing = at("missing");
  struct Case {
    const char* what;
    // One result type for the whole table: the bool and the time are converted to double, which
    // holds these values exactly.
    double (*call)(const char*);
    double expected;
  };
  const Case cases[] = {
      {"readFileStatus", [](const char* p) { return mg::readFileStatus(p) ? 1.0 : 0.0; }, 0.0},
      {"fileSize", [](const char* p) { return mg::fileSize(p); }, 0.0},
      {"fileTime", [](const char* p) { return static_cast<double>(mg::fileTime(p)); }, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(missing.c_str()), c.expected);
    // The message must go to standard error alone, so both streams are captured and this one has
    // to stay empty.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open " + missing + "\n");
    EXPECT_EQ(mg::fileStatus.size, 5) << "a failed read leaves the record alone";
  }
}

// Gives the file `path` the size `size` without writing its bytes: a sparse file where the
// file system has them. On Windows off_t holds 32 bits, so the size is set through the system:
// the file is marked sparse first (a file system without sparse files, as under Wine, where
// the host's are sparse anyway, refuses the mark and the size is set all the same).
bool setSize(const std::string& path, std::int64_t size) {
#ifdef _WIN32
  const HANDLE h = ::CreateFileW(testsupport::detail::systemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const bool sparse = ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
  LARGE_INTEGER end;
  end.QuadPart = size;
  // SetEndOfFile puts the end where the file pointer stands, so the pointer is moved first. The
  // result is kept in a variable so that the handle is closed whether or not this worked.
  const bool sized =
      (sparse || testsupport::underWine()) && ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
  ::CloseHandle(h);
  return sized;
#else
  // truncate also lengthens a file; the added part reads as zeros.
  return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
#endif
}

TEST_F(FilesTest, SizeKeepsOnlyItsLow32Bits) {
  struct Case {
    std::int64_t size;
    double expected;
  };
  // The low 32 bits are read as a signed number: 2^31 - 1 is unchanged, 2^31 turns into
  // -2147483648, and 2^32 + 7 leaves 7.
  const Case cases[] = {
      {(std::int64_t{1} << 31) - 1, 2147483647.0},
      {std::int64_t{1} << 31, -2147483648.0},
      {(std::int64_t{1} << 32) + 7, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // setSize works only on a file that exists, so an empty one is put there first.
    dir_.put("sparse", "");
    if (!setSize(at("sparse"), c.size)) {
      // The skip leaves the whole test, so the cases after this one are not tried either.
      GTEST_SKIP() << "this file system holds no sparse file of " << c.size << " bytes";
    }
    EXPECT_EQ(mg::fileSize(at("sparse").c_str()), c.expected);
  }
}

TEST_F(FilesTest, ReportCannotOpenGoesToStandardError) {
  testing::internal::CaptureStderr();
  mg::reportCannotOpen("some/where.htm");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open some/where.htm\n");
}

TEST(TimeTextTest, LocalFieldsWithAFixedSuffix) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because changing TZ later may invalidate the pointer from getenv. After that,
  // `saved` serves only to tell an unset variable from an empty one.
  const std::string savedValue = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    int32_t seconds;
    const char* expected;
  };
  // In these zone texts the number is what must be added to local time to reach UTC: EST5 shows
  // second 0 as 19:00 on the day before, JST-9 as 09:00. The other rows cover the last second of a
  // day, a leap day, a time before 1970 and both ends of int32_t.
  const Case cases[] = {
      {"UTC0", 0, "1970-01-01T00:00:00+00:00"},         {"UTC0", 86399, "1970-01-01T23:59:59+00:00"},
      {"UTC0", 951782400, "2000-02-29T00:00:00+00:00"}, {"UTC0", -1, "1969-12-31T23:59:59+00:00"},
      {"UTC0", INT32_MAX, "2038-01-19T03:14:07+00:00"}, {"UTC0", INT32_MIN, "1901-12-13T20:45:52+00:00"},
      {"EST5", 0, "1969-12-31T19:00:00+00:00"},  // local fields, suffix unchanged
      {"JST-9", 0, "1970-01-01T09:00:00+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
    setVariable("TZ", c.zone);
    // timeText hands over a new array with each call, which the unique_ptr releases with delete[].
    std::unique_ptr<char[]> text(mg::timeText(c.seconds));
    EXPECT_STREQ(text.get(), c.expected);
  }
  // Puts TZ back, or removes it if it was not set, and then has the C library read it again, so
  // that later tests in this process do not run in the last zone of the table.
  setVariable("TZ", saved != nullptr ? savedValue.c_str() : nullptr);
  ::tzset();
}

}  // namespace
