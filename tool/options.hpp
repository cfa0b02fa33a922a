// The long options of the command line ("--check", "--exclude=PATTERN", ...).
//
// Contract:
// - Long options may stand anywhere on the command line. splitLongOptions()
//   takes them out and leaves every other argument, in order, for the driver's
//   one-to-three-argument rule, so a run without long options sees exactly the
//   arguments it always saw.
// - Names are whole and case-sensitive: no abbreviations ("--che"), no
//   "--Check".
// - A lone "--" is not an option: it stays an ordinary argument, which the
//   driver refuses with the usage text as it refuses every other "-..." word.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mgraft {

// What the long options of one command line ask for. Each flag is true when
// its option was given at least once.
struct LongOptions {
  bool check = false;                 // --check: write nothing, list the pages that would change
  bool diff = false;                  // --diff: write nothing, print a unified diff per changed page
  bool changedOnly = false;           // --changed-only: leave pages whose content would not change alone
  bool quiet = false;                 // --quiet: print only problems and the count line
  bool strict = false;                // --strict: exit status 2 when anything went wrong
  bool matchEol = false;              // --match-eol: the block takes the line end of the page's marker line
  bool indent = false;                // --indent: the block takes the indentation of the page's marker line
  bool json = false;                  // --json: one JSON object per line in place of the text lines
  bool version = false;               // --version
  bool help = false;                  // --help
  int jobs = 0;                       // --jobs=N: the last one given counts; 0: one per processor
  std::vector<std::string> excludes;  // --exclude=PATTERN, in command-line order
};

// Splits the argument vector into long options and the rest.
//
// argv[0] always goes to `rest`. Of the others, every argument that begins
// with "--" and is longer than that is a long option and goes into `out`;
// every other argument (a lone "--" included) is appended to `rest` in its
// order. `--exclude` and `--jobs` take a value, written either as
// "--name=value" or as the next argument, which is then taken whatever it
// looks like ("--exclude --check" excludes the pattern "--check"). `out` and
// `rest` are overwritten, not added to.
//
// Gives false when an option is unknown, a value-taking option has no value
// (it is the last argument) or an empty one ("--exclude="), a flag is given a
// value ("--check=yes"), or the value of --jobs is not a positive decimal
// integer that fits an int (digits only: no sign, no blanks). After false,
// `out` and `rest` hold what was split up to the faulty argument; the driver
// prints the usage text then.
// REQUIRES: argv holds argc non-null strings.
bool splitLongOptions(int argc, char** argv, LongOptions& out, std::vector<std::string>& rest);

// The names, with their leading "--", of the options set in `options` that
// have no meaning in prepend mode (--changed-only, --match-eol, --indent), in
// that order; empty when there are none.
std::vector<std::string> markerModeOnlyOptions(const LongOptions& options);

// One line per long option: its name (with "=PATTERN" or "=N" for the two that
// take a value) and what it does, in the layout of the usage text's option
// lines. Printed after the usage text for --help.
void printLongOptionHelp(std::FILE* stream);

// The line "mgraft <version>\n", the version being the runtime library's.
void printVersion(std::FILE* stream);

}  // namespace mgraft
