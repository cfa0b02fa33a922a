#include "runtime/platform/file_replacer.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"

namespace {

using mg::platform::FileReplacer;
using testsupport::TempDir;

bool replaceWith(const std::string& path, const std::string& bytes, std::string* reason = nullptr) {
  FileReplacer out;
  bool ok = out.begin(path.c_str()) && out.write(bytes.data(), bytes.size()) && out.commit();
  if (reason != nullptr) *reason = out.reason();
  return ok;
}

TEST(FileReplacer, RefusesWhatItCannotReplace) {
  struct Case {
    const char* name;
    std::string path;  // relative to the temporary folder
    std::string reason;
  };
  const Case cases[] = {
      {"missing file", "missing.html", "No such file or directory"},
      {"directory", "folder", "not a regular file"},
      {"device", "/dev/null", "not a regular file"},
      {"missing folder", "gone/page.html", "No such file or directory"},
      {"dangling link", "dangling.html", "No such file or directory"},
  };
  TempDir dir;
  dir.mkdirs("folder");
  ASSERT_EQ(::symlink("nowhere.txt", dir.at("dangling.html").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(replaceWith(c.path[0] == '/' ? c.path : dir.at(c.path), "new", &reason));
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"dangling.html", "folder"}));
}

TEST(FileReplacer, ReplacesAndKeepsModeLinksAndHardLinks) {
  TempDir dir;
  dir.put("plain.html", "old");
  ASSERT_EQ(::chmod(dir.at("plain.html").c_str(), 0604), 0);
  dir.put("real.txt", "old");
  ASSERT_EQ(::symlink("real.txt", dir.at("link.html").c_str()), 0);
  dir.put("one.txt", "old old old");
  ASSERT_EQ(::link(dir.at("one.txt").c_str(), dir.at("two.txt").c_str()), 0);
  const std::string big(700000, 'n');  // larger than the write buffer

  EXPECT_TRUE(replaceWith(dir.at("plain.html"), big));
  EXPECT_TRUE(replaceWith(dir.at("link.html"), "via link"));
  EXPECT_TRUE(replaceWith(dir.at("one.txt"), "short"));

  EXPECT_EQ(dir.get("plain.html"), big);
  struct stat st {};
  ASSERT_EQ(::stat(dir.at("plain.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(::lstat(dir.at("link.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.get("real.txt"), "via link");
  EXPECT_EQ(dir.get("two.txt"), "short");
  ASSERT_EQ(::stat(dir.at("two.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(testsupport::namesIn(dir.path()),
            (std::vector<std::string>{"link.html", "one.txt", "plain.html", "real.txt", "two.txt"}));
}

TEST(FileReplacer, AbandonedReplacementLeavesNoTrace) {
  TempDir dir;
  dir.put("page.html", "old");
  {
    FileReplacer out;
    ASSERT_TRUE(out.begin(dir.at("page.html").c_str()));
    ASSERT_TRUE(out.write("new", 3));
  }
  EXPECT_EQ(dir.get("page.html"), "old");
  EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"page.html"}));
}

// The directory is locked between the writes and the commit: the page stays
// as it was and no temporary file is left. Runs as an unprivileged user (the
// user "nobody" in a child when the tests run as root), since root passes
// every permission check.
TEST(FileReplacer, DirectoryLockedBeforeTheCommit) {
  TempDir dir;
  dir.mkdirs("site");
  dir.put("site/page.html", "old");
  auto attempt = [&]() -> int {
    FileReplacer out;
    if (!out.begin(dir.at("site/page.html").c_str()) || !out.write("new", 3)) return 3;
    if (::chmod(dir.at("site").c_str(), 0555) != 0) return 4;
    if (out.commit()) return 5;
    return out.reason() == "Permission denied" ? 0 : 6;
  };
  int result;
  if (::geteuid() != 0) {
    result = attempt();
  } else {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.at("site").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.at("site/page.html").c_str(), 65534, 65534), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
      ::_exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    result = WEXITSTATUS(status);
    if (result == 126) GTEST_SKIP() << "could not switch to the user nobody";
  }
  ::chmod(dir.at("site").c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.get("site/page.html"), "old");
  EXPECT_EQ(testsupport::namesIn(dir.at("site")), (std::vector<std::string>{"page.html"}));
}

TEST(FileReplacer, TerminationSignalRemovesTheTemporaryFile) {
  struct Case {
    int signal;
  };
  const Case cases[] = {{SIGTERM}, {SIGINT}, {SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    dir.put("page.html", "old");
    pid_t pid = ::fork();
    if (pid == 0) {
      mg::platform::installReplaceCleanup();
      FileReplacer out;
      if (!out.begin(dir.at("page.html").c_str()) || !out.write("new", 3)) ::_exit(3);
      ::raise(c.signal);
      ::_exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(dir.get("page.html"), "old");
    EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"page.html"}));
  }
}

}  // namespace
