/*
 * Runs FileReplacer against real files in temporary folders. A replacement goes through begin,
 * write and commit in that order, and a replacer destroyed before commit must leave the old file
 * alone. After each attempt the tests look at the folder from outside: content, mode, links or
 * attributes, and the exact list of names, so a stray temporary file fails a test just as wrong
 * bytes do. Where a test has to change user or die by a signal, the attempt runs in a forked child
 * and the parent judges it by its wait status and by what is left on disk.
 */
#include "runtime/platform/file_replacer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#endif

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "support/temp_dir.hpp"

namespace {

using mg::platform::FileReplacer;
using testsupport::hardLink;
using testsupport::TempDir;

#ifdef _WIN32
using testsupport::detail::systemPath;
#endif

// How many names the file has; 0 when it cannot be told.
unsigned linkCount(const std::string& path) {
#ifdef _WIN32
  // Access 0 asks for the file's information only, and sharing everything keeps this open from
  // clashing with handles that others hold.
  const HANDLE file = ::CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool got = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return got ? info.nNumberOfLinks : 0;
#else
  struct stat st {};
  // A file reached by its path has at least one name, so 0 cannot be mistaken for a real count.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_nlink) : 0;
#endif
}

// The chain stops at the first step that fails, and the reason is copied while the replacer still
// exists. The replacer is destroyed on return, so callers that list the folder afterwards see it
// after any cleanup.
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
  std::vector<Case> cases = {
      {"missing file", "missing.html", "No such file or directory"},
      {"directory", "folder", "not a regular file"},
      {"missing folder", "gone/page.html", "No such file or directory"},
  };
  TempDir dir;
  dir.mkdirs("folder");
  // The names that must remain once every case has been refused: nothing added, nothing removed.
  std::vector<std::string> left = {"folder"};
#ifndef _WIN32
  cases.push_back({"device", "/dev/null", "not a regular file"});
  cases.push_back({"dangling link", "dangling.html", "No such file or directory"});
  // The link's target does not exist, so following it fails just as a missing file does, while the
  // link itself must survive.
  ASSERT_EQ(::symlink("nowhere.txt", dir.at("dangling.html").c_str()), 0);
  // Comparing vectors depends on order, and the expected names are in alphabetical order:
  // "dangling.html" comes before "folder".
  left.insert(left.begin(), "dangling.html");
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    // An absolute path such as /dev/null is used as it is; the others are taken inside the
    // temporary folder.
    EXPECT_FALSE(replaceWith(c.path[0] == '/' ? c.path : dir.at(c.path), "new", &reason));
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_EQ(testsupport::namesIn(dir.path()), left);
}

TEST(FileReplacer, ReplacesAndKeepsModeLinksAndHardLinks) {
  TempDir dir;
  dir.put("plain.html", "old");
  dir.put("one.txt", "old old old");
  ASSERT_TRUE(hardLink(dir.at("one.txt"), dir.at("two.txt")));
  const std::string big(700000, 'n');  // larger than the write buffer
  std::vector<std::string> names = {"one.txt", "plain.html", "two.txt"};
#ifndef _WIN32
  // 0604 gives the group less than others, a mode that a newly made file would hardly have by
  // chance.
  ASSERT_EQ(::chmod(dir.at("plain.html").c_str(), 0604), 0);
  dir.put("real.txt", "old");
  ASSERT_EQ(::symlink("real.txt", dir.at("link.html").c_str()), 0);
  names = {"link.html", "one.txt", "plain.html", "real.txt", "two.txt"};
#endif

  EXPECT_TRUE(replaceWith(dir.at("plain.html"), big));
  // Going from 11 bytes to 5 also checks that the file is cut: without that it would read "shortld
  // old".
  EXPECT_TRUE(replaceWith(dir.at("one.txt"), "short"));

  EXPECT_EQ(dir.get("plain.html"), big);
  // Read through the name that was not passed to the replacer. New content here and a count of 2
  // show that both names still share one file.
  EXPECT_EQ(dir.get("two.txt"), "short");
  EXPECT_EQ(linkCount(dir.at("two.txt")), 2u);
#ifndef _WIN32
  EXPECT_TRUE(replaceWith(dir.at("link.html"), "via link"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.at("plain.html").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(::lstat(dir.at("link.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.get("real.txt"), "via link");
#endif
  EXPECT_EQ(testsupport::namesIn(dir.path()), names);
}

#ifdef _WIN32
// The new content gets the old file's hidden, system and not-indexed attributes.
TEST(FileReplacer, KeepsTheAttributes) {
  // The archive bit marks a page changed since its last backup: set when the
  // content changes, kept as it was when it does not. The others stay.
  const DWORD seen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
  struct Case {
    DWORD before;
    const char* content;
    DWORD after;
  };
  // "olden" begins with the old content, so a comparison that stopped after three bytes would miss
  // the change and leave the archive bit clear. "old" is the unchanged content, so its rows expect
  // the attributes they started with.
  const Case cases[] = {
      {FILE_ATTRIBUTE_HIDDEN, "new", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, "new",
       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, "new", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE, "new", FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE, "old", FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_NORMAL, "new", FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_NORMAL, "old", 0},
      {FILE_ATTRIBUTE_NORMAL, "olden", FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_HIDDEN, "old", FILE_ATTRIBUTE_HIDDEN},
  };
  std::vector<std::string> notKept;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + c.content);
    TempDir dir;
    dir.put("page.html", "old");
    const std::wstring page = systemPath(dir.at("page.html"));
    ASSERT_NE(::SetFileAttributesW(page.c_str(), c.before), 0);
    // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, and it lies outside the compared
    // bits, so it counts as 0 here.
    const DWORD before = c.before == FILE_ATTRIBUTE_NORMAL ? 0 : c.before;
    // No case sets the read-only bit, yet it is among the compared bits, so it is also checked to
    // stay clear.
    const DWORD got = ::GetFileAttributesW(page.c_str()) & seen;
    // Some file systems show every file with the archive bit: there only
    // the other bits tell.
    const DWORD told = (got & FILE_ATTRIBUTE_ARCHIVE) != (before & FILE_ATTRIBUTE_ARCHIVE)
                           ? seen & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)
                           : seen;
    // With HIDDEN set and HIDDEN plus ARCHIVE read back, the archive bit is left out of the
    // comparison and the case goes on. If HIDDEN itself is missing, the case is passed over.
    if ((got & told) != (before & told)) {
      // This file system does not keep them: the case tells nothing here.
      notKept.push_back(std::to_string(c.before));
      continue;
    }
    if (told != seen) notKept.push_back(std::to_string(c.before) + " without the archive bit");
    EXPECT_TRUE(replaceWith(dir.at("page.html"), c.content));
    EXPECT_EQ(dir.get("page.html"), c.content);
    EXPECT_EQ(::GetFileAttributesW(page.c_str()) & told, c.after & told);
    EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"page.html"}));
  }
  // A case adds at most one entry, since the first push is followed by continue.
  if (notKept.size() == std::size(cases)) GTEST_SKIP() << "this file system keeps none of the attributes";
  for (const std::string& attributes : notKept) std::cout << "not kept here: attributes " << attributes << "\n";
}
#endif

#ifndef _WIN32
// Counts the calls that change a file's owner or mode.
class ChangeCounter : public mg::platform::EnvWrapper {
 public:
  // The count goes up before the call is passed on, so an attempt that fails is counted too.
  int changeOwner(int fd, long user, long group) override {
    ++owners;
    return EnvWrapper::changeOwner(fd, user, group);
  }
  int changeMode(int fd, unsigned mode) override {
    ++modes;
    return EnvWrapper::changeMode(fd, mode);
  }
  int owners = 0;
  int modes = 0;
};

// The replaced file keeps owner, group and mode, and only what the new file was not made
// with is changed: a page like the ones the process makes costs no change at all.
TEST(FileReplacer, ChangesOnlyTheOwnerAndModeThatDiffer) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    unsigned mode;
    long user;  // the page's owner and group, given only when run as root (-1: kept)
    long group;
    int owners;  // the changes expected
    int modes;
  };
  // The 0600 and 0644 rows expect no mode change, so the plain permission bits must be right from
  // the moment the new file is made. Only the set-user-id bit in 04700 costs a call.
  const Case cases[] = {
      {"a page as the process makes it", 0600, -1, -1, 0, 0},
      {"a set-user-id bit the new file is not made with", 04700, -1, -1, 0, 1},
      {"another owner", 0644, 65534, 65534, 1, 0},
      {"another group", 0644, -1, 65534, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.user >= 0 || c.group >= 0) && !root) continue;
    TempDir dir;
    ASSERT_TRUE(dir.put("page.html", "old"));
    // chmod is not subject to the umask, so the page has exactly this mode however it was created.
    ASSERT_EQ(::chmod(dir.at("page.html").c_str(), c.mode), 0);
    if (c.user >= 0 || c.group >= 0) {
      // An id of -1 tells chown to leave that one as it is, so the "another group" row changes the
      // group alone.
      ASSERT_EQ(::chown(dir.at("page.html").c_str(), static_cast<uid_t>(c.user), static_cast<gid_t>(c.group)), 0);
    }
    struct stat before {};
    // The comparison uses what the page really has, since the owner and group depend on who runs
    // the tests.
    ASSERT_EQ(::stat(dir.at("page.html").c_str(), &before), 0);
    ChangeCounter counter;
    {
      // The override covers the replacement alone, and the counter is declared outside the block
      // so that it outlives the override and can be read afterwards.
      const mg::platform::EnvOverride use(counter);
      EXPECT_TRUE(replaceWith(dir.at("page.html"), "new"));
    }
    EXPECT_EQ(counter.owners, c.owners);
    EXPECT_EQ(counter.modes, c.modes);
    struct stat after {};
    ASSERT_EQ(::stat(dir.at("page.html").c_str(), &after), 0);
    EXPECT_EQ(dir.get("page.html"), "new");
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
}
#endif

TEST(FileReplacer, AbandonedReplacementLeavesNoTrace) {
  TempDir dir;
  dir.put("page.html", "old");
  {
    // The block ends without a commit, so the destructor alone has to undo the replacement.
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
#ifdef _WIN32
  GTEST_SKIP() << "a folder is locked with permission bits, which Windows does not have";
#else
  TempDir dir;
  dir.mkdirs("site");
  dir.put("site/page.html", "old");
  // Returns a number because a child can hand back only an exit status: 0 is the expected refusal,
  // 3 a failed begin or write, 4 a failed chmod, 5 a commit that went through, 6 a refusal for
  // another reason.
  auto attempt = [&]() -> int {
    FileReplacer out;
    if (!out.begin(dir.at("site/page.html").c_str()) || !out.write("new", 3)) return 3;
    // 0555 still lets the folder be listed and entered, but no entry can be created, renamed or
    // removed in it.
    if (::chmod(dir.at("site").c_str(), 0555) != 0) return 4;
    if (out.commit()) return 5;
    return out.reason() == "Permission denied" ? 0 : 6;
  };
  int result;
  if (::geteuid() != 0) {
    result = attempt();
  } else {
    // The child must be able to pass through the temporary folder as another user. It must also
    // own "site", both to create files there and to change its mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.at("site").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.at("site/page.html").c_str(), 65534, 65534), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      // The groups go first, because after setuid the process may no longer change them. 126
      // differs from every result of attempt, and _exit keeps the child from running the parent's
      // test teardown.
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
#endif
}

TEST(FileReplacer, TerminationSignalRemovesTheTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork (on Windows a run stopped by Ctrl+C: "
                  "KilledRun.CtrlCStopsBetweenPagesWithALineForEveryPageWritten)";
#else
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
      // Installed in the child only, and before begin, so the test process keeps its own signal
      // handling.
      mg::platform::installReplaceCleanup();
      FileReplacer out;
      // The signal arrives while the replacement is written but not committed. The replacer's
      // destructor never runs, so a clean folder cannot be its doing.
      if (!out.begin(dir.at("page.html").c_str()) || !out.write("new", 3)) ::_exit(3);
      ::raise(c.signal);
      ::_exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The process must still die by the signal it was sent: a cleanup that swallowed SIGTERM would
    // let the child reach exit code 4, and WIFSIGNALED would be false.
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(dir.get("page.html"), "old");
    EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"page.html"}));
  }
#endif
}

}  // namespace
