// The run's output lines and its outcome.
//
// Every line the tool prints goes through here, so that the long options can
// shape the output without the modes knowing them: --diff sends the lines to
// standard error (standard output then carries only the diffs), --quiet keeps
// only problem lines, each folder's header printed just before its first one.
// Problems are also counted for the exit status of --check and --strict.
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
  enum class Type { header, backIn, line, diff };
  struct Entry {
    Type type;
    Line kind;
    std::string text;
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

// Ends the process with exitStatus(), after flushing the output.
[[noreturn]] void endRun();

}  // namespace mgraft
