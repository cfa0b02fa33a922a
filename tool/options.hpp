// The long options of the command line ("--check", "--exclude=PATTERN", ...).
//
// Contract:
// - Long options may stand anywhere on the command line before a lone "--".
//   splitLongOptions() takes them out and leaves every other argument, in
//   order, for the driver's one-to-three-argument rule, so a run without long
//   options sees exactly the arguments it always saw.
// - Names are whole and case-sensitive: no abbreviations ("--che"), no
//   "--Check".
// - A lone "--" ends the options and the source's arguments: every argument
//   after it is a page to update, whatever it looks like ("--check", "-r"),
//   and none of them counts in the driver's argument rule.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace mgraft {

// What the long options of one command line ask for. Each flag is true when
// its option was given at least once.
struct LongOptions {
  bool check = false;                  // --check: write nothing, list the pages that would change
  bool diff = false;                   // --diff: write nothing, print a unified diff per changed page
  bool changedOnly = false;            // --changed-only: leave pages whose content would not change alone
  bool quiet = false;                  // --quiet: print only problems and the count line
  bool strict = false;                 // --strict: exit status 2 when anything went wrong
  bool matchEol = false;               // --match-eol: the block takes the line end of the page's marker line
  bool indent = false;                 // --indent: the block takes the indentation of the page's marker line
  bool version = false;                // --version
  bool help = false;                   // --help
  bool json = false;                   // --json: one JSON object per line in place of the text lines
  int jobs = 0;                        // --jobs=N: the last one given counts; 0: one per processor
  std::vector<std::string> excludes;   // --exclude=PATTERN, in command-line order
  bool excludeVcs = false;             // --exclude-vcs: version-control folders are not entered
  std::vector<std::string> filesFrom;  // --files-from=FILE, in command-line order ("-": standard input)
  bool null = false;                   // --null: the --files-from lists are NUL-separated
  std::vector<std::string> blocks;     // --block=C:FILE, in command-line order, then the settings file's
  bool pagesGiven = false;             // a "--" was given: the pages are named, nothing is walked
  std::vector<std::string> pages;      // the arguments after "--", in order
};

// Splits the argument vector into long options and the rest.
//
// argv[0] always goes to `rest`. Of the others, every argument that begins
// with "--" and is longer than that is a long option and goes into `out`; a
// lone "--" sets `pagesGiven` and every argument after it goes to `pages`;
// every other argument is appended to `rest` in its order. `--exclude`,
// `--jobs` and `--files-from` take a value, written either as "--name=value"
// or as the next argument, which is then taken whatever it looks like
// ("--exclude --check" excludes the pattern "--check"). `out` and `rest` are
// overwritten, not added to.
//
// Gives false when an option is unknown, a value-taking option has no value
// (it is the last argument) or an empty one ("--exclude="), a flag is given a
// value ("--check=yes"), or the value of --jobs is not a positive decimal
// integer that fits an int (digits only: no sign, no blanks). After false,
// `out` and `rest` hold what was split up to the faulty argument, and `why`
// (when not null) says what was wrong in one line without the program's name
// ("unrecognized option '--chek'", "--jobs needs a whole number from 1").
// REQUIRES: argv holds argc non-null strings.
bool splitLongOptions(int argc, char** argv, LongOptions& out, std::vector<std::string>& rest,
                      std::string* why = nullptr);

// True when one of argv[1..argc-1] is the long option `name` (with its "--"),
// alone or with "=value". For the usage stops, which look for --check,
// --strict and --diff on a line that may not split.
// REQUIRES: argv holds argc non-null strings.
bool onCommandLine(int argc, char** argv, const char* name);

// True for a value of --block or of the settings key "block": a marker
// character, a colon and a file name ("F:footer.html").
bool isBlockValue(std::string_view text);

// Reads a value of --jobs or of the settings key "jobs": a positive decimal
// integer that fits an int, digits only (no sign, no blanks). False, `jobs`
// unchanged, for anything else.
bool parseJobsValue(std::string_view text, int& jobs);

// What --help prints after the usage text: the options as the program takes
// them (-i, -r, #c), then under a heading one entry per long option (its name,
// with "=PATTERN", "=N" or "=FILE" for those that take a value, and what it
// does; a long text goes on indented lines below), then the settings file and
// its keys. Lines are at most 79 columns, in the layout of the usage text's
// option lines.
void printLongOptionHelp(std::FILE* stream);

// The line "mgraft <version>\n", the version being the runtime library's.
void printVersion(std::FILE* stream);

}  // namespace mgraft
