// End-to-end tests of the long options (--check, --diff, --changed-only, --quiet,
// --exclude, --strict, --match-eol, --indent, --jobs, --version, --help), and of
// runs without them, which must print, write and return what they always did.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/version.hpp"
#include "support/host_system.hpp"
#include "tool/options.hpp"
#include "tool/tool_harness.hpp"

namespace {

using testsupport::hardLink;
using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::kUsage;
using tooltest::markersMissing;
using tooltest::RunAs;
using tooltest::RunResult;
using tooltest::runTool;
using tooltest::TempDir;
using tooltest::usageError;

// Relative paths and their bytes, in the order they are made.
using Files = std::vector<std::pair<std::string, std::string>>;

// The block as it stands in the source: three lines with plain line feeds, the last one ended too.
// Many expected pages are built from this constant, so a change to it moves input and expectation
// together.
const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
// The lines around the block must never turn up in a page that had its block replaced; they do
// turn up in prepend mode, which takes the source whole.
const std::string kSource = "<html>\n" + kBlock + "</html>\n";
// Differs from kNewPage in the middle line of the block alone, so a run that changes this page
// must end with exactly kNewPage.
const std::string kOldPage = "<p>top</p>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n<p>end</p>\n";
const std::string kNewPage = "<p>top</p>\n" + kBlock + "<p>end</p>\n";
const std::string kCrlfOld = "top\r\n<!--XSTARTX-->\r\nold\r\n<!--XENDX-->\r\nend\r\n";
// Without --match-eol the block goes in with its own line feeds, so the finished page mixes both
// line ends. A page with these bytes counts as current for such a run.
const std::string kCrlfNew = "top\r\n" + kBlock + "end\r\n";
// Both markers share a line with other content, so replacing the marker lines would take the rest
// of the page away. The tool reports the page and leaves it as it is.
const std::string kMini = "<html><!--XSTARTX-->old<!--XENDX--><p>x</p></html>";
const std::string kPlain = "no block here\n";
// The length is given because a string made from the bare literal would end at the zero byte,
// after "a". It adds up to 4 bytes for the first line, 15 for the start line and 13 for the end
// line, 32 in all.
const std::string kZero = std::string("a\0b\n<!--XSTARTX-->\n<!--XENDX-->\n", 32);
// Starts with a blank and ends with a line feed, so that it can be put straight after a page's
// name.
const std::string kSharedLine = " not updated (both markers on one line with other content)\n";

// The closing line of a run that writes. The wording stays in the plural for one page too: "1
// files updated...".
std::string counted(int n) { return std::to_string(n) + " files updated...\n"; }
// The closing line under --check and --diff, which count the pages that would change instead of
// pages written.
std::string outOfDate(int n) { return std::to_string(n) + " files out of date...\n"; }

void putAll(const TempDir& dir, const Files& files) {
  for (const auto& [rel, bytes] : files) dir.put(rel, bytes);
}

// Takes `a` by value, so shared lists such as kSiteTop stay unchanged when a case extends them.
// The order is kept: first the files of `a`, then those of `b`.
Files plus(Files a, const Files& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same for argument lists. In a call such as plus(c.args, {"--check"}) the type of the first
// argument picks the overload, so the braces need no type of their own.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What a tree holds: for every entry below the root (folders end in "/"), its
// bytes (a link's text after "-> ") and a stamp of inode, mode, modification
// and change time, which any write, replacement or chmod alters.
struct Entry {
  // Empty for a folder, so that comparing bytes alone still shows whether the folder is there.
  std::string bytes;
  // Compared for equality only, never parsed. The access time is not part of it, so reading the
  // pages for a snapshot does not count as a change.
  std::string stamp;
};
using Tree = std::map<std::string, Entry>;

#ifdef _WIN32
// The entry at `full` opened for its status only, links and junctions themselves.
HANDLE openEntry(const std::string& full, DWORD access) {
  // Backup semantics are what lets CreateFileW open a folder at all, and the reparse flag opens a
  // link itself instead of its target. Sharing everything keeps this handle from getting in the
  // way of other openers of the same entry.
  return ::CreateFileW(testsupport::detail::systemPath(full).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The file index, attributes, modification and change time of the entry at `full`, which any
// write, replacement or change of attributes alters; false when it cannot be read.
bool stampAt(const std::string& full, std::string& stamp, DWORD& attributes) {
  // Asks for the attributes alone, which is enough for both queries below and needs no right to
  // read the content.
  const HANDLE h = openEntry(full, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION id{};
  FILE_BASIC_INFO basic{};
  const bool ok = ::GetFileInformationByHandle(h, &id) != 0 &&
                  ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) != 0;
  ::CloseHandle(h);
  // Checked after the handle is closed, so that a failed query leaves no handle open. Neither
  // output is set in that case.
  if (!ok) return false;
  attributes = id.dwFileAttributes;
  // The two 32-bit halves make one 64-bit index: high 1 and low 5 give 4294967301. The high half
  // is widened first, since shifting a 32-bit value by 32 bits is undefined.
  stamp = std::to_string((std::uint64_t{id.nFileIndexHigh} << 32) | id.nFileIndexLow) + " attributes " +
          std::to_string(attributes) + " m " + std::to_string(basic.LastWriteTime.QuadPart) + " c " +
          std::to_string(basic.ChangeTime.QuadPart);
  return true;
}

// Walks depth first and records paths relative to `root`, with forward slashes; an empty `rel`
// stands for the root itself, which gets no entry. The keys thus match those of the other
// platform's walk and the paths in the expected lists.
void collect(const std::string& root, const std::string& rel, Tree& tree) {
  for (const std::string& name : tooltest::namesIn(rel.empty() ? root : tooltest::join(root, rel))) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    const std::string full = tooltest::join(root, path);
    std::string stamp;
    DWORD attributes = 0;
    // An entry whose status cannot be read is left out of the tree. If it was there before the
    // run, the byte comparison in expectTree() then reports it as gone.
    if (!stampAt(full, stamp, attributes)) continue;
    // Tested before the folder attribute, because a junction carries both. Taken for a folder it
    // would be walked into, and one that leads back up the tree would never end.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      tree[path] = {"-> (reparse point)", stamp};
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The slash in the key tells folders from pages later on: expectTree() goes by it, and the
      // functions that need a real path take it off again.
      tree[path + "/"] = {"", stamp};
      collect(root, path, tree);
    } else {
      tree[path] = {tooltest::readBytes(full), stamp};
    }
  }
}
#else
// Seconds and nanoseconds are joined without padding, so 5 s and 7 ns reads "5.7". That is no
// decimal fraction, but two stamps are equal only when both numbers are, which is all the
// comparison needs.
std::string stampOf(const struct stat& st) {
  return std::to_string(st.st_ino) + " mode " + std::to_string(st.st_mode) + " m " + std::to_string(st.st_mtim.tv_sec) +
         "." + std::to_string(st.st_mtim.tv_nsec) + " c " + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

// Walks depth first with keys relative to `root`; an empty `rel` means the root, which gets no
// entry itself. A folder is recorded before what it holds, though the map sorts the keys in any
// case.
void collect(const std::string& root, const std::string& rel, Tree& tree) {
  for (const std::string& name : tooltest::namesIn(rel.empty() ? root : root + "/" + rel)) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    const std::string full = root + "/" + path;
    struct stat st {};
    // lstat() looks at a link and not at its target, so a dangling link is recorded too. An entry
    // whose status cannot be had is left out, and expectTree() reports it if it was there before.
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      tree[path + "/"] = {"", stampOf(st)};
      collect(root, path, tree);
    } else if (S_ISLNK(st.st_mode)) {
      char text[4096];
      ssize_t n = ::readlink(full.c_str(), text, sizeof text);
      // readlink() adds no terminating zero, so the text is cut to the returned length. A failure
      // returns -1 and is recorded as an empty target instead of being turned into a huge length.
      tree[path] = {"-> " + std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), stampOf(st)};
    } else {
      tree[path] = {tooltest::readBytes(full), stampOf(st)};
    }
  }
}

#endif

// The map is sorted by path, so two snapshots compare entry by entry whatever order the folders
// were listed in. The root has no entry, and callers that treat it too must name it separately.
Tree snapshot(const std::string& root) {
  Tree tree;
  collect(root, "", tree);
  return tree;
}

// Drops the stamps, which differ between two trees made in separate temporary folders. What
// remains, paths and bytes, can be compared across such trees.
std::map<std::string, std::string> bytesOf(const Tree& tree) {
  std::map<std::string, std::string> bytes;
  for (const auto& [path, entry] : tree) bytes[path] = entry.bytes;
  return bytes;
}

// Gives every entry of the tree, the root included, one old modification
// time, so that any rewrite shows in the stamps.
#ifdef _WIN32
void age(const std::string& root) {
  // 2001-09-09 01:46:40 UTC, in the 100 ns steps since 1601 that Windows counts.
  const std::uint64_t ticks = (1000000000ULL + 11644473600ULL) * 10000000ULL;
  // FILETIME holds the 64-bit count in two halves: the cast keeps the low 32 bits and the shift
  // brings the high ones down.
  const FILETIME old{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The root comes first because snapshot() does not list it.
  std::vector<std::string> paths = {root};
  for (const auto& [path, entry] : snapshot(root)) {
    std::string rel = path;
    // The slash is only the snapshot's mark for a folder; the path that is opened goes without it.
    if (rel.back() == '/') rel.pop_back();
    paths.push_back(tooltest::join(root, rel));
  }
  for (const std::string& full : paths) {
    const HANDLE h = openEntry(full, FILE_WRITE_ATTRIBUTES);
    // An entry that cannot be opened keeps its time. That does no harm to the comparison, as
    // callers take their `before` snapshot after ageing.
    if (h == INVALID_HANDLE_VALUE) continue;
    ::SetFileTime(h, nullptr, &old, &old);
    ::CloseHandle(h);
  }
}

// Windows has no other user to give a tree to.
bool giveTo(const std::string&, RunAs as) { return !as.other(); }
#else
// Must run before the `before` snapshot: setting the times moves the change time to now, and no
// call can set that one back. The no-follow flag gives a link itself the old time and leaves its
// target alone.
void age(const std::string& root) {
  // The first value is the access time and the second the modification time, both 1000000000
  // seconds after the start of 1970.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, root.c_str(), old, AT_SYMLINK_NOFOLLOW);
  Tree tree = snapshot(root);
  for (const auto& [path, entry] : tree) {
    // For the key "sub/" this gives root + "/sub/", and the slash is taken off below, so that a
    // folder is named the same way as a page.
    std::string full = root + "/" + path;
    if (full.back() == '/') full.pop_back();
    ::utimensat(AT_FDCWD, full.c_str(), old, AT_SYMLINK_NOFOLLOW);
  }
}

// Gives `root` and everything below it to the user `as` (a run as root only).
bool giveTo(const std::string& root, RunAs as) {
  // Without another user to run as, the tree already belongs to the right one, and the answer is
  // success.
  if (!as.other()) return true;
  // lchown() changes a link itself and never what it points to. The root needs its own call, since
  // the snapshot holds only what lies below it.
  if (::lchown(root.c_str(), as.uid, as.gid) != 0) return false;
  for (const auto& [path, entry] : snapshot(root)) {
    std::string full = root + "/" + path;
    if (full.back() == '/') full.pop_back();
    // The first failure ends the work with part of the tree given away. Callers assert on the
    // result, so no run starts in such a tree.
    if (::lchown(full.c_str(), as.uid, as.gid) != 0) return false;
  }
  return true;
}

#endif

// Checks a tree after a run against its state before: each page of `written`
// holds the given bytes and was written; every other entry is as it was, bytes
// and stamp, except that folders may change when `foldersMayChange` (replacing
// a page changes its folder).
void expectTree(const Tree& before, const Tree& after, const Files& written, bool foldersMayChange) {
  // The expectation is the old state with the written pages laid over it. Comparing whole maps
  // also catches a page that vanished and a new entry, such as a temporary file left behind, which
  // the loop below would not see.
  std::map<std::string, std::string> expectedBytes = bytesOf(before);
  for (const auto& [path, bytes] : written) expectedBytes[path] = bytes;
  EXPECT_EQ(bytesOf(after), expectedBytes);
  for (const auto& [path, entry] : before) {
    auto now = after.find(path);
    // A missing entry has been reported by the comparison above; going on would read past the end
    // of the map.
    if (now == after.end()) continue;
    bool isWritten = false;
    for (const auto& w : written) isWritten = isWritten || w.first == path;
    if (isWritten) {
      // Holds for pages rewritten with the same bytes too. That is how the tests tell a current
      // page written again from one left alone, so `written` must name both kinds of written page.
      EXPECT_NE(now->second.stamp, entry.stamp) << path << " was not written";
    } else if (!(foldersMayChange && path.back() == '/')) {
      // Equal stamps mean more than equal bytes: the page was not replaced by a copy, rewritten in
      // place or given another mode.
      EXPECT_EQ(now->second.stamp, entry.stamp) << path << " was touched";
    }
  }
}

// On Windows the commands are the host's below Wine (testsupport::detail::runOnHost); on a
// Windows without one there is none.
bool hasCommand(const std::string& name) {
#ifdef _WIN32
  // A folder is needed to run the command in; it is an empty one, so nothing in it can influence
  // the result.
  TempDir scratch;
  std::string why;
  return testsupport::detail::runOnHost(scratch.path(), "command -v " + name, &why);
#else
  // `command -v` is built into the shell and ends with a status other than 0 when the name is
  // unknown. Its output is thrown away, as the status alone answers the question.
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

// Runs `command` in `dir` with `diff` on its standard input; empty when it
// ended with status 0, else the status and what it said.
std::string applyDiff(const std::string& dir, const std::string& diff, const std::string& command) {
  // The diff and the log stand in a folder of their own. Inside `dir` they would appear in the
  // snapshot taken after the diff is applied and spoil the comparison.
  TempDir scratch;
  scratch.put("in.diff", diff);
#ifdef _WIN32
  const std::string hostDir = testsupport::detail::hostPathOf(dir);
  // Everything before the last slash: for "/tmp/x/tree" it is "/tmp/x".
  const std::string hostParent = hostDir.substr(0, hostDir.rfind('/'));
  std::string why;
  if (testsupport::detail::runOnHost(scratch.path(),
                                     "cd '" + hostDir + "' && GIT_CEILING_DIRECTORIES='" + hostParent + "' " + command +
                                         " < '" + testsupport::detail::hostPathOf(scratch.at("in.diff")) + "'",
                                     &why))
    return "";
  return command + ": " + why;
#endif
  // A ceiling at the tree's parent keeps git from taking a repository above it for the tree's own.
  const std::string parent = dir.substr(0, dir.rfind('/'));
  // The single quotes let the paths hold blanks, but a path must not hold a single quote itself.
  // `command` stays unquoted, because it is a whole command line with options.
  const std::string line = "cd '" + dir + "' && GIT_CEILING_DIRECTORIES='" + parent + "' " + command + " < '" +
                           scratch.at("in.diff") + "' > '" + scratch.at("log") + "' 2>&1";
  // On POSIX systems this is the wait status and not the plain exit code: a command that exits
  // with 1 usually shows as 256 in the text returned below. The log is added to it, since the
  // number says little.
  const int status = std::system(line.c_str());
  if (status == 0) return "";
  return command + " ended with " + std::to_string(status) + ": " + scratch.get("log");
}

// True when every line of `text` is a line of a unified diff.
bool onlyDiffLines(const std::string& text) {
  // Goes by the first characters of a line and does not check the numbers in the "@@" lines;
  // applying the diff does that. Empty text passes, and callers that expect a diff compare its
  // targets as well.
  std::string::size_type at = 0;
  while (at < text.size()) {
    std::string::size_type end = text.find('\n', at);
    if (end == std::string::npos) return false;  // every diff line ends with a line feed
    const std::string line = text.substr(at, end - at);
    // The backslash line is the note on a missing final line feed. An empty line fails: an
    // unchanged empty line of the page must appear as a single blank.
    const bool ok = line.rfind("--- ", 0) == 0 || line.rfind("+++ ", 0) == 0 || line.rfind("@@ ", 0) == 0 ||
                    line.rfind("\\ ", 0) == 0 ||
                    (!line.empty() && (line[0] == ' ' || line[0] == '-' || line[0] == '+'));
    if (!ok) return false;
    at = end + 1;
  }
  return true;
}

// The paths of the "+++ b/<path>" lines, in order; a tab ends a name.
std::vector<std::string> diffTargets(const std::string& diff) {
  std::vector<std::string> paths;
  std::string::size_type at = 0;
  while ((at = diff.find("+++ b/", at)) != std::string::npos) {
    // Counts a match only at the start of a line, so the same characters further inside a content
    // line are passed over.
    if (at == 0 || diff[at - 1] == '\n') {
      std::string::size_type end = diff.find_first_of("\t\n", at);
      // The 6 is the length of "+++ b/". From "+++ b/sub dir/my page.html" and a tab, the result
      // is "sub dir/my page.html", without the tab.
      paths.push_back(diff.substr(at + 6, end - at - 6));
    }
    at += 6;
  }
  return paths;
}

// Expected outputs name folders relative to the start folder, which each test
// makes anew: headerOf("sub") stands for the header of <start>/sub,
// headerOf("") for the start folder's own, and kStart for the start folder's
// path within a line; rooted() puts the real paths in.
std::string headerOf(const std::string& rel) { return "\x01" + rel + "\x02"; }
const std::string kStart = "\x03";

// Needed because the tables are built before the folder of a case exists. With root "/t/x", the
// marks around "sub" become the header of "/t/x/sub" and a kStart becomes "/t/x", while other
// characters are copied.
std::string rooted(const std::string& text, const std::string& root) {
  std::string out;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    if (text[i] == '\x01') {
      // A \x01 must have its \x02; headerOf() puts in both, so expected texts should get their
      // headers from it and not by hand.
      const std::string::size_type end = text.find('\x02', i);
      const std::string rel = text.substr(i + 1, end - i - 1);
      out += header(rel.empty() ? root : tooltest::join(root, rel));
      // Stands on the closing mark, which the loop's own step then passes over.
      i = end;
    } else if (text[i] == '\x03') {
      out += root;
    } else {
      out += text[i];
    }
  }
  return out;
}

// `text` with every `from` replaced by `to`.
std::string retarget(std::string text, const std::string& from, const std::string& to) {
  // Goes on behind the text just put in, so a `to` that contains `from` is not replaced again
  // without end. `from` must not be empty, as an empty text is found at every position.
  for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A site with every kind of page, current and out of date, at three depths.
const Files kSite = {
    {"s.html", kSource},
    {"a.html", kOldPage},
    {"b.html", kNewPage},
    {"crlf.htm", kCrlfOld},
    {"empty.htm", ""},
    {"mini.html", kMini},
    {"notes.txt", kOldPage},
    {"plain.html", kPlain},
    {"sub/c.html", kOldPage},
    {"sub/d.php", kNewPage},
    {"sub/with blank.html", kOldPage},
    {"sub/deep/e.html", "<!--XSTARTX-->\nold\n<!--XENDX-->"},
    {"sub/deep/tail.html", "<!--XSTARTX-->\nold\n<!--XENDX-->\ntail"},
};
// What a marker-mode run writes in the site: in the start folder and below it.
const Files kSiteTop = {{"a.html", kNewPage}, {"b.html", kNewPage}, {"crlf.htm", kCrlfNew}};
// sub/d.php is current already but listed, because a run without --changed-only writes it again.
// The page sub/deep/e.html ends without a line feed and still becomes the whole of kBlock: the
// block's own final line feed stays.
const Files kSiteBelow = {{"sub/c.html", kNewPage},
                          {"sub/d.php", kNewPage},
                          {"sub/with blank.html", kNewPage},
                          {"sub/deep/e.html", kBlock},
                          {"sub/deep/tail.html", kBlock + "tail"}};
// The pages of the site whose content a marker-mode run changes, in walk order.
const std::vector<std::string> kSiteChangedTop = {"a.html", "crlf.htm"};
// Follows the walk and not the alphabet of whole paths: the pages of a folder come before its
// subfolders. sub/d.php is missing, as its content would not change.
const std::vector<std::string> kSiteChangedBelow = {"sub/c.html", "sub/with blank.html", "sub/deep/e.html",
                                                    "sub/deep/tail.html"};

// The lines of a run over the site, for the words of normal and of --check runs.
std::string siteTopLines(bool check) {
  // Under --check the current page b.html gets no line at all, while a writing run says "updated"
  // for it. The lines for the empty page, the shared line and the page without a block are the
  // same in both. s.html is absent because the source is no target when typed as a bare name.
  return headerOf("") + (check ? "a.html out of date\n" : "a.html updated\nb.html updated\n") +
         (check ? "crlf.htm out of date\n" : "crlf.htm updated\n") + "empty.htm Target empty\nmini.html" + kSharedLine +
         "Nothing to replace in plain.html, skipped\n";
}
// Continues siteTopLines() for a run with -r. The header of a folder comes before its lines, and
// sub/deep follows the pages of sub.
std::string siteBelowLines(bool check) {
  return headerOf("sub") +
         (check ? "c.html out of date\nwith blank.html out of date\n"
                : "c.html updated\nd.php updated\nwith blank.html updated\n") +
         headerOf("sub/deep") +
         (check ? "e.html out of date\ntail.html out of date\n" : "e.html updated\ntail.html updated\n");
}

// ---------------------------------------------------------------------------
// Runs without long options

TEST(WithoutLongOptions, OutputFilesAndStatusAsAlways) {
  // Expected output is kept with placeholders for the folder, and `written` names the pages that
  // must have a new stamp, even where the bytes stay the same.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    Files written;
    // Null means that no settings file is made, which differs from an empty one: that would add a
    // "file not loaded" line to the output.
    const char* ini = nullptr;
    std::string err = "";  // a usage stop names its fault there
  };
  const std::string ext = kDefaultExtensions;
  // Prepend mode puts the whole source in front of a page, so the expected bytes are built from
  // the site's own. It takes the start folder alone, leaves the empty page empty and does write
  // mini.html, whose shared marker line matters only when a block is replaced.
  Files prepended;
  for (const char* page : {"a.html", "b.html", "crlf.htm", "mini.html", "plain.html"})
    for (const auto& [rel, bytes] : kSite)
      if (rel == page) prepended.emplace_back(rel, kSource + bytes);
  // The wording differs from marker mode: "modified" in place of "updated", "target empty" with a
  // small letter, and no folder header.
  const std::string prependLines =
      "a.html modified\nb.html modified\ncrlf.htm modified\nempty.htm target empty\nmini.html modified\n"
      "plain.html modified\n" +
      counted(5);
  // The counts follow from the lists: 3 pages in the start folder and 5 below it give 8. The
  // settings file narrows the extensions to html and php, which drops crlf.htm and empty.htm and
  // leaves 7.
  const Case cases[] = {
      {"start folder", {"s.html"}, ext + siteTopLines(false) + counted(3), kSiteTop},
      {"whole tree",
       {"-r", "s.html"},
       ext + siteTopLines(false) + siteBelowLines(false) + counted(8),
       plus(kSiteTop, kSiteBelow)},
      {"option after the source",
       {"s.html", "-r"},
       ext + siteTopLines(false) + siteBelowLines(false) + counted(8),
       plus(kSiteTop, kSiteBelow)},
      {"numbered marker the source lacks",
       {"#2", "s.html"},
       ext + "First marker '<!--XSTART2-->' not found...\n" +
           markersMissing("s.html", "<!--XSTART2-->", "<!--XENDX-->"),
       {}},
      {"prepend mode", {"-i", "s.html"}, ext + prependLines, prepended},
      {"prepend mode ignores -r", {"-i", "-r", "s.html"}, ext + prependLines, prepended},
      {"no argument", {}, kUsage, {}, nullptr, usageError("no source file given")},
      // What follows "--" is pages, so the source is missing.
      {"lone double dash", {"--", "s.html"}, kUsage, {}, nullptr, usageError("no source file given")},
      {"four arguments", {"-r", "#1", "s.html", "x.html"}, kUsage, {}, nullptr, usageError("extra argument 'x.html'")},
      {"unknown short option", {"-x", "s.html"}, kUsage, {}, nullptr, usageError("unrecognized option '-x'")},
      {"missing source", {"nope.html"}, ext + "nope.html source file not found...\n", {}},
      {"settings file",
       {"-r", "s.html"},
       "Extensions: html php\n" + headerOf("") + "a.html updated\nb.html updated\nmini.html" + kSharedLine +
           "Nothing to replace in plain.html, skipped\n" + headerOf("sub") +
           "c.html updated\nd.php updated\nwith blank.html updated\n" + headerOf("sub/deep") +
           "e.html updated\ntail.html updated\n" + counted(7),
       {{"a.html", kNewPage},
        {"b.html", kNewPage},
        {"sub/c.html", kNewPage},
        {"sub/d.php", kNewPage},
        {"sub/with blank.html", kNewPage},
        {"sub/deep/e.html", kBlock},
        {"sub/deep/tail.html", kBlock + "tail"}},
       "extensions = html,php\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, kSite);
    if (c.ini != nullptr) dir.put("graftcfg.ini", c.ini);
    // The order matters: files first, then the old times, then the snapshot. A file put after the
    // snapshot would look like one the run had made.
    age(dir.path());
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, rooted(c.out, dir.path()));
    EXPECT_EQ(r.err, c.err);
    // Whatever happened to the pages: a run without long options ends with 0.
    EXPECT_EQ(r.status, 0);
    // A page already current is written again all the same.
    expectTree(before, snapshot(dir.path()), c.written, true);
  }
}

// Pages and folders the user may not read or enter, and a page it may not
// write: reported, and still status 0.
TEST(WithoutLongOptions, ProblemsStillEndWithStatusZero) {
#ifdef _WIN32
  GTEST_SKIP() << "folders and pages are locked with permission bits, which Windows does not have";
#endif
  // Permission bits do not stop root, so the tool has to run as an ordinary user for the refusals
  // to happen.
  const RunAs as = tooltest::unprivileged();
  TempDir dir(as);
  // An empty path means that no usable folder could be made for that user; the test is then
  // skipped with the reason given.
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const std::string site = dir.at("site");
  putAll(dir, {{"site/s.html", kSource},
               {"site/ok.html", kOldPage},
               {"site/readonly.html", kOldPage},
               {"site/writeonly.html", kOldPage},
               {"site/locked/t.html", kOldPage}});
  // Comes after the files are in place and before the modes are cut down, so that the tool's user
  // owns the very entries that refuse it.
  ASSERT_TRUE(giveTo(site, as));
  // 0444 allows reading but not writing, 0200 below writing but not reading, and 0 on the folder
  // allows nothing. Both pages end in the same "not updated" line, though a different step fails.
  ASSERT_EQ(::chmod(dir.at("site/readonly.html").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.at("site/writeonly.html").c_str(), 0200), 0);
  ASSERT_EQ(::chmod(dir.at("site/locked").c_str(), 0), 0);
  RunResult r = runTool(site, {"-r", "s.html"}, as);
  // Status 126 together with a launch fault means that the tool was never started as that user.
  // This says nothing about the tool, so the test is skipped; another launch fault fails the
  // assertion that follows.
  if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  ASSERT_EQ(r.launchFault, "");
  // The pages of a folder are reported before its subfolders, so "locked" comes last although its
  // name sorts first. Only ok.html is counted.
  EXPECT_EQ(r.out, kDefaultExtensions + header(site) + "ok.html updated\n" +
                       "readonly.html not updated (Permission denied)\n" +
                       "writeonly.html not updated (Permission denied)\n" + "locked not entered (Permission denied)\n" +
                       counted(1));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// --check

struct CheckCase {
  // One run that must not write: the files it starts from, the arguments, the output and the exit
  // status. The old state of the tree doubles as the expected new one.
  const char* name;
  Files files;
  std::vector<std::string> args;
  std::string out;
  int status;
  // Made after the files, so the existing name must be among `files`. The default lets the other
  // cases leave it out.
  std::vector<std::pair<std::string, std::string>> hardLinks = {};  // existing name, new name
};

// Shared by the --check cases, which differ in data alone. Standard error must stay empty in each
// of them, as the lines go to standard output unless --diff is given.
void runCheckCases(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, c.files);
    // Links are made before ageing and the snapshot, because a new name changes the folder and the
    // change time of the file it points to.
    for (const auto& [from, to] : c.hardLinks) ASSERT_TRUE(hardLink(dir.at(from), dir.at(to))) << to;
    age(dir.path());
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, rooted(c.out, dir.path()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    // Nothing written: no page, no temporary file, no folder touched.
    expectTree(before, snapshot(dir.path()), {}, false);
  }
}

TEST(Check, ListsThePagesThatWouldChangeAndWritesNothing) {
  const std::string ext = kDefaultExtensions;
  const std::string root = headerOf("");
  // In the last case default.htm is a second name for index.html. The walk reaches default.htm
  // first, so that name is counted and index.html is only reported as the same file: 1 page and
  // not 2.
  runCheckCases({
      {"out of date and current pages",
       {{"s.html", kSource},
        {"a.html", kOldPage},
        {"b.html", kNewPage},
        {"crlf.htm", kCrlfNew},
        {"empty.htm", ""},
        {"notes.txt", kOldPage},
        {"plain.html", kPlain}},
       {"--check", "s.html"},
       ext + root + "a.html out of date\nempty.htm Target empty\nNothing to replace in plain.html, skipped\n" +
           outOfDate(1),
       1},
      // A page without its block is no failure.
      {"every page current",
       {{"s.html", kSource}, {"b.html", kNewPage}, {"empty.htm", ""}, {"plain.html", kPlain}},
       {"--check", "s.html"},
       ext + root + "empty.htm Target empty\nNothing to replace in plain.html, skipped\n" + outOfDate(0),
       0},
      {"whole tree, out of date below",
       {{"s.html", kSource}, {"b.html", kNewPage}, {"sub/c.html", kOldPage}, {"sub/deep/d.html", kNewPage}},
       {"-r", "--check", "s.html"},
       ext + root + headerOf("sub") + "c.html out of date\n" + headerOf("sub/deep") + outOfDate(1),
       1},
      {"whole tree, every page current",
       {{"s.html", kSource}, {"b.html", kNewPage}, {"sub/c.html", kNewPage}, {"sub/deep/d.html", kNewPage}},
       {"-r", "--check", "s.html"},
       ext + root + headerOf("sub") + headerOf("sub/deep") + outOfDate(0),
       0},
      {"without -r, subfolders are not looked at",
       {{"s.html", kSource}, {"b.html", kNewPage}, {"sub/c.html", kOldPage}},
       {"--check", "s.html"},
       ext + root + outOfDate(0),
       0},
      {"the whole site",
       kSite,
       {"-r", "--check", "s.html"},
       ext + siteTopLines(true) + siteBelowLines(true) + outOfDate(6),
       1},
      {"a page that cannot be examined, nothing out of date",
       {{"s.html", kSource}, {"b.html", kNewPage}, {"mini.html", kMini}},
       {"--check", "s.html"},
       ext + root + "mini.html" + kSharedLine + outOfDate(0),
       1},
      {"a page holding a zero byte",
       {{"s.html", kSource}, {"z.html", kZero}},
       {"--check", "s.html"},
       ext + root + "z.html not updated (file holds a zero byte)\n" + outOfDate(0),
       1},
      // The source typed with a folder part is a target like any other page, and current.
      {"source typed with a folder part", {{"s.html", kSource}}, {"--check", "./s.html"}, ext + root + outOfDate(0), 0},
      {"prepend mode",
       {{"s.html", "HEAD\n"}, {"a.html", "body\n"}, {"e.html", ""}, {"notes.txt", "notes\n"}, {"sub/b.html", "sub\n"}},
       {"-i", "--check", "s.html"},
       ext + "a.html out of date\ne.html target empty\n" + outOfDate(1),
       1},
      {"prepend mode ignores -r",
       {{"s.html", "HEAD\n"}, {"a.html", "body\n"}, {"e.html", ""}, {"sub/b.html", "sub\n"}},
       {"--check", "-i", "-r", "s.html"},
       ext + "a.html out of date\ne.html target empty\n" + outOfDate(1),
       1},
      // Putting an empty source in front of a page leaves its content as it is.
      {"prepend mode, empty source",
       {{"s.html", ""}, {"a.html", "body\n"}},
       {"-i", "--check", "s.html"},
       ext + outOfDate(0),
       0},
      // A real run writes one file once, however many names lead to it.
      {"prepend mode, one file under two names",
       {{"s.html", "HEAD\n"}, {"index.html", "body\n"}},
       {"-i", "--check", "s.html"},
       ext + "default.htm out of date\nindex.html same file as default.htm\n" + outOfDate(1),
       1,
       {{"index.html", "default.htm"}}},
  });
}

// Runs as an unprivileged user in a tree it owns (see unprivileged()).
TEST(Check, PagesAndFoldersTheUserMayNotReach) {
#ifdef _WIN32
  GTEST_SKIP() << "folders and pages are locked with permission bits, which Windows does not have";
#endif
  struct Case {
    const char* name;
    Files files;
    // Set after the tree has been given away and aged. A folder without rights could otherwise no
    // longer be walked by those steps when the tests do not run as root.
    std::vector<std::pair<std::string, mode_t>> modes;
    std::string start;  // the folder the run starts in, below the tree
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string ext = kDefaultExtensions;
  // 0311 lets a user enter a folder but not list it, so "../s.html" can still be reached from
  // inside. 0555 lets it be listed but not changed, which would stop a writing run and does not
  // matter to a check.
  const Case cases[] = {
      {"a folder that cannot be entered",
       {{"site/s.html", kSource}, {"site/b.html", kNewPage}, {"site/locked/t.html", kOldPage}},
       {{"site/locked", 0}},
       "site",
       {"--check", "-r", "s.html"},
       ext + headerOf("") + "locked not entered (Permission denied)\n" + outOfDate(0),
       1},
      {"a page that cannot be read",
       {{"site/s.html", kSource}, {"site/b.html", kNewPage}, {"site/writeonly.html", kOldPage}},
       {{"site/writeonly.html", 0200}},
       "site",
       {"--check", "s.html"},
       ext + headerOf("") + "writeonly.html not updated (Permission denied)\n" + outOfDate(0),
       1},
      {"a start folder that cannot be listed",
       {{"site/s.html", kSource}, {"site/closed/t.html", kOldPage}},
       {{"site/closed", 0311}},
       "site/closed",
       {"--check", "../s.html"},
       ext + headerOf("") + kStart + " not listed (Permission denied)\n" + outOfDate(0),
       1},
      // Whether a page is out of date does not depend on whether it could be written.
      {"pages a run could not write are out of date all the same",
       {{"site/s.html", kSource}, {"site/readonly.html", kOldPage}, {"site/shut/t.html", kOldPage}},
       {{"site/readonly.html", 0444}, {"site/shut", 0555}},
       "site",
       {"--check", "-r", "s.html"},
       ext + headerOf("") + "readonly.html out of date\n" + headerOf("shut") + "t.html out of date\n" + outOfDate(2),
       1},
  };
  const RunAs as = tooltest::unprivileged();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(as);
    if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
    putAll(dir, c.files);
    // Gives away the folder "site" with its contents; the temporary folder around it is not
    // touched by this call.
    ASSERT_TRUE(giveTo(dir.at("site"), as));
    age(dir.path());
    for (const auto& [rel, mode] : c.modes) ASSERT_EQ(::chmod(dir.at(rel).c_str(), mode), 0) << rel;
    // Taken after the modes are set, since a chmod alters the stamps and would otherwise look like
    // the tool's doing.
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.at(c.start), c.args, as);
    if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
    ASSERT_EQ(r.launchFault, "");
    // The placeholders stand for the folder the run starts in, which in one case is site/closed
    // and not the root of the tree.
    EXPECT_EQ(r.out, rooted(c.out, dir.at(c.start)));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    expectTree(before, snapshot(dir.path()), {}, false);
  }
}

// ---------------------------------------------------------------------------
// --diff

// The diff, applied in the start folder, gives byte for byte what a real run
// writes; standard output holds only the diff, standard error the lines
// --check prints.
TEST(Diff, AppliedDiffGivesWhatARealRunWrites) {
  struct Applier {
    const char* tool;
    const char* command;
  };
  // -p1 takes off the "a/" and "b/" in front of the paths. The other options keep patch silent and
  // stop it from leaving backup files, which would show up as extra entries in the final
  // comparison.
  const Applier appliers[] = {{"patch", "patch -p1 -s --no-backup-if-mismatch"}, {"git", "git apply -p1"}};
  // Asked once and used at the very end, so that a machine without patch still runs the other
  // checks before the test is marked as skipped.
  const bool havePatch = hasCommand("patch");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> changed;  // the pages the diff names, in walk order
    std::string checkOut;
  };
  // A copy, because the page added below would change the counts that the other tests expect of
  // kSite.
  Files site = kSite;
  // A page that holds nothing but its block.
  site.emplace_back("sub/deep/z-only.html", "<!--XSTARTX-->\n<!--XENDX-->\n");
  const std::string ext = kDefaultExtensions;
  // The count is that of the listed pages: 2 at the top, 4 below and z-only.html make 7. Shaping
  // the block changes the content of the diffs but not the list of pages.
  const Case cases[] = {
      {"start folder", {"s.html"}, kSiteChangedTop, ext + siteTopLines(true) + outOfDate(2)},
      {"whole tree",
       {"-r", "s.html"},
       plus(plus(kSiteChangedTop, kSiteChangedBelow), {"sub/deep/z-only.html"}),
       ext + siteTopLines(true) + siteBelowLines(true) + "z-only.html out of date\n" + outOfDate(7)},
      {"prepend mode",
       {"-i", "s.html"},
       {"a.html", "b.html", "crlf.htm", "mini.html", "plain.html"},
       ext +
           "a.html out of date\nb.html out of date\ncrlf.htm out of date\nempty.htm target empty\n"
           "mini.html out of date\nplain.html out of date\n" +
           outOfDate(5)},
      {"block shaped to each page",
       {"-r", "--match-eol", "--indent", "s.html"},
       plus(plus(kSiteChangedTop, kSiteChangedBelow), {"sub/deep/z-only.html"}),
       ext + siteTopLines(true) + siteBelowLines(true) + "z-only.html out of date\n" + outOfDate(7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What a real run writes.
    TempDir real;
    putAll(real, site);
    RunResult written = runTool(real.path(), c.args);
    ASSERT_EQ(written.status, 0);
    // Taken from an actual run and not from a table, so the diff is held to what the tool really
    // writes. Pages rewritten unchanged, such as b.html, have the same bytes here and need no
    // diff.
    const auto expected = bytesOf(snapshot(real.path()));

    // --check on its own: the lines --diff sends to standard error.
    TempDir checked;
    putAll(checked, site);
    RunResult check = runTool(checked.path(), plus(c.args, {"--check"}));
    EXPECT_EQ(check.out, rooted(c.checkOut, checked.path()));
    EXPECT_EQ(check.status, 1);

    // A fresh tree for each tool and each form of the option, because applying the diff changes
    // the tree it was made from.
    for (const Applier& applier : appliers) {
      SCOPED_TRACE(applier.tool);
      for (bool withCheck : {false, true}) {
        SCOPED_TRACE(withCheck ? "--check --diff" : "--diff");
        TempDir dir;
        putAll(dir, site);
        age(dir.path());
        const Tree before = snapshot(dir.path());
        RunResult r = runTool(dir.path(), withCheck ? plus(c.args, {"--check", "--diff"}) : plus(c.args, {"--diff"}));
        // Status 0 whatever the pages hold (the site has one that cannot be updated), unless --check.
        EXPECT_EQ(r.status, withCheck ? 1 : 0);
        // The same text that --check prints on standard output; --diff moves it to standard error
        // to keep the diff clean for the tool that reads it.
        EXPECT_EQ(r.err, rooted(c.checkOut, dir.path()));
        EXPECT_TRUE(onlyDiffLines(r.out)) << r.out;
        EXPECT_EQ(diffTargets(r.out), c.changed);
        // Has to come before the diff is applied: up to here the tree must be untouched, and after
        // that it must not be.
        expectTree(before, snapshot(dir.path()), {}, false);
        // A missing tool skips the applying alone; the checks on the diff's form above have been
        // made by then.
        if (!hasCommand(applier.tool)) continue;
        EXPECT_EQ(applyDiff(dir.path(), r.out, applier.command), "");
        EXPECT_EQ(bytesOf(snapshot(dir.path())), expected);
      }
    }
  }
  if (!havePatch) GTEST_SKIP() << "patch is not installed: the diffs were checked but not applied with it";
}

TEST(Diff, HeadersNameThePathFromTheStartFolder) {
  TempDir dir;
  putAll(dir, {{"s.html", kSource},
               {"a.html", kOldPage},
               {"b.html", kNewPage},
               {"sub/c.html", kOldPage},
               {"sub dir/my page.html", kOldPage}});
  RunResult r = runTool(dir.path(), {"--diff", "-r", "s.html"});
  EXPECT_EQ(r.status, 0);
  // rfind() with position 0 asks whether the text begins with this, so the diff of a.html must
  // come first with nothing before it.
  EXPECT_EQ(r.out.rfind("--- a/a.html\n+++ b/a.html\n@@ ", 0), 0u) << r.out;
  // The leading line feed ties the match to the start of a line, and the text up to "@@ " shows
  // that nothing follows the name when it holds no blank.
  EXPECT_NE(r.out.find("\n--- a/sub/c.html\n+++ b/sub/c.html\n@@ "), std::string::npos) << r.out;
  // A name that holds a blank is ended by a tab, so that its blank is not taken for the end.
  EXPECT_NE(r.out.find("\n--- a/sub dir/my page.html\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n+++ b/sub dir/my page.html\t"), std::string::npos) << r.out;
  // This works because no other name or path in the tree contains "b.html"; a page added to this
  // test must keep that true.
  EXPECT_EQ(r.out.find("b.html"), std::string::npos) << "a current page has no diff";
  EXPECT_EQ(r.err, kDefaultExtensions + header(dir.path()) + "a.html out of date\n" + header(dir.at("sub")) +
                       "c.html out of date\n" + header(dir.at("sub dir")) + "my page.html out of date\n" +
                       outOfDate(3));
}

// Standard output must be empty to the last byte, so that it can be passed on as a diff in any
// case. The messages still go to standard error, and the status is 0.
TEST(Diff, NothingToChangeGivesNoDiff) {
  TempDir dir;
  putAll(dir, {{"s.html", kSource}, {"b.html", kNewPage}, {"plain.html", kPlain}});
  RunResult r = runTool(dir.path(), {"--diff", "s.html"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            kDefaultExtensions + header(dir.path()) + "Nothing to replace in plain.html, skipped\n" + outOfDate(0));
  EXPECT_EQ(r.status, 0);
}

// ---------------------------------------------------------------------------
// --changed-only

TEST(ChangedOnly, CurrentPagesAreLeftAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    Files written;
  };
  // crlf.htm holds the block with line feeds amid CR LF lines. It is current all the same, because
  // the comparison goes by what a run would write and not by how uniform the line ends are.
  const Files files = {{"s.html", kSource},        {"cur.html", kNewPage},    {"crlf.htm", kCrlfNew},
                       {"empty.htm", ""},          {"old.html", kOldPage},    {"plain.html", kPlain},
                       {"sub/cur.html", kNewPage}, {"sub/old.html", kOldPage}};
  const std::string top = headerOf("") +
                          "crlf.htm current\ncur.html current\nempty.htm Target empty\nold.html updated\n"
                          "Nothing to replace in plain.html, skipped\n";
  const Case cases[] = {
      {"start folder", {"--changed-only", "s.html"}, kDefaultExtensions + top + counted(1), {{"old.html", kNewPage}}},
      {"whole tree",
       {"-r", "s.html", "--changed-only"},
       kDefaultExtensions + top + headerOf("sub") + "cur.html current\nold.html updated\n" + counted(2),
       {{"old.html", kNewPage}, {"sub/old.html", kNewPage}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, files);
    age(dir.path());
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, rooted(c.out, dir.path()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The current pages are not in `written`, so their stamps must be unchanged. This is what sets
    // the option apart from a plain run, which would leave the same bytes but new stamps.
    expectTree(before, snapshot(dir.path()), c.written, true);
  }
}

// ---------------------------------------------------------------------------
// --quiet

TEST(Quiet, OnlyProblemsAndTheCountLine) {
  struct Case {
    const char* name;
    Files files;
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Four pages to update at different depths, two that cause a line, and a folder "tidy" without a
  // problem, whose header must not appear unless --check makes d.html one.
  const Files tree = {{"s.html", kSource},
                      {"a.html", kOldPage},
                      {"empty.htm", ""},
                      {"sub/b.html", kOldPage},
                      {"sub/plain.html", kPlain},
                      {"sub/deeper/c.html", kOldPage},
                      {"sub/deeper/mini.html", kMini},
                      {"tidy/d.html", kOldPage}};
  // Each folder's header stands only before its first problem line.
  const std::string problems = headerOf("sub") + "Nothing to replace in plain.html, skipped\n" +
                               headerOf("sub/deeper") + "mini.html" + kSharedLine;
  // With --quiet the line of extensions goes too, so the expected texts start with the first
  // problem or the count. Runs that stop at the source, such as a missing one, have no count line
  // either.
  const Case cases[] = {
      {"marker mode", tree, {"--quiet", "-r", "s.html"}, problems + counted(4), 0},
      // Under --check a page out of date fails the run, so its line stands too.
      {"with --check",
       tree,
       {"-r", "s.html", "--quiet", "--check"},
       headerOf("") + "a.html out of date\n" + headerOf("sub") + "b.html out of date\n" +
           "Nothing to replace in plain.html, skipped\n" + headerOf("sub/deeper") + "c.html out of date\n" +
           "mini.html" + kSharedLine + headerOf("tidy") + "d.html out of date\n" + outOfDate(4),
       1},
      {"nothing wrong",
       {{"s.html", kSource}, {"a.html", kOldPage}, {"sub/b.html", kNewPage}},
       {"--quiet", "-r", "s.html"},
       counted(2),
       0},
      {"prepend mode",
       {{"s.html", "HEAD\n"}, {"a.html", "body\n"}, {"e.html", ""}, {"z.html", kZero}},
       {"-i", "--quiet", "s.html"},
       "z.html not updated (file holds a zero byte)\n" + counted(1),
       0},
      {"settings file not loaded",
       {{"s.html", kSource}, {"a.html", kOldPage}, {"graftcfg.ini", ""}},
       {"--quiet", "s.html"},
       "graftcfg.ini file not loaded\n" + counted(1),
       0},
      {"source without markers",
       {{"s.html", kPlain}, {"a.html", kOldPage}},
       {"--quiet", "s.html"},
       "First marker '<!--XSTARTX-->' not found...\n" + markersMissing("s.html", "<!--XSTARTX-->", "<!--XENDX-->"),
       0},
      {"source not loaded",
       {{"s.html", kZero}, {"a.html", kOldPage}},
       {"--quiet", "s.html"},
       "s.html not loaded (file holds a zero byte)\n",
       0},
      // A missing or empty source stops the run: a problem too.
      {"source missing", {{"a.html", kOldPage}}, {"--quiet", "nope.html"}, "nope.html source file not found...\n", 0},
      {"source empty", {{"s.html", ""}, {"a.html", kOldPage}}, {"--quiet", "s.html"}, "s.html source empty\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, c.files);
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, rooted(c.out, dir.path()));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

// A "not entered" line belongs to the folder that holds the entry: that
// folder's header comes before it, even after the sections of other folders.
TEST(Quiet, HeadersOfFoldersWithUnreachableEntries) {
#ifdef _WIN32
  GTEST_SKIP() << "folders and pages are locked with permission bits, which Windows does not have";
#endif
  const RunAs as = tooltest::unprivileged();
  TempDir dir(as);
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const std::string site = dir.at("site");
  // Three pages can be written: ok.html in the start folder, in a and in c. They produce no line
  // under --quiet, so c has no header, and they make up the count of 3.
  putAll(dir, {{"site/s.html", kSource},
               {"site/ok.html", kOldPage},
               {"site/a/ok.html", kOldPage},
               {"site/a/locked/t.html", kOldPage},
               {"site/b/writeonly.html", kOldPage},
               {"site/c/ok.html", kOldPage},
               {"site/locked/t.html", kOldPage},
               {"site/closed/t.html", kOldPage}});
  ASSERT_TRUE(giveTo(site, as));
  for (const char* locked : {"site/a/locked", "site/locked"}) ASSERT_EQ(::chmod(dir.at(locked).c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.at("site/b/writeonly.html").c_str(), 0200), 0);
  // Can be entered but not listed, so the walk has no way of finding its pages. Met as a subfolder
  // it is reported as "not entered"; the second run starts in it and gets "not listed".
  ASSERT_EQ(::chmod(dir.at("site/closed").c_str(), 0311), 0);
  RunResult r = runTool(site, {"-r", "--quiet", "s.html"}, as);
  if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  ASSERT_EQ(r.launchFault, "");
  // The start folder's header comes last, as its two unreachable entries are reported after a and
  // b have been walked. The earlier sections made it necessary to name the folder again at this
  // point.
  EXPECT_EQ(r.out, header(dir.at("site/a")) + "locked not entered (Permission denied)\n" + header(dir.at("site/b")) +
                       "writeonly.html not updated (Permission denied)\n" + header(site) +
                       "closed not entered (Permission denied)\nlocked not entered (Permission denied)\n" + counted(3));
  EXPECT_EQ(r.status, 0);

  // The count is 0 and the source still loads, because opening "../s.html" needs only the right to
  // pass through the folder.
  RunResult start = runTool(dir.at("site/closed"), {"--quiet", "../s.html"}, as);
  ASSERT_EQ(start.launchFault, "");
  EXPECT_EQ(start.out,
            header(dir.at("site/closed")) + dir.at("site/closed") + " not listed (Permission denied)\n" + counted(0));
}

// ---------------------------------------------------------------------------
// --exclude

TEST(Exclude, FoldersAndPagesThatMatchAreLeftOut) {
  struct Folder {
    std::string rel;  // "" for the start folder
    std::vector<std::string> pages;
  };
  // The tree in walk order: a folder's pages, then its subfolders depth first.
  const std::vector<Folder> tree = {
      {"", {"a.html", "skip.bak.html"}},
      {".git", {"h.html"}},
      {"blog", {"top.html"}},
      {"blog/2019", {"p.html"}},
      {"blog/2019/old", {"q.html"}},
      {"blog/2020", {"p.html"}},
      {"drafts", {"x.html"}},
      {"sub", {"page.html", "skip.bak.html"}},
      {"sub/drafts", {"y.html"}},
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;     // before "-r s.html"
    // Holds the folders the pattern itself hits. Those below them are worked out by the test and
    // need no entry, though sub/drafts is listed beside drafts, as it lies elsewhere in the tree.
    std::vector<std::string> folders;  // the folders left out (with all below them)
    std::vector<std::string> pages;    // the pages left out
    const char* ini = nullptr;
  };
  const Case cases[] = {
      {"folder name at any depth", {"--exclude=drafts"}, {"drafts", "sub/drafts"}, {}},
      {"page name pattern at any depth", {"--exclude=*.bak.html"}, {}, {"skip.bak.html", "sub/skip.bak.html"}},
      {"relative path of a folder", {"--exclude=blog/2019"}, {"blog/2019"}, {}},
      {"relative path pattern of pages", {"--exclude=blog/*/p.html"}, {}, {"blog/2019/p.html", "blog/2020/p.html"}},
      {"relative path of a nested folder only", {"--exclude=sub/drafts"}, {"sub/drafts"}, {}},
      {"wildcard over a folder's entries", {"--exclude=blog/2019/*"}, {"blog/2019/old"}, {"blog/2019/p.html"}},
      {"a leading dot is an ordinary character", {"--exclude=.*"}, {".git"}, {}},
      {"option repeated, both forms",
       {"--exclude", "drafts", "--exclude=*.bak.html"},
       {"drafts", "sub/drafts"},
       {"skip.bak.html", "sub/skip.bak.html"}},
      {"settings key",
       {},
       {"drafts", "sub/drafts"},
       {"skip.bak.html", "sub/skip.bak.html"},
       "exclude = drafts, *.bak.html\n"},
      {"settings key and option add up",
       {"--exclude=blog"},
       {"blog", "drafts", "sub/drafts"},
       {},
       "exclude = drafts\n"},
      {"a pattern ending in a slash matches nothing", {"--exclude=drafts/"}, {}, {}},
      {"case counts, except where names fold it (Windows)",
       {"--exclude=Drafts"},
       testsupport::kWindows ? std::vector<std::string>{"drafts", "sub/drafts"} : std::vector<std::string>{},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", kSource);
    for (const Folder& f : tree)
      for (const std::string& page : f.pages) dir.put(f.rel.empty() ? page : f.rel + "/" + page, kOldPage);
    if (c.ini != nullptr) dir.put("graftcfg.ini", c.ini);
    age(dir.path());
    const Tree before = snapshot(dir.path());

    // The expected output is put together from the tree and the two lists, so a new case needs
    // only its patterns and what they leave out.
    std::string out = kDefaultExtensions;
    Files written;
    for (const Folder& f : tree) {
      bool left = false;
      // The slash after the name keeps the match to whole folder names: "blog/2019" leaves out
      // "blog/2019/old" but would not leave out a "blog/2019b".
      for (const std::string& x : c.folders) left = left || f.rel == x || f.rel.rfind(x + "/", 0) == 0;
      if (left) continue;
      out += header(f.rel.empty() ? dir.path() : dir.at(f.rel));
      for (const std::string& page : f.pages) {
        const std::string rel = f.rel.empty() ? page : f.rel + "/" + page;
        bool skipped = false;
        for (const std::string& x : c.pages) skipped = skipped || rel == x;
        if (skipped) continue;
        out += page + " updated\n";
        written.emplace_back(rel, kNewPage);
      }
    }
    out += counted(static_cast<int>(written.size()));

    // The options of the case come first, so a value given as a separate argument stands right
    // behind its --exclude.
    RunResult r = runTool(dir.path(), plus(c.args, {"-r", "s.html"}));
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    expectTree(before, snapshot(dir.path()), written, true);
  }
}

TEST(Exclude, PrependMode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> written;
    const char* ini = nullptr;
  };
  // Prepend mode prints no folder headers, so a page left out leaves no trace but its missing
  // line. Patterns from the option and from the settings file are tried separately here.
  const Case cases[] = {
      {"option",
       {"-i", "--exclude=*.bak.html", "s.html"},
       "a.html modified\nkeep.htm modified\n" + counted(2),
       {"a.html", "keep.htm"}},
      {"settings key",
       {"-i", "s.html"},
       "keep.htm modified\nskip.bak.html modified\n" + counted(2),
       {"keep.htm", "skip.bak.html"},
       "exclude = a.html\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, {{"s.html", "HEAD\n"}, {"a.html", "body\n"}, {"keep.htm", "body\n"}, {"skip.bak.html", "body\n"}});
    if (c.ini != nullptr) dir.put("graftcfg.ini", c.ini);
    age(dir.path());
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, kDefaultExtensions + c.out);
    EXPECT_EQ(r.status, 0);
    Files written;
    // The same bytes for each of the pages, since they all start as "body\n" and the source is
    // "HEAD\n".
    for (const std::string& page : c.written) written.emplace_back(page, "HEAD\nbody\n");
    expectTree(before, snapshot(dir.path()), written, true);
  }
}

// ---------------------------------------------------------------------------
// --strict

// --strict changes the exit status only: output and files are those of the
// same run without it.
TEST(Strict, StatusTwoWhenAnythingWentWrong) {
  // Holds both statuses side by side. Where they are equal, the case shows that --strict does not
  // make an error of something harmless.
  struct Case {
    const char* name;
    Files files;
    std::vector<std::string> args;
    int status;        // without --strict
    int strictStatus;  // with it
  };
  const Files fine = {{"s.html", kSource}, {"a.html", kOldPage}, {"b.html", kNewPage}};
  // The statuses rank 2 over 1 over 0: with --strict a problem gives 2 even if pages are out of
  // date as well. Pages merely out of date stay at 1, for that is the result of a check and no
  // problem.
  const Case cases[] = {
      {"every page written", fine, {"s.html"}, 0, 0},
      {"pages without markers and empty pages are no errors",
       {{"s.html", kSource}, {"a.html", kOldPage}, {"plain.html", kPlain}, {"empty.htm", ""}},
       {"s.html"},
       0,
       0},
      {"a page not updated", plus(fine, {{"mini.html", kMini}}), {"s.html"}, 0, 2},
      {"a page holding a zero byte", plus(fine, {{"z.html", kZero}}), {"s.html"}, 0, 2},
      {"a page not updated below", plus(fine, {{"sub/mini.html", kMini}}), {"-r", "s.html"}, 0, 2},
      {"source missing", {{"a.html", kOldPage}}, {"nope.html"}, 0, 2},
      {"source empty", {{"s.html", ""}, {"a.html", kOldPage}}, {"s.html"}, 0, 2},
      {"source without markers", {{"s.html", kPlain}, {"a.html", kOldPage}}, {"s.html"}, 0, 2},
      {"source not loaded", {{"s.html", kZero}, {"a.html", kOldPage}}, {"s.html"}, 0, 2},
      {"prepend mode, every page written",
       {{"s.html", "HEAD\n"}, {"a.html", "body\n"}, {"e.html", ""}},
       {"-i", "s.html"},
       0,
       0},
      {"prepend mode, a page not updated",
       {{"s.html", "HEAD\n"}, {"a.html", "body\n"}, {"z.html", kZero}},
       {"-i", "s.html"},
       0,
       2},
      {"prepend mode, source missing", {{"a.html", "body\n"}}, {"-i", "nope.html"}, 0, 2},
      {"--check, pages out of date", fine, {"--check", "s.html"}, 1, 1},
      {"--check, every page current",
       {{"s.html", kSource}, {"b.html", kNewPage}, {"plain.html", kPlain}},
       {"--check", "s.html"},
       0,
       0},
      {"--check and a problem: 2 wins over 1", plus(fine, {{"mini.html", kMini}}), {"--check", "s.html"}, 1, 2},
      // A check that could not be made at all does not pass.
      {"--check, source without markers", {{"s.html", kPlain}, {"a.html", kOldPage}}, {"--check", "s.html"}, 1, 2},
      {"--diff and a problem", plus(fine, {{"mini.html", kMini}}), {"--diff", "s.html"}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir plain;
    putAll(plain, c.files);
    RunResult without = runTool(plain.path(), c.args);
    EXPECT_EQ(without.status, c.status);
    // Needs a tree of its own: the first run has already updated the pages of the other one.
    TempDir strict;
    putAll(strict, c.files);
    RunResult with = runTool(strict.path(), plus(c.args, {"--strict"}));
    EXPECT_EQ(with.status, c.strictStatus);
    // Headers name the folder each run started in.
    EXPECT_EQ(with.out, retarget(without.out, plain.path(), strict.path()));
    EXPECT_EQ(with.err, retarget(without.err, plain.path(), strict.path()));
    // Compares bytes and paths without stamps, which cannot agree between two trees.
    EXPECT_EQ(bytesOf(snapshot(strict.path())), bytesOf(snapshot(plain.path())));
  }
}

// Runs as an unprivileged user in a tree it owns (see unprivileged()).
TEST(Strict, PagesAndFoldersTheUserMayNotReach) {
#ifdef _WIN32
  GTEST_SKIP() << "folders and pages are locked with permission bits, which Windows does not have";
#endif
  struct Case {
    const char* name;
    Files files;
    std::vector<std::pair<std::string, mode_t>> modes;
    std::string start;
    std::vector<std::string> args;
  };
  // One case for each kind of refusal: writing a page, entering a folder, listing the start
  // folder. Each gives status 0 without the option, so the 2 can come from --strict alone.
  const Case cases[] = {
      {"a page that cannot be written",
       {{"site/s.html", kSource}, {"site/ok.html", kOldPage}, {"site/readonly.html", kOldPage}},
       {{"site/readonly.html", 0444}},
       "site",
       {"s.html"}},
      {"a folder that cannot be entered",
       {{"site/s.html", kSource}, {"site/ok.html", kOldPage}, {"site/locked/t.html", kOldPage}},
       {{"site/locked", 0}},
       "site",
       {"-r", "s.html"}},
      {"a start folder that cannot be listed",
       {{"site/s.html", kSource}, {"site/closed/t.html", kOldPage}},
       {{"site/closed", 0311}},
       "site/closed",
       {"../s.html"}},
  };
  const RunAs as = tooltest::unprivileged();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(as);
    if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
    putAll(dir, c.files);
    ASSERT_TRUE(giveTo(dir.at("site"), as));
    for (const auto& [rel, mode] : c.modes) ASSERT_EQ(::chmod(dir.at(rel).c_str(), mode), 0) << rel;
    RunResult without = runTool(dir.at(c.start), c.args, as);
    if (without.status == 126 && !without.launchFault.empty()) GTEST_SKIP() << without.launchFault;
    ASSERT_EQ(without.launchFault, "");
    EXPECT_EQ(without.status, 0);
    // Makes sure that the problem really occurred: the lines "not updated", "not entered" and "not
    // listed" all contain this text. Without it, a tree that refused nothing would go unnoticed
    // until the status check.
    EXPECT_NE(without.out.find(" not "), std::string::npos) << without.out;
    RunResult with = runTool(dir.at(c.start), plus(c.args, {"--strict"}), as);
    EXPECT_EQ(with.status, 2);
    // A second run over the same tree says what the first said: pages are "updated" even when current.
    EXPECT_EQ(with.out, without.out);
  }
}

// ---------------------------------------------------------------------------
// --match-eol and --indent

TEST(BlockShape, BlockFittedToThePage) {
  struct Case {
    const char* name;
    std::string source;
    std::string page;
    std::vector<std::string> options;
    std::string expected;  // the page afterwards
  };
  // The empty line between the item and the end marker is there for --indent, which must not turn
  // it into a line of blanks.
  const std::string list = "<!--XSTARTX-->\n<li>a</li>\n\n<!--XENDX-->\n";
  // For the source indented by a tab and the page by four blanks, "\t\t<li>a</li>" loses the one
  // tab of its marker line and gains the blanks, giving four blanks, a tab and the item.
  // "<b>left</b>" does not begin with that tab and so gets neither.
  const Case cases[] = {
      {"LF block into a CR LF page",
       kSource,
       kCrlfOld,
       {"--match-eol"},
       "top\r\n<!--XSTARTX-->\r\n<nav>new</nav>\r\n<!--XENDX-->\r\nend\r\n"},
      {"LF block into a CR LF page, without the option", kSource, kCrlfOld, {}, kCrlfNew},
      {"CR LF block into an LF page",
       "<!--XSTARTX-->\r\n<nav>new</nav>\r\n<!--XENDX-->\r\n",
       kOldPage,
       {"--match-eol"},
       kNewPage},
      // The marker line has no line end to give.
      {"marker line is the page's last and has no line end",
       kSource,
       "top\r\n<!--XSTARTX--><!--XENDX-->",
       {"--match-eol"},
       "top\r\n" + kBlock},
      {"block without final line end into a CR LF page",
       "<!--XSTARTX-->\nnew\n<!--XENDX-->",
       "a\r\n<!--XSTARTX-->\r\n<!--XENDX-->\r\nb\r\n",
       {"--match-eol"},
       "a\r\n<!--XSTARTX-->\r\nnew\r\n<!--XENDX-->\r\nb\r\n"},
      {"indented marker line",
       list,
       "<ul>\n  <!--XSTARTX-->\n  old\n  <!--XENDX-->\n</ul>\n",
       {"--indent"},
       "<ul>\n  <!--XSTARTX-->\n  <li>a</li>\n\n  <!--XENDX-->\n</ul>\n"},
      {"indented marker line, without the option",
       list,
       "<ul>\n  <!--XSTARTX-->\n  old\n  <!--XENDX-->\n</ul>\n",
       {},
       "<ul>\n" + list + "</ul>\n"},
      // The block keeps its indentation relative to its marker line; a line
      // left of the source's marker line stays as it is.
      {"indented source into a page indented otherwise",
       "\t<!--XSTARTX-->\n\t\t<li>a</li>\n<b>left</b>\n\t<!--XENDX-->\n",
       "<ul>\n    <!--XSTARTX-->\n    <!--XENDX-->\n</ul>\n",
       {"--indent"},
       "<ul>\n    <!--XSTARTX-->\n    \t<li>a</li>\n<b>left</b>\n    <!--XENDX-->\n</ul>\n"},
      {"indented source into a page without indentation",
       "  <!--XSTARTX-->\n    x\n  <!--XENDX-->\n",
       kOldPage,
       {"--indent"},
       "<p>top</p>\n<!--XSTARTX-->\n  x\n<!--XENDX-->\n<p>end</p>\n"},
      {"page indented as the source",
       "  <!--XSTARTX-->\n    x\n  <!--XENDX-->\n",
       "a\n  <!--XSTARTX-->\n  <!--XENDX-->\n",
       {"--indent"},
       "a\n  <!--XSTARTX-->\n    x\n  <!--XENDX-->\n"},
      {"a line of blanks is not empty",
       "<!--XSTARTX-->\n \n<!--XENDX-->\n",
       "  <!--XSTARTX-->\n<!--XENDX-->\n",
       {"--indent"},
       "  <!--XSTARTX-->\n   \n  <!--XENDX-->\n"},
      // The byte-order mark belongs to the file, not to the marker line's indentation.
      {"byte-order mark in front of the marker line",
       kSource,
       "\xEF\xBB\xBF  <!--XSTARTX-->\n  <!--XENDX-->\nrest\n",
       {"--indent"},
       "\xEF\xBB\xBF  <!--XSTARTX-->\n  <nav>new</nav>\n  <!--XENDX-->\nrest\n"},
      {"both options",
       list,
       "<ul>\r\n\t<!--XSTARTX-->\r\n\t<!--XENDX-->\r\n</ul>\r\n",
       {"--match-eol", "--indent"},
       "<ul>\r\n\t<!--XSTARTX-->\r\n\t<li>a</li>\r\n\r\n\t<!--XENDX-->\r\n</ul>\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", c.source);
    dir.put("t.html", c.page);
    RunResult r = runTool(dir.path(), plus(c.options, {"s.html"}));
    // The line and the count are the same for all cases, as each has one page with a block; the
    // difference lies in the bytes checked below.
    EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "t.html updated\n" + counted(1));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.get("t.html"), c.expected);
    // Shaping must work on the loaded block only. The source stands in the same folder with a
    // matching extension, so a run that took it for a target would show here.
    EXPECT_EQ(dir.get("s.html"), c.source);
  }
}

// A page whose block is the shaped block is current for the runs that shape
// it, and out of date for those that do not.
TEST(BlockShape, ShapedBlockIsCurrent) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // the page's line, "" for none
    std::string count;
    int status;
    bool written;
  };
  // kBlock as --match-eol and --indent together would fit it to this page: two blanks before each
  // line and CR LF at the ends. Either option alone gives other bytes.
  const std::string shaped = "top\r\n  <!--XSTARTX-->\r\n  <nav>new</nav>\r\n  <!--XENDX-->\r\nend\r\n";
  // The order of the two options differs between the cases on purpose of no rule: both orders must
  // find the page current.
  const Case cases[] = {
      {"--check, shaped", {"--check", "--match-eol", "--indent"}, "", outOfDate(0), 0, false},
      {"--check, not shaped", {"--check"}, "t.html out of date\n", outOfDate(1), 1, false},
      {"--check, line ends only", {"--check", "--match-eol"}, "t.html out of date\n", outOfDate(1), 1, false},
      {"--changed-only, shaped",
       {"--changed-only", "--indent", "--match-eol"},
       "t.html current\n",
       counted(0),
       0,
       false},
      {"--changed-only, not shaped", {"--changed-only"}, "t.html updated\n", counted(1), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", kSource);
    dir.put("t.html", shaped);
    age(dir.path());
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.path(), plus(c.args, {"s.html"}));
    EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + c.line + c.count);
    EXPECT_EQ(r.status, c.status);
    // The run without shaping puts the plain block back, and since the lines around it are "top"
    // and "end" with CR LF, the result is exactly kCrlfNew.
    expectTree(before, snapshot(dir.path()), c.written ? Files{{"t.html", kCrlfNew}} : Files{}, c.written);
  }
}

// ---------------------------------------------------------------------------
// Where long options stand and how they are written

TEST(CommandLine, LongOptionsStandAnywhere) {
  // The few ways a command line can turn out. Each stands for a whole set of output, status and
  // written pages, filled in by the switch below, so a case names its arguments and one of these.
  enum class Outcome { usage, check, checkExcluded, run, runExcluded };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Outcome outcome;
    const char* why = nullptr;  // what a usage stop says is wrong
  };
  // With "--exclude", "--check" the second word is used up as the pattern. The run is therefore a
  // writing one, and as no name matches "--check", both pages are updated.
  const Case cases[] = {
      {"before the others", {"--check", "-r", "s.html"}, Outcome::check},
      {"between the others", {"-r", "--check", "s.html"}, Outcome::check},
      {"after the others", {"-r", "s.html", "--check"}, Outcome::check},
      {"not counted among the three arguments", {"--check", "-r", "#X", "s.html", "--check"}, Outcome::check},
      {"--exclude with its value as the next argument", {"--exclude", "drafts", "-r", "s.html"}, Outcome::runExcluded},
      {"--exclude=value", {"-r", "--exclude=drafts", "s.html"}, Outcome::runExcluded},
      {"--exclude after the source", {"-r", "s.html", "--exclude", "drafts", "--check"}, Outcome::checkExcluded},
      // The next argument is the value, whatever it looks like.
      {"--exclude takes an option-like value", {"--exclude", "--check", "-r", "s.html"}, Outcome::run},
      {"--jobs=N", {"--jobs=4", "-r", "s.html"}, Outcome::run},
      {"--jobs N", {"-r", "--jobs", "2", "s.html"}, Outcome::run},
      {"--jobs=0", {"--jobs=0", "-r", "s.html"}, Outcome::usage, "--jobs needs a whole number from 1"},
      {"--jobs with a sign", {"--jobs=-1", "-r", "s.html"}, Outcome::usage, "--jobs needs a whole number from 1"},
      {"--jobs not a number", {"--jobs=x", "-r", "s.html"}, Outcome::usage, "--jobs needs a whole number from 1"},
      {"--jobs without a value", {"-r", "s.html", "--jobs"}, Outcome::usage, "--jobs needs a whole number from 1"},
      {"unknown long option", {"--bogus", "-r", "s.html"}, Outcome::usage, "unrecognized option '--bogus'"},
      {"abbreviated name", {"--che", "-r", "s.html"}, Outcome::usage, "unrecognized option '--che'"},
      {"name in other letter case", {"-r", "s.html", "--Check"}, Outcome::usage, "unrecognized option '--Check'"},
      {"three dashes", {"---check", "-r", "s.html"}, Outcome::usage, "unrecognized option '---check'"},
      {"flag given a value",
       {"--check=yes", "-r", "s.html"},
       Outcome::usage,
       "option '--check' doesn't allow an argument"},
      {"empty --exclude value", {"--exclude=", "-r", "s.html"}, Outcome::usage, "--exclude needs a pattern"},
      {"--exclude without a value", {"-r", "s.html", "--exclude"}, Outcome::usage, "--exclude needs a pattern"},
      {"long options and no source", {"--check", "--quiet"}, Outcome::usage, "no source file given"},
      {"four other arguments", {"-r", "-r", "-r", "s.html", "--check"}, Outcome::usage, "extra argument 's.html'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The settings file is read after the command line is judged: its line never comes before the usage text.
    putAll(dir, {{"s.html", kSource}, {"a.html", kOldPage}, {"drafts/x.html", kOldPage}, {"graftcfg.ini", ""}});
    age(dir.path());
    const Tree before = snapshot(dir.path());
    RunResult r = runTool(dir.path(), c.args);
    // The settings file is empty and so not loaded, which puts a line before the usual start of
    // the output. The usage cases expect no such line.
    const std::string start = "graftcfg.ini file not loaded\n" + kDefaultExtensions + header(dir.path());
    const std::string drafts = header(dir.at("drafts"));
    std::string out;
    int status = 0;
    Files written;
    std::string err;
    switch (c.outcome) {
      // The status stays 0 for a faulty line as in the runs without long options, unless a check
      // was asked for. "--check" has 7 characters, so the one at index 7 must be "=" for
      // "--check=yes" to count, while "--che" and "--Check" do not.
      case Outcome::usage:
        out = kUsage;
        err = usageError(c.why);
        // A check with a faulty line must fail: "--check=yes" counts too.
        for (const std::string& a : c.args)
          if (a.rfind("--check", 0) == 0 && (a.size() == 7 || a[7] == '=')) status = 2;
        break;
      case Outcome::check:
        out = start + "a.html out of date\n" + drafts + "x.html out of date\n" + outOfDate(2);
        status = 1;
        break;
      // Only a.html remains: the pattern takes the folder drafts out, and its header goes with it.
      case Outcome::checkExcluded:
        out = start + "a.html out of date\n" + outOfDate(1);
        status = 1;
        break;
      case Outcome::run:
        out = start + "a.html updated\n" + drafts + "x.html updated\n" + counted(2);
        written = {{"a.html", kNewPage}, {"drafts/x.html", kNewPage}};
        break;
      case Outcome::runExcluded:
        out = start + "a.html updated\n" + counted(1);
        written = {{"a.html", kNewPage}};
        break;
    }
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
    // For the usage and check outcomes `written` is empty, so the pages must keep bytes and
    // stamps.
    expectTree(before, snapshot(dir.path()), written, true);
  }
}

TEST(CommandLine, VersionAndHelp) {
  std::string help;
  {
    // printLongOptionHelp() writes to a C stream, so a temporary file catches its text. The file
    // disappears when it is closed.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    mgraft::printLongOptionHelp(f);
    // Goes back to the start; a stream used for writing must also be repositioned before it is
    // read.
    std::rewind(f);
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) help.append(buf, n);
    std::fclose(f);
  }
  // An entry for every option, each at the start of its line.
  const std::vector<std::string> names = {"-i",        "-r",          "#c",
                                          "--check",   "--diff",      "--changed-only",
                                          "--quiet",   "--exclude",   "--exclude-vcs",
                                          "--strict",  "--match-eol", "--indent",
                                          "--jobs",    "--json",      "--files-from",
                                          "--null",    "--block",     "-- PAGE",
                                          "--version", "--help"};
  // The line feed and the three blanks in front tie the name to the start of an entry, so a
  // mention of an option within another one's text does not count.
  for (const std::string& name : names) EXPECT_NE(help.find("\n   " + name), std::string::npos) << name;

  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The --help output is the usage text followed by the option help caught above, without a word
  // in between.
  const Case cases[] = {
      {{"--version"}, "mgraft " + std::string(mg::runtimeVersion()) + "\n"},
      {{"--help"}, kUsage + help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    // An empty settings file would give a "not loaded" line if it were read. The exact output
    // expected below shows that both options end the run before that.
    dir.put("graftcfg.ini", "");
    RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
