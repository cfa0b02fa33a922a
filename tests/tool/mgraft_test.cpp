// End-to-end tests: each test builds a small tree in a temporary directory,
// runs the built mgraft there and compares its output and the files' bytes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tool/tool_harness.hpp"

using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::kUsage;
using tooltest::markersMissing;
using tooltest::runTool;
using tooltest::TempDir;

namespace {

// The bytes an update puts into a page: whole lines from the one with the start marker to the one
// with the end marker, final newline included. Expected pages are built from it, so a changed byte
// here moves both sides of the comparison.
const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
// The lines around the block belong to the source alone. No expected page holds its html tags, so
// a run that copied more than the block would show.
const std::string kSource = "<html>\n" + kBlock + "</html>\n";
// Differs from kNewPage in one word between the markers and has the same length, so the tests must
// compare bytes: a size would not tell an old page from a new one.
const std::string kOldPage = "<p>top</p>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n<p>end</p>\n";
const std::string kNewPage = "<p>top</p>\n" + kBlock + "<p>end</p>\n";

// Copies the folder `from` with everything in it into the existing folder `to`; true when it
// all went.
bool copyTree(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // The overload with an error code reports a failed copy through it instead of throwing, so the
  // caller's ASSERT gets a plain false.
  std::error_code error;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
  return !error;
#else
  // The "/." after `from` makes cp take the folder's contents, names with a leading dot included,
  // rather than create the folder itself inside `to`. The quotes keep a path with blanks in one
  // piece.
  return std::system(("cp -R '" + from + "/.' '" + to + "'").c_str()) == 0;
#endif
}

// The last line of a run that got as far as its pages. The wording has no singular: one page gives
// "1 files updated...".
std::string counted(int n) { return std::to_string(n) + " files updated...\n"; }

#ifdef _WIN32
// UTF-8 text never needs more UTF-16 units than it has bytes, so a buffer of path.size() units is
// enough; the call returns the units used and the string is cut to that. The length is passed
// explicitly, so no closing zero is counted. A failed conversion returns 0 and so gives an empty
// string.
std::wstring wide(const std::string& path) {
  std::wstring out(path.size(), L'\0');
  out.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                                            out.data(), static_cast<int>(out.size()))));
  return out;
}
#else
// The effective user decides what the system permits, so this is what gates the tests that mount a
// file system or give a file to another owner.
bool isRoot() { return ::geteuid() == 0; }
#endif

// Every run ends with status 0 and writes nothing to standard error.
void expectCleanEnd(const tooltest::RunResult& r) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

#ifndef _WIN32
// Uses lstat, so a symbolic link is described itself and not the file it points to; the check that
// link.html is still a link after a run depends on that. The word struct is needed because a
// function named stat hides the type.
struct stat statOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}
#endif

// t.html holds a block that a normal run would update, so its unchanged bytes show that the run
// stopped at the arguments. The usage goes to standard output and the reason to standard error,
// and the status is 0 even here.
TEST(CommandLine, BadArgumentsPrintOnlyTheUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* why;  // the one line on standard error that names the fault
  };
  // In the last row the fourth argument is refused although it would be a good source name: the
  // limit is on the number of arguments, and three are still accepted, as "-r -r s.html" is in
  // Walk.TargetsAndOrder. The row with "-x" shows that options are still judged after the source
  // has been seen.
  const Case cases[] = {
      {"no argument", {}, "no source file given"},
      {"two sources", {"s.html", "t.html"}, "a second source 't.html'"},
      {"-a is not an option", {"-a", "s.html"}, "unrecognized option '-a'"},
      {"combined options", {"-ir", "s.html"}, "unrecognized option '-ir'"},
      {"upper-case option", {"-R", "s.html"}, "unrecognized option '-R'"},
      {"lone dash", {"-", "s.html"}, "unrecognized option '-'"},
      {"bad option after the source", {"s.html", "-x"}, "unrecognized option '-x'"},
      {"four arguments", {"-r", "-r", "-r", "s.html"}, "extra argument 's.html'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", kSource);
    dir.put("t.html", kOldPage);
    // The arguments are judged before the settings file is read, so its
    // "file not loaded" line never comes before the usage text.
    dir.put("graftcfg.ini", "");
    tooltest::RunResult r = runTool(dir.path(), c.args);
    // Standard output and the status are as they always were.
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, tooltest::usageError(c.why));
    EXPECT_EQ(dir.get("t.html"), kOldPage);
  }
}

// The "Extensions:" line comes before the complaint, so the settings are in force by the time the
// source is looked for. Unlike a bad command line, this prints no usage.
TEST(CommandLine, MissingSourceStopsAfterTheExtensions) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // With options but no source the name is empty, and the message then starts with a blank. An
  // empty argument gives the same line, whereas no argument at all gives the usage text.
  const Case cases[] = {
      {{"-r"}, kDefaultExtensions + " source file not found...\n"},
      {{"-i", "-r"}, kDefaultExtensions + " source file not found...\n"},
      {{""}, kDefaultExtensions + " source file not found...\n"},
      {{"nope.html"}, kDefaultExtensions + "nope.html source file not found...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    TempDir dir;
    dir.put("t.html", kOldPage);
    tooltest::RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    expectCleanEnd(r);
    EXPECT_EQ(dir.get("t.html"), kOldPage);
  }
}

// The markers in force are visible in the lines printed for a source that
// lacks its block; the extension list in the first line.
TEST(Settings, MarkersAndExtensionsInForce) {
  // One run's settings and options with the four things they decide in the output. `start` is the
  // marker after the "#" character has been worked in, not the text as it stands in the settings
  // file.
  struct Case {
    const char* name;
    const char* ini;  // null: no settings file
    std::vector<std::string> args;
    std::string before;  // lines before the "Extensions:" line
    std::string extensions;
    std::string start;
    std::string end;
  };
  const std::string def = kDefaultExtensions;
  // The character after "#", X by default, goes to index 10 of the start marker when the marker is
  // longer than ten characters, and is appended otherwise. "0123456789" has ten, so "#Q" makes it
  // "0123456789Q"; "0123456789A" has eleven, so its A is replaced, with the same result. In
  // "<!--MENU-BEGIN-->" index 10 is the first E, hence "BmGIN". The end marker is never changed by
  // it. In the last row the key "Start" does not count as "start", and "c=d " is split at its
  // first equals sign and trimmed before X is appended.
  const Case cases[] = {
      {"defaults", nullptr, {}, "", def, "<!--XSTARTX-->", "<!--XENDX-->"},
      {"digit", nullptr, {"#7"}, "", def, "<!--XSTART7-->", "<!--XENDX-->"},
      {"first character only", nullptr, {"#AB"}, "", def, "<!--XSTARTA-->", "<!--XENDX-->"},
      {"lone hash keeps the marker", nullptr, {"#"}, "", def, "<!--XSTARTX-->", "<!--XENDX-->"},
      {"later hash wins", nullptr, {"#1", "#2"}, "", def, "<!--XSTART2-->", "<!--XENDX-->"},
      {"empty file", "", {}, "graftcfg.ini file not loaded\n", def, "<!--XSTARTX-->", "<!--XENDX-->"},
      {"short start gets the character appended", "start = [[begin]]\n", {}, "", def, "[[begin]]X", "<!--XENDX-->"},
      {"empty start", "start=\n", {}, "", def, "X", "<!--XENDX-->"},
      {"start of ten characters gets the character appended",
       "start=0123456789\n",
       {"#Q"},
       "",
       def,
       "0123456789Q",
       "<!--XENDX-->"},
      {"start of eleven characters has its last one replaced",
       "start=0123456789A\n",
       {"#Q"},
       "",
       def,
       "0123456789Q",
       "<!--XENDX-->"},
      {"long start has index 10 replaced",
       "start = <!--MENU-BEGIN-->\nend = <!--MENU-END-->\n",
       {"#m"},
       "",
       def,
       "<!--MENU-BmGIN-->",
       "<!--MENU-END-->"},
      {"empty end", "end=\n", {}, "", def, "<!--XSTARTX-->", ""},
      {"empty items dropped",
       "extensions = htm,,shtml,\n",
       {},
       "",
       "Extensions: htm shtml\n",
       "<!--XSTARTX-->",
       "<!--XENDX-->"},
      {"singular key, items not trimmed",
       "extension = a, b\n",
       {},
       "",
       "Extensions: a  b\n",
       "<!--XSTARTX-->",
       "<!--XENDX-->"},
      {"empty list", "extensions =\n", {}, "", "Extensions: \n", "<!--XSTARTX-->", "<!--XENDX-->"},
      {"ignored lines, last value wins, CR LF",
       "Start = zz\r\n  # start = yy\r\nno equals here\r\n= orphan\r\nstart = a=b\r\nstart = c=d \r\n",
       {},
       "",
       def,
       "c=dX",
       "<!--XENDX-->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // One line with no marker in it makes the run stop at the source and print both markers. The
    // source's own extension need not be in the list for that.
    dir.put("s.txt", "plain line\n");
    if (c.ini != nullptr) dir.put("graftcfg.ini", c.ini);
    // The row is const, so the options are copied before the source name is added behind them.
    std::vector<std::string> args = c.args;
    args.push_back("s.txt");
    tooltest::RunResult r = runTool(dir.path(), args);
    // Both markers are expected in the output, so a row also proves that a changed start marker
    // leaves the end marker as it was, and the other way round.
    EXPECT_EQ(r.out, c.before + c.extensions + "First marker '" + c.start + "' not found...\n" +
                         markersMissing("s.txt", c.start, c.end));
    expectCleanEnd(r);
  }
}

TEST(Settings, UnreadableSettingsFileIsReported) {
  TempDir dir;
  // A folder under the settings file's name cannot be read as a file by any user, root included,
  // which file modes could not ensure.
  dir.mkdirs("graftcfg.ini");
  dir.put("s.html", kSource);
  dir.put("t.html", kOldPage);
  tooltest::RunResult r = runTool(dir.path(), {"s.html"});
  // The line is the same as for an empty settings file, and the run goes on with the built-in
  // markers and extensions.
  EXPECT_EQ(r.out, "graftcfg.ini file not loaded\n" + kDefaultExtensions + header(dir.path()) + "t.html updated\n" +
                       counted(1));
  EXPECT_EQ(dir.get("t.html"), kNewPage);
}

// The run must stop before it reaches a page, so the expected output has neither a folder header
// nor a count line, and t.html keeps its bytes although its own block is complete.
TEST(SourceBlock, SourceWithoutABlockStops) {
  struct Case {
    const char* name;
    std::string source;
    bool sourceIsDirectory;
    std::vector<std::string> options;
    std::string out;
  };
  const std::string missing = markersMissing("s.html", "<!--XSTARTX-->", "<!--XENDX-->");
  // The length is given because a literal turned into a string without it would end at the zero
  // byte. It counts 15 bytes for the start line, 4 for the middle one and 13 for the end line: 32.
  const std::string zero = std::string("<!--XSTARTX-->\na\0b\n<!--XENDX-->\n", 32);
  // The end marker is looked for from the start marker on, so one that stands above it is reported
  // as a missing closing marker. A folder in place of the source reads as an empty one. A zero
  // byte stops the run in prepend mode too, where the markers play no part.
  const Case cases[] = {
      {"empty source", "", false, {}, "s.html source empty\n"},
      {"source is a directory", "", true, {}, "s.html source empty\n"},
      {"no start marker", "<!--XENDX-->\n", false, {}, "First marker '<!--XSTARTX-->' not found...\n" + missing},
      {"end above start",
       "<!--XENDX-->\n<!--XSTARTX-->\n",
       false,
       {},
       "Closing marker '<!--XENDX-->' not found...\n" + missing},
      {"no end marker", "<!--XSTARTX-->\nmenu\n", false, {}, "Closing marker '<!--XENDX-->' not found...\n" + missing},
      {"zero byte in the source", zero, false, {}, "s.html not loaded (file holds a zero byte)\n"},
      {"zero byte in the source, prepend mode", zero, false, {"-i"}, "s.html not loaded (file holds a zero byte)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.sourceIsDirectory) {
      dir.mkdirs("s.html");
    } else {
      dir.put("s.html", c.source);
    }
    dir.put("t.html", kOldPage);
    std::vector<std::string> args = c.options;
    args.push_back("s.html");
    tooltest::RunResult r = runTool(dir.path(), args);
    EXPECT_EQ(r.out, kDefaultExtensions + c.out);
    expectCleanEnd(r);
    EXPECT_EQ(dir.get("t.html"), kOldPage);
  }
}

// Each row is one page and one run. `count` is 1 just where the page was written, so a page that
// is skipped, empty or refused adds its line to the output but nothing to the total.
TEST(Update, OneTarget) {
  struct Case {
    const char* name;
    std::string target;
    std::string expected;  // the target afterwards
    std::string message;
    int count;
    // This and the settings below have defaults, so a row names them only when it needs another
    // source or other markers.
    std::string source = kSource;
    const char* ini = nullptr;
  };
  const std::string skipped = "Nothing to replace in t.html, skipped\n";
  // Stands before the block with a newline and again after it without one, so both a long line
  // that is ended and a long one at the end of the file must come through whole.
  const std::string longLine(70000, 'x');
  // An update replaces whole lines: " old" behind the start marker goes too, and the CR LF of the
  // replaced lines gives way to the block's own line ends, while lines outside keep theirs. A page
  // whose last line is the end marker without a newline gains the block's newline. A block on a
  // single line is replaced when nothing else shares that line, and refused in the minified page,
  // where replacing the line would lose the text around it.
  const Case cases[] = {
      {"bytes outside the block kept, CR LF included",
       "top\r\n<!--XSTARTX--> old\r\nold nav\r\n<!--XENDX-->\r\nbottom\r\n", "top\r\n" + kBlock + "bottom\r\n",
       "t.html updated\n", 1},
      {"markers on one line", "a\n<!--XSTARTX--><!--XENDX-->\nb", "a\n" + kBlock + "b", "t.html updated\n", 1},
      {"end above start", "<!--XENDX-->\n<!--XSTARTX-->\n", "<!--XENDX-->\n<!--XSTARTX-->\n", skipped, 0},
      {"no end marker", "<!--XSTARTX-->\nx\n", "<!--XSTARTX-->\nx\n", skipped, 0},
      {"no markers", "plain\n", "plain\n", skipped, 0},
      {"markers in other letter case", "<!--xstartx-->\n<!--xendx-->\n", "<!--xstartx-->\n<!--xendx-->\n", skipped, 0},
      {"only the first block", "<!--XSTARTX-->\n1\n<!--XENDX-->\nmid\n<!--XSTARTX-->\n2\n<!--XENDX-->\n",
       kBlock + "mid\n<!--XSTARTX-->\n2\n<!--XENDX-->\n", "t.html updated\n", 1},
      {"already current is written and counted", kSource, kSource, "t.html updated\n", 1},
      {"empty target", "", "", "t.html Target empty\n", 0},
      {"last line without newline", "<!--XSTARTX-->\n<!--XENDX-->", kBlock, "t.html updated\n", 1},
      {"line longer than the read buffer", longLine + "\n<!--XSTARTX-->\n<!--XENDX-->\n" + longLine,
       longLine + "\n" + kBlock + longLine, "t.html updated\n", 1},
      {"source block of one line", "<!--XSTARTX-->\nold\n<!--XENDX-->\n", "<p><!--XSTARTX-->m<!--XENDX--></p>\n",
       "t.html updated\n", 1, "<p><!--XSTARTX-->m<!--XENDX--></p>\n"},
      // An end marker held by every start line makes each start line a whole block: one
      // with other content is left alone rather than lost.
      {"end marker inside the start marker", "<!--XSTARTX--> old\nrest\n", "<!--XSTARTX--> old\nrest\n",
       "t.html not updated (both markers on one line with other content)\n", 0, "<!--XSTARTX-->\n",
       "start = <!--XSTART\nend = START\n"},
      {"empty end marker is held by the start line", "a\n<!--XSTARTX--> old\nrest\n", "a\n<!--XSTARTX--> old\nrest\n",
       "t.html not updated (both markers on one line with other content)\n", 0, "<!--XSTARTX-->\nmore\n", "end=\n"},
      {"one-line block written by an earlier run", "a\n<!--XSTARTX-->old<!--XENDX-->\nb\n", "a\n" + kBlock + "b\n",
       "t.html updated\n", 1},
      {"minified page", "<html><!--XSTARTX-->old<!--XENDX--><p>x</p></html>",
       "<html><!--XSTARTX-->old<!--XENDX--><p>x</p></html>",
       "t.html not updated (both markers on one line with other content)\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", c.source);
    dir.put("t.html", c.target);
    if (c.ini != nullptr) dir.put("graftcfg.ini", c.ini);
    tooltest::RunResult r = runTool(dir.path(), {"s.html"});
    EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + c.message + counted(c.count));
    expectCleanEnd(r);
    EXPECT_EQ(dir.get("t.html"), c.expected);
    // s.html has a listed extension and a block of its own, yet it gets no line in the output and
    // keeps its bytes: the source is not a target of its own run.
    EXPECT_EQ(dir.get("s.html"), c.source);
  }
}

// Both blocks end in the same marker, so the end has to be sought from the line with
// "<!--XSTART2-->" on. Taking the first end marker in the page would pair it with the menu above,
// which must stay as it is.
TEST(Update, NumberedMarkerSelectsItsBlock) {
  TempDir dir;
  dir.put("s.html", "<!--XSTART2-->\nfooter\n<!--XENDX-->\n");
  dir.put("t.html", "<!--XSTARTX-->\nmenu\n<!--XENDX-->\n<!--XSTART2-->\nold\n<!--XENDX-->\n");
  tooltest::RunResult r = runTool(dir.path(), {"#2", "s.html"});
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "t.html updated\n" + counted(1));
  EXPECT_EQ(dir.get("t.html"), "<!--XSTARTX-->\nmenu\n<!--XENDX-->\n<!--XSTART2-->\nfooter\n<!--XENDX-->\n");
}

// A tree that exercises the target test and the walk order.
void buildSite(const TempDir& dir) {
  dir.put("s.html", kSource);
  // Pages with listed extensions, spread over three levels. The folder old.htm carries a page's
  // extension itself and must be entered as a folder, not taken for a page.
  for (const char* page : {"B.html", "a.htm", "z.php", "old.htm/page.html", "sub/y.xhtml", "sub/deeper/x.html"})
    dir.put(page, kOldPage);
  // These hold a complete block, so only the target test keeps them from being updated: the
  // extension is compared with its letter case, a missing or empty one does not match, and the
  // source's name is passed over in subfolders as well.
  for (const char* other : {"INDEX.HTM", "noext", "notes.txt", "old.htm/s.html", "dot."}) dir.put(other, kOldPage);
  // Two targets that are named in the output but not counted: one has no bytes, the other no
  // markers.
  dir.put("empty.asp", "");
  dir.put("plain.html", "no block here\n");
}

TEST(Walk, TargetsAndOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool recursive;
  };
  // The last row shows that a repeated -r does not switch recursion off again.
  const Case cases[] = {{"current folder only", {"s.html"}, false},
                        {"whole tree, depth first", {"-r", "s.html"}, true},
                        {"prepend flag absent, -r twice", {"-r", "-r", "s.html"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    buildSite(dir);
    tooltest::RunResult r = runTool(dir.path(), c.args);
    // Names go in byte order, so "B.html" comes before "a.htm". INDEX.HTM and the other files
    // outside the list get no line at all.
    std::string expected = kDefaultExtensions + header(dir.path()) +
                           "B.html updated\n"
                           "a.htm updated\n"
                           "empty.asp Target empty\n"
                           "Nothing to replace in plain.html, skipped\n"
                           "z.php updated\n";
    if (c.recursive) {
      // A folder's own pages come before its subfolders, and a subfolder is finished with
      // everything below it before the next one starts. The total of 6 is three pages at the top,
      // one in old.htm, one in sub and one in sub/deeper.
      expected += header(dir.at("old.htm")) + "page.html updated\n" + header(dir.at("sub")) + "y.xhtml updated\n" +
                  header(dir.at("sub/deeper")) + "x.html updated\n" + counted(6);
    } else {
      expected += counted(3);
    }
    EXPECT_EQ(r.out, expected);
    expectCleanEnd(r);
    for (const char* page : {"B.html", "a.htm", "z.php"}) EXPECT_EQ(dir.get(page), kNewPage) << page;
    for (const char* page : {"old.htm/page.html", "sub/y.xhtml", "sub/deeper/x.html"})
      EXPECT_EQ(dir.get(page), c.recursive ? kNewPage : kOldPage) << page;
    for (const char* other : {"INDEX.HTM", "noext", "notes.txt", "old.htm/s.html", "dot."})
      EXPECT_EQ(dir.get(other), kOldPage) << other;
    // The whole listing is compared, so a temporary file left behind by the run would fail here.
    EXPECT_EQ(tooltest::namesIn(dir.path()),
              (std::vector<std::string>{"B.html", "INDEX.HTM", "a.htm", "dot.", "empty.asp", "noext", "notes.txt",
                                        "old.htm", "plain.html", "s.html", "sub", "z.php"}));
  }
}

TEST(Walk, SourceTypedWithADirectoryPartIsATarget) {
  TempDir dir;
  dir.put("s.html", kSource);
  dir.put("sub/s.html", kOldPage);
  tooltest::RunResult r = runTool(dir.path(), {"-r", "./s.html"});
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "s.html updated\n" + header(dir.at("sub")) +
                       "s.html updated\n" + counted(2));
  EXPECT_EQ(dir.get("s.html"), kSource);
  EXPECT_EQ(dir.get("sub/s.html"), kNewPage);
}

// On Windows: LinkChain.LinksToFoldersAreNotEnteredByTheWalk (links the host makes).
#ifndef _WIN32
TEST(Walk, LinksToDirectoriesAreNotEntered) {
  TempDir dir;
  dir.put("s.html", kSource);
  dir.put("sub/t.html", kOldPage);
  // A relative target is resolved from the link's own folder, so "up" leads back to the top.
  // Following it or "root" would go round in circles, and following "again" would visit sub a
  // second time.
  ASSERT_EQ(::symlink("..", dir.at("sub/up").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), dir.at("sub/root").c_str()), 0);
  ASSERT_EQ(::symlink("sub", dir.at("again").c_str()), 0);
  tooltest::RunResult r = runTool(dir.path(), {"-r", "s.html"});
  // The top folder gets its header although it has no page to update there. Each folder shows up
  // once and t.html is counted once.
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + header(dir.at("sub")) + "t.html updated\n" + counted(1));
  expectCleanEnd(r);
}
#endif

// On Windows: LinkChain.FolderReachedTwiceIsEnteredOnce (the host's bind mount).
#ifndef _WIN32
TEST(Walk, DirectoryReachedTwiceIsEnteredOnce) {
  // A bind mount shows up as an ordinary folder and not as a link, so the walk cannot pass over it
  // by its type as it does with symbolic links.
  if (!isRoot()) GTEST_SKIP() << "a bind mount needs root";
  TempDir dir;
  dir.put("s.html", kSource);
  dir.put("sub/t.html", kOldPage);
  dir.mkdirs("sub/loop");
  if (::mount(dir.path().c_str(), dir.at("sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "bind mount refused: " << std::strerror(errno);
  // The mount is taken down right after the run and ahead of the checks, so it does not outlast
  // the test when one of them fails. MNT_DETACH lets that succeed even while the mount is in use.
  tooltest::RunResult r = runTool(dir.path(), {"-r", "s.html"});
  ::umount2(dir.at("sub/loop").c_str(), MNT_DETACH);
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + header(dir.at("sub")) + "t.html updated\n" + counted(1));
}
#endif

TEST(Walk, LongWorkingDirectoryPrintsWhole) {
  TempDir dir;
  std::string rel;
  // Twelve names of 40 letters and 11 slashes make 491 characters. A single name stays short
  // enough for a file system; it is the path as a whole that is long.
  for (int i = 0; i < 12; ++i) rel += (i ? "/" : "") + std::string(40, static_cast<char>('a' + i));
  dir.put(rel + "/s.html", kSource);
  dir.put(rel + "/t.html", kOldPage);
  ASSERT_GT(dir.at(rel).size(), 255u);
  tooltest::RunResult r = runTool(dir.at(rel), {"s.html"});
  // Windows starts no program in a working directory past MAX_PATH.
  if (testsupport::kWindows && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.at(rel)) + "t.html updated\n" + counted(1));
}

TEST(SafeWrite, ReplacedFileKeepsItsShape) {
#ifdef _WIN32
  // No mode bits, owners or links made with symlink(): a hidden page stays hidden, and a
  // page with a second hard link is rewritten in place.
  TempDir dir;
  // Hidden and hard-linked pages take different ways through the write, so one run covers both.
  dir.put("s.html", kSource);
  dir.put("hidden.html", kOldPage);
  ASSERT_NE(::SetFileAttributesW(wide(dir.at("hidden.html")).c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  dir.put("store/hard.txt", kOldPage);
  // The new name comes first and the existing file second. store/hard.txt is neither in the walked
  // folder nor of a listed extension, so it can change only through hard.html.
  ASSERT_NE(::CreateHardLinkW(wide(dir.at("hard.html")).c_str(), wide(dir.at("store/hard.txt")).c_str(), nullptr), 0);

  tooltest::RunResult r = runTool(dir.path(), {"s.html"});
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "hard.html updated\nhidden.html updated\n" + counted(2));
  expectCleanEnd(r);
  EXPECT_EQ(dir.get("hidden.html"), kNewPage);
  // A new file put in the page's place would not be hidden by itself, so the attribute has to be
  // carried over.
  EXPECT_NE(::GetFileAttributesW(wide(dir.at("hidden.html")).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(dir.get("hard.html"), kNewPage);
  EXPECT_EQ(dir.get("store/hard.txt"), kNewPage);
  EXPECT_EQ(tooltest::namesIn(dir.path()), (std::vector<std::string>{"hard.html", "hidden.html", "s.html", "store"}));
  EXPECT_EQ(tooltest::namesIn(dir.at("store")), (std::vector<std::string>{"hard.txt"}));
#else
  TempDir dir;
  dir.put("s.html", kSource);
  dir.put("mode.html", kOldPage);
  // A mode that new files seldom get by default, so finding it afterwards means that it was kept.
  ASSERT_EQ(::chmod(dir.at("mode.html").c_str(), 0640), 0);
  dir.put("store/real.txt", kOldPage);
  // The file behind the link lies in a folder that is not walked, so its new bytes can have come
  // only through link.html.
  ASSERT_EQ(::symlink("store/real.txt", dir.at("link.html").c_str()), 0);
  dir.put("store/hard.txt", kOldPage);
  ASSERT_EQ(::link(dir.at("store/hard.txt").c_str(), dir.at("hard.html").c_str()), 0);
  dir.put("owned.html", kOldPage);
  // Giving a file to another owner takes root. For other users owned.html is just one more page,
  // and the checks on its owner are left out below.
  if (isRoot()) {
    ASSERT_EQ(::chown(dir.at("owned.html").c_str(), 1234, 4321), 0);
  }
  // Taken before the run, to tell a rewrite in place from a new file under the old name.
  struct stat hardBefore = statOf(dir.at("hard.html"));

  tooltest::RunResult r = runTool(dir.path(), {"s.html"});
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) +
                       "hard.html updated\nlink.html updated\nmode.html updated\nowned.html updated\n" + counted(4));
  expectCleanEnd(r);
  // The mask drops the bits for the file's type and keeps the permissions with the set-user,
  // set-group and sticky bits.
  EXPECT_EQ(statOf(dir.at("mode.html")).st_mode & 07777, 0640u);
  EXPECT_EQ(dir.get("mode.html"), kNewPage);
  EXPECT_TRUE(S_ISLNK(statOf(dir.at("link.html")).st_mode));
  EXPECT_EQ(dir.get("store/real.txt"), kNewPage);
  struct stat hardAfter = statOf(dir.at("hard.html"));
  // The same inode and a link count still at 2 mean that the bytes went into the existing file. A
  // rename over hard.html would have left store/hard.txt with the old page.
  EXPECT_EQ(hardAfter.st_ino, hardBefore.st_ino);
  EXPECT_EQ(hardAfter.st_nlink, 2u);
  EXPECT_EQ(dir.get("store/hard.txt"), kNewPage);
  if (isRoot()) {
    EXPECT_EQ(statOf(dir.at("owned.html")).st_uid, 1234u);
    EXPECT_EQ(statOf(dir.at("owned.html")).st_gid, 4321u);
  }
  // Both folders are listed, since a page reached through a link has its real file in store, and
  // no temporary file may remain in either.
  EXPECT_EQ(tooltest::namesIn(dir.path()),
            (std::vector<std::string>{"hard.html", "link.html", "mode.html", "owned.html", "s.html", "store"}));
  EXPECT_EQ(tooltest::namesIn(dir.at("store")), (std::vector<std::string>{"hard.txt", "real.txt"}));
#endif
}

TEST(SafeWrite, ZeroByteTargetIsLeftAlone) {
  // The length 4 keeps the zero byte and what follows it in the string. The page has a complete
  // block, so nothing but the zero byte can be the reason for leaving it alone.
  const std::string withZero = std::string("a\0b\n", 4) + "<!--XSTARTX-->\n<!--XENDX-->\n";
  for (bool prepend : {false, true}) {
    SCOPED_TRACE(prepend ? "prepend mode" : "marker mode");
    TempDir dir;
    dir.put("s.html", kSource);
    dir.put("t.html", withZero);
    tooltest::RunResult r =
        runTool(dir.path(), prepend ? std::vector<std::string>{"-i", "s.html"} : std::vector<std::string>{"s.html"});
    // Prepend mode prints no folder header; the refusal and the count line are the same in both
    // modes.
    EXPECT_EQ(r.out, kDefaultExtensions + (prepend ? "" : header(dir.path())) +
                         "t.html not updated (file holds a zero byte)\n" + counted(0));
    expectCleanEnd(r);
    EXPECT_EQ(dir.get("t.html"), withZero);
  }
}

#ifndef _WIN32
// A small tmpfs mounted in a temporary folder, filled up so that `room` bytes
// stay free; unmounted when the object goes.
class FullDisk {
 public:
  explicit FullDisk(const TempDir& dir) : at_(dir.at("disk")) {
    dir.mkdirs("disk");
    // One MiB is at most 256 files of 4 KiB, so filling it is quick. The text of a refused mount
    // is taken at once, before another call can change errno, and the test that skips prints it.
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=1m") == 0) mounted_ = true;
    else error_ = std::strerror(errno);
  }
  ~FullDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time, so there is none.
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return at_; }

  // Fills the disk with files of 4 KiB, then removes enough of them to leave
  // `room` bytes free.
  void leaveRoom(std::size_t room) const {
    const std::string page(4096, 'f');
    int count = 0;
    // Ends at the first file that cannot be made or written in full. `count` is then the number of
    // complete files; a last short or empty one is not counted and stays on the disk.
    for (;; ++count) {
      int fd = ::open((at_ + "/.fill" + std::to_string(count)).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0) break;
      ssize_t n = ::write(fd, page.data(), page.size());
      ::close(fd);
      if (n != static_cast<ssize_t>(page.size())) break;
    }
    // Removes as many files as it takes to reach `room`, rounded up to whole files: 64 KiB is 16
    // of them, 400 KiB is 100. If there are fewer, all the complete ones go.
    for (int i = 0; i < count && static_cast<std::size_t>(i) * page.size() < room; ++i)
      ::unlink((at_ + "/.fill" + std::to_string(i)).c_str());
  }

 private:
  std::string at_;
  std::string error_;
  bool mounted_ = false;
};

// Leaves out just the files that fill the disk. A temporary file of the run would still be in the
// list and fail the comparison.
std::vector<std::string> pagesIn(const std::string& dir) {
  std::vector<std::string> pages;
  for (const std::string& name : tooltest::namesIn(dir))
    if (name.rfind(".fill", 0) != 0) pages.push_back(name);
  return pages;
}

TEST(SafeWrite, FullDiskLeavesThePageAndGoesOn) {
  if (!isRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  // Declared after `dir`, so it is destroyed first and the disk is unmounted before the temporary
  // directory goes.
  FullDisk disk(dir);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs mount refused: " << disk.error();
  const std::string big = "<!--XSTARTX-->\n<!--XENDX-->\n" + std::string(200 * 1024, 'b') + "\n";
  const std::string small = "<!--XSTARTX-->\n<!--XENDX-->\n";
  // The source and the pages are put on the disk before leaveRoom fills it; written later, they
  // would use up the room it had left.
  dir.put("disk/s.html", kSource);
  dir.put("disk/a.html", big);
  dir.put("disk/b.html", small);
  // Room for b.html's new content, not for a.html's. One page at a time: with two workers the
  // start of a.html's temporary file may take b.html's room first.
  disk.leaveRoom(64 * 1024);
  tooltest::RunResult r = runTool(disk.path(), {"--jobs=1", "s.html"});
  // The page that does not fit gets its line with the system's reason, and the run goes on to the
  // next one. Only b.html counts.
  EXPECT_EQ(r.out, kDefaultExtensions + header(disk.path()) + "a.html not updated (No space left on device)\n" +
                       "b.html updated\n" + counted(1));
  expectCleanEnd(r);
  EXPECT_EQ(dir.get("disk/a.html"), big);
  EXPECT_EQ(dir.get("disk/b.html"), kBlock);
  EXPECT_EQ(pagesIn(disk.path()), (std::vector<std::string>{"a.html", "b.html", "s.html"}));
}

// A page with a second hard link is rewritten in place once its new content
// fitted in the temporary file; when the page cannot grow, its old bytes are
// put back.
TEST(SafeWrite, FullDiskDuringInPlaceRewriteRestoresTheOldBytes) {
  if (!isRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  FullDisk disk(dir);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs mount refused: " << disk.error();
  const std::string block = "<!--XSTARTX-->\n" + std::string(200 * 1024, 'n') + "\n<!--XENDX-->\n";
  const std::string page = "<!--XSTARTX-->\n<!--XENDX-->\n" + std::string(100 * 1024, 'o') + "\n";
  dir.put("disk/s.html", block);
  dir.put("disk/h.html", page);
  // The second name has an extension outside the list, so the file is handled once, as h.html,
  // while its two links send it down the in-place way.
  ASSERT_EQ(::link(dir.at("disk/h.html").c_str(), dir.at("disk/h.txt").c_str()), 0);
  // The new page (300 KiB) fits in the temporary file, but the page itself
  // cannot then grow by 200 KiB.
  disk.leaveRoom(400 * 1024);
  // Once the temporary file holds some 300 of the 400 KiB, about 100 remain for a page that has to
  // grow by 200. The write thus fails after the rewrite has begun, which is the case the old bytes
  // must survive.
  tooltest::RunResult r = runTool(disk.path(), {"s.html"});
  EXPECT_EQ(r.out,
            kDefaultExtensions + header(disk.path()) + "h.html not updated (No space left on device)\n" + counted(0));
  expectCleanEnd(r);
  EXPECT_EQ(dir.get("disk/h.html"), page);
  EXPECT_EQ(dir.get("disk/h.txt"), page);
  // The two names must still be one file: putting the old bytes back through a new file would keep
  // the contents and yet break the link.
  EXPECT_EQ(statOf(dir.at("disk/h.html")).st_ino, statOf(dir.at("disk/h.txt")).st_ino);
  EXPECT_EQ(pagesIn(disk.path()), (std::vector<std::string>{"h.html", "h.txt", "s.html"}));
}

#endif  // On Windows the full disk is WriteFaults.FullDisk* (the host's tmpfs).

// Runs as an unprivileged user in a tree it owns: the user "nobody" when the
// tests run as root, else the user running them. Only root can give the
// tree a file of another owner ("rootowned.html").
TEST(SafeWrite, PagesTheUserMayNotWrite) {
#ifdef _WIN32
  // Folders are not locked without access lists; a read-only page is not written.
  TempDir dir;
  dir.put("s.html", kSource);
  dir.put("ok.html", kOldPage);
  dir.put("readonly.html", kOldPage);
  ASSERT_NE(::SetFileAttributesW(wide(dir.at("readonly.html")).c_str(), FILE_ATTRIBUTE_READONLY), 0);
  // The read-only attribute comes off again straight after the run, before any check, because
  // Windows refuses to delete a file that has it.
  tooltest::RunResult r = runTool(dir.path(), {"s.html"});
  ::SetFileAttributesW(wide(dir.at("readonly.html")).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "ok.html updated\n" +
                       "readonly.html not updated (Permission denied)\n" + counted(1));
  expectCleanEnd(r);
  EXPECT_EQ(dir.get("ok.html"), kNewPage);
  EXPECT_EQ(dir.get("readonly.html"), kOldPage);
  EXPECT_EQ(tooltest::namesIn(dir.path()), (std::vector<std::string>{"ok.html", "readonly.html", "s.html"}));
#else
  const bool root = isRoot();
  const tooltest::RunAs as = tooltest::unprivileged();
  TempDir dir(as);
  // An empty path means that no directory could be made for that user; the reason is reported
  // instead of a failure.
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  std::string site = dir.at("site");
  dir.put("site/s.html", kSource);
  dir.put("site/ok.html", kOldPage);
  dir.put("site/readonly.html", kOldPage);
  // Made by root and missing from the list of files handed over below. The user does own the
  // folder and could rename another file over this page, so the run has to go by the page's own
  // permissions.
  if (root) dir.put("site/rootowned.html", kOldPage);
  dir.put("site/locked/t.html", kOldPage);
  dir.put("site/shut/t.html", kOldPage);
  dir.put("site/dark/t.html", kOldPage);
  if (root) {
    // The folders are handed over with the files, site included: the run makes its temporary files
    // in them, and chmod alone would not make them the user's own.
    for (const char* p : {"site", "site/s.html", "site/ok.html", "site/readonly.html", "site/locked",
                          "site/locked/t.html", "site/shut", "site/shut/t.html", "site/dark", "site/dark/t.html"})
      ASSERT_EQ(::chown(dir.at(p).c_str(), as.uid, as.gid), 0) << p;
  }
  // The modes are set last, because a user other than root could no longer put pages into the
  // folders once they are closed.
  ASSERT_EQ(::chmod(dir.at("site/readonly.html").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.at("site/locked").c_str(), 0), 0);
  // This folder can be listed and entered but takes no new file. It therefore gets its header, and
  // the refusal falls on the page inside it and not on the folder.
  ASSERT_EQ(::chmod(dir.at("site/shut").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.at("site/dark").c_str(), 0111), 0);  // can be entered, not listed
  tooltest::RunResult r = runTool(site, {"-r", "s.html"}, as);
  // The tree and the binary were made reachable, so only a refused identity is the system's doing.
  if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  ASSERT_EQ(r.launchFault, "") << "exit status " << r.status;
  // A folder that cannot be listed is named under its parent's header, after the parent's pages
  // and before the next folder's header. Modes 0 and 0111 give the same line, since the walk needs
  // to list a folder and not just to enter it.
  EXPECT_EQ(r.out, kDefaultExtensions + header(site) + "ok.html updated\n" +
                       "readonly.html not updated (Permission denied)\n" +
                       (root ? "rootowned.html not updated (Permission denied)\n" : "") +
                       "dark not entered (Permission denied)\n" + "locked not entered (Permission denied)\n" +
                       header(site + "/shut") + "t.html not updated (Permission denied)\n" + counted(1));
  expectCleanEnd(r);
  EXPECT_EQ(dir.get("site/ok.html"), kNewPage);
  EXPECT_EQ(dir.get("site/readonly.html"), kOldPage);
  if (root) {
    EXPECT_EQ(dir.get("site/rootowned.html"), kOldPage);
  }
  EXPECT_EQ(dir.get("site/shut/t.html"), kOldPage);
  std::vector<std::string> names = {"dark", "locked", "ok.html", "readonly.html", "s.html", "shut"};
  // Index 4 lies between "readonly.html" and "s.html", which keeps the expected names in the order
  // of the listing.
  if (root) names.insert(names.begin() + 4, "rootowned.html");
  EXPECT_EQ(tooltest::namesIn(site), names);
#endif
}

// On Windows: KilledRun.* (TerminateProcess, Ctrl+C).
#ifndef _WIN32
TEST(SafeWrite, KilledRunLeavesEveryPageOldOrNew) {
  struct Case {
    int signal;
    std::size_t strayAllowed;  // temporary files a killed run may leave
  };
  // A kill can find each worker of the pool between naming a page's new content and
  // renaming it over the page.
  const Case cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGKILL, 16}};
  // Many short lines, so that one page takes the tool a while.
  std::string filler;
  while (filler.size() < 256 * 1024) filler += "<p>a line of filler text in the page</p>\n";
  // The same filler ends both versions, so a page cut short or mixed from the two equals neither.
  const std::string oldPage = kOldPage + filler;
  const std::string newPage = kNewPage + filler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    dir.put("s.html", kSource);
    // Two hundred pages of more than 256 KiB come to over 50 MiB, which gives the signal time to
    // arrive before the run is through.
    const int pages = 200;
    char name[32];
    // The padded number makes byte order the same as number order, so p0000.html is the first page
    // of the walk and the one to watch for a change.
    for (int i = 0; i < pages; ++i) {
      std::snprintf(name, sizeof name, "p%04d.html", i);
      dir.put(name, oldPage);
    }
    int outFd = -1, errFd = -1;
    // Comes back while the tool is still running. The two descriptors carry its output and are
    // handed to finishTool once the signal has been sent.
    pid_t pid = tooltest::startTool(dir.path(), {"s.html"}, &outFd, &errFd);
    ASSERT_GT(pid, 0);
    // Wait for the first page to change, then stop the run.
    for (int tries = 0; tries < 20000 && dir.get("p0000.html") != newPage; ++tries)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, c.signal);
    // The folder is looked at only after this, when the process is gone and can change nothing
    // more.
    tooltest::finishTool(pid, outFd, errFd);
    int changed = 0;
    std::size_t stray = 0;
    for (const std::string& n : tooltest::namesIn(dir.path())) {
      // Names with a leading dot are counted as files of the run. SIGTERM and SIGINT can be
      // caught, so no such file may remain after them; SIGKILL gives the program no chance to tidy
      // up, hence the allowance.
      if (n[0] == '.') {
        ++stray;
        continue;
      }
      if (n == "s.html") continue;
      std::string bytes = dir.get(n);
      EXPECT_TRUE(bytes == oldPage || bytes == newPage) << n;
      changed += bytes == newPage;
    }
    // Shows that the run was writing when it was stopped. Without it, a tool that never started
    // would leave every page old and pass.
    EXPECT_GE(changed, 1);
    EXPECT_LE(stray, c.strayAllowed);
  }
}
#endif

TEST(Prepend, SourceGoesInFrontOfEachTarget) {
  struct Case {
    const char* name;
    std::string source;
    // How often the tool is run over the same files. Unlike a marker update, prepending is not
    // idempotent: with two runs the source stands in front twice.
    int runs;
    std::string page;  // a.html afterwards
    std::string tail;  // z.htm afterwards
  };
  // "HEAD" without a newline still ends up on a line of its own, even in front of "no newline",
  // which has no line end to go by and gets a plain one. An empty source leaves the bytes as they
  // are, but the pages are reported and counted all the same.
  const Case cases[] = {
      {"one run", "HEAD\n", 1, "HEAD\nbody\n", "HEAD\nno newline"},
      {"twice prepends twice", "HEAD\n", 2, "HEAD\nHEAD\nbody\n", "HEAD\nHEAD\nno newline"},
      // The page's first line never joins the source's last: it gets the page's line end.
      {"source without final newline", "HEAD", 1, "HEAD\nbody\n", "HEAD\nno newline"},
      {"empty source", "", 1, "body\n", "no newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", c.source);
    dir.put("a.html", "body\n");
    // A name that starts with a blank is a file of its own, not another name for a.html.
    dir.put(" a.html", "body\n");
    // An empty page stays empty even when the source has text to put in front; it is named in the
    // output and not counted.
    dir.put("e.html", "");
    dir.put("notes.txt", "notes\n");
    // Prepend mode stays in the current folder although -r is given, so this page must come out
    // unchanged.
    dir.put("sub/b.html", "sub\n");
    dir.put("z.htm", "no newline");
    tooltest::RunResult r;
    // `r` keeps the last run's output alone. That is enough, as a second run reports the same
    // pages and the same count as the first.
    for (int i = 0; i < c.runs; ++i) r = runTool(dir.path(), {"-i", "-r", "s.html"});
    // A blank sorts before the letters, so " a.html" is named first. The total of 3 covers it,
    // a.html and z.htm.
    EXPECT_EQ(r.out, kDefaultExtensions + " a.html modified\na.html modified\ne.html target empty\nz.htm modified\n" +
                         counted(3));
    expectCleanEnd(r);
    EXPECT_EQ(dir.get("a.html"), c.page);
    EXPECT_EQ(dir.get(" a.html"), c.page);
    EXPECT_EQ(dir.get("z.htm"), c.tail);
    EXPECT_EQ(dir.get("e.html"), "");
    EXPECT_EQ(dir.get("s.html"), c.source);
    EXPECT_EQ(dir.get("notes.txt"), "notes\n");
    EXPECT_EQ(dir.get("sub/b.html"), "sub\n");
  }
}

TEST(Demo, ExampleSiteIsUpdated) {
  TempDir dir;
  std::string site = testsupport::join(testsupport::hostPath(MG_SOURCE_DIR), "examples/site");
  // The tool runs on a copy, so the example in the source tree keeps its bytes however the test
  // ends.
  ASSERT_TRUE(copyTree(site, dir.path()));
  tooltest::RunResult r = runTool(dir.path(), {"-r", "menu.html"});
  // The list is shorter than the default one, so it has to come from settings that were copied
  // along with the site.
  EXPECT_EQ(r.out, "Extensions: html htm\n" + header(dir.path()) + "about.html updated\n" +
                       "Nothing to replace in contact.html, skipped\n" + "index.html updated\n" +
                       header(dir.at("news")) + "index.html updated\n" + "spring-fair.html updated\n" + counted(4));
  // Read from the example itself and not from the copy, so the expected block does not depend on
  // what the run did.
  std::string menu = tooltest::readBytes(testsupport::join(site, "menu.html"));
  std::string block = menu.substr(menu.find("<!--XSTARTX-->"));
  // The end marker has 12 characters, and 13 takes in the newline behind it. The pages are then
  // searched for the block with its last line end.
  block = block.substr(0, block.find("<!--XENDX-->") + 13);
  for (const char* page : {"index.html", "about.html", "news/index.html", "news/spring-fair.html"})
    EXPECT_NE(dir.get(page).find(block), std::string::npos) << page;
}

}  // namespace
