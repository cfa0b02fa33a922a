// The run's output lines and its outcome.
//
// Every line the tool prints goes through here, so that the long options can
// shape the output without the modes knowing them: --diff sends the lines to
// standard error (standard output then carries only the diffs), --quiet keeps
// only problem lines, each folder's header printed just before its first one.
// Problems are also counted for the exit status of --check and --strict.
//
// With --json no text line is printed: the outcome of each page, each folder
// problem and each journal problem is one JSON object on a line of its own
// (on standard error with --diff, as the text lines), the other problem and
// stop lines are objects {"problem": line} and {"stop": line}, the other lines
// are left out, and endRun() ends the output with {"summary": {...}}. The
// records come in the order of the text lines, whatever thread reported them
// (see json_lines.hpp for their fields). A page's "page" is its path from the
// start folder: the folder of the last header (or the start folder when none
// was printed), then its name. Folder headers, the count line and the lines
// of the generic report() of kind note or notice are not records; --quiet
// leaves out the records of kind note, as it does their lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mgraft {

enum class Line {
  note,     // what happened as asked: headers, "updated", "Target empty", ...
  notice,   // printed by --quiet too, yet no failure: a page without its block, one out of date
  problem,  // something went wrong: a page or folder could not be examined or written
  stop,     // the run cannot go on (no source, no markers): a problem, then the end
};

// Prints one line (a printf format, without the final line feed) of the kind.
void report(Line kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What became of one page: its "status" (and "reason") with --json.
enum class Page {
  updated,     // written ("updated", "modified")
  outOfDate,   // --check, --diff: it would change
  current,     // it would not change and was left alone
  empty,       // it holds nothing ("Target empty"): skipped
  noBlock,     // it has no block ("Nothing to replace in"): skipped
  sameFile,    // another name of a file handled already: skipped
  notUpdated,  // it could not be examined or written; the detail says why
  restored,    // restored from the journal of an interrupted run; its outcome follows when it is a target
  skipped,     // a page named by the user that is not one to update; the detail says why
  removed,     // a temporary file an interrupted run left, proved its own and removed
};

// Prints one page's line (a printf format, without the final line feed), or
// with --json its record. `name` is the page's name in the folder of the last
// header; `detail` is the reason for Page::notUpdated and the other name for
// Page::sameFile (ignored otherwise; may be null). The line's kind follows
// from `what`: notUpdated is a problem, outOfDate and noBlock are notices,
// the others notes.
void reportPage(Page what, const char* name, const char* detail, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A page outcome that has no text line (a page --check finds current): only
// --json gives its record.
void recordPage(Page what, const char* name);

// A folder that could not be walked, each with its one line:
//   notListed    "<path> not listed (<reason>)"
//   notEntered   "<path> not entered (<reason>)"  (`path` is a name in the folder of the last header)
//   unreachable  "<path> cannot be reached again, skipped"
// `path` is the folder's path as its header shows it, except for notEntered;
// `reason` is not used for unreachable.
enum class FolderProblem { notListed, notEntered, unreachable };
void reportFolder(FolderProblem what, const char* path, const char* reason);

// A journal of an interrupted run, in the folder of the last header, that
// could not be used, each with its one line:
//   notRestored  "<page> not restored from <journal> (<reason>)"  ("?" for a page not known)
//   leftAlone    "<journal> left alone (<reason>)"
enum class JournalProblem { notRestored, leftAlone };
void reportJournal(JournalProblem what, const char* journal, const char* page, const char* reason);

// The count line "<count> files updated..." ("out of date" for a run that
// writes nothing); with --json nothing (the summary says it).
void reportCount(int count, bool dryRun);

// The header of a folder: printed now, or with --quiet before the folder's
// first problem line (and not at all when it has none).
void reportHeader(const std::string& path);

// The walk is back in the folder `path` after one of its subfolders: nothing
// is printed, but with --quiet a problem line that follows gets that folder's
// header again, so it never stands under a subfolder's.
void reportBackIn(const std::string& path);

// Prints one page's unified diff (to standard output; nothing for an empty one).
void reportDiff(const std::string& diff);

// What a thread reported while its lines were captured, to be printed later
// in the order of the run (see page_pool.hpp).
struct Capture {
  enum class Type { header, backIn, line, diff, page, folder, journal };
  struct Entry {
    Type type;
    Line kind;
    std::string text;  // the line; for a page with no line, empty
    // A page, folder or journal outcome: `what` is its Page, FolderProblem or
    // JournalProblem, `name` its name (or path), `detail` the reason or other
    // name, `extra` a journal's page.
    int what = 0;
    std::string name{};
    std::string detail{};
    std::string extra{};
  };
  std::vector<Entry> entries;
};

// From now on the calling thread's report(), reportHeader() and reportDiff()
// go into `into` (null: printed at once again).
void captureInto(Capture* into);

// Prints what was captured, as if it were reported now.
// REQUIRES: only one thread prints at a time.
void replay(const Capture& captured);

// The exit status so far: 2 when --strict and a problem was reported, else 1
// when --check found a page out of date or a problem, else 0.
int exitStatus();

// A page would change (--check counts them).
void noteOutOfDate();

// Forgets every line and problem reported (for programs that run the tool's
// parts more than once in one process).
void resetReport();

// Ends the process with exitStatus(), after flushing the output; with --json
// after the summary record.
[[noreturn]] void endRun();

}  // namespace mgraft
