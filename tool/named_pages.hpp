// Pages named by the user ("mgraft source -- page..." and --files-from), in
// place of the walk over a folder.
//
// Contract:
// - Each name is one page, taken in the order given, wherever it lies: nothing
//   is walked, "-r" plays no part, and a name given twice is handled twice
//   (in prepend mode the second time is "<name> same file as <name>", as for
//   two names of one file, so no page gets the source twice).
// - A page is opened as the walk opens one: once, by its last name, in its
//   folder held open, without following a final link except by the owner
//   rule. The folder is reached from the working folder (or from the root for
//   an absolute name) one folder at a time, none of them followed when it is a
//   symbolic link, as the walk never enters one. Every later step is the
//   walk's own (target_file.hpp), through the same page pool.
// - The output is the walk's: a folder's header before its first page, and a
//   header again whenever the folder changes from one name to the next, then
//   one line per name, which names the page by its last name. A name that is
//   not a target gets its line too: "<name> skipped (not a target)" for an
//   extension not in the list, "<name> skipped (the source file)",
//   "<name> skipped (excluded)" when the page or a folder on its way matches an
//   exclusion (--exclude, the settings key, --exclude-vcs), and
//   "<name> not updated (<reason>)" for a page that is missing, a folder, not a
//   regular file, or whose folder cannot be reached.
#pragma once

#include <string>
#include <vector>

#include "tool/page_edit.hpp"

namespace mgraft {

// True when the command line names the pages ("--" or --files-from).
bool pagesNamed();

// The pages named: the names of each --files-from list in command-line order
// (one a line, a line's final CR dropped, empty lines skipped; with --null
// separated by NUL bytes instead, empty names skipped), then the arguments
// after "--". A list that cannot be read, or whose names hold a zero byte
// without --null, stops the run: "<list> not loaded (<reason>)" ("standard
// input" for "-").
std::vector<std::string> namedPages();

// Updates (marker mode) or prepends to (`run.prepend`) each page of `names` as
// the contract above says, counting written pages in `updatedCount`.
void updateNamedPages(const std::vector<std::string>& names, const PageRun& run);

// How a named page's path is taken apart: the folders on its way (without "."
// parts and empty ones), its last name, whether it starts at the root, and
// that root as written ("/", "C:\\" on Windows). `folderEnd` is true when the
// name ends in a separator or its last part is "." or "..": it then names a
// folder, not a page (`last` is then that folder's last part, or the whole
// name when it has none, such as "/" or ".").
struct PagePath {
  bool absolute = false;
  std::string root;
  std::vector<std::string> folders;
  std::string last;
  bool folderEnd = false;
};
PagePath splitPagePath(const std::string& name);

// The names of a --files-from list's bytes (see namedPages()); false when a
// name holds a zero byte though `nulSeparated` is false.
bool splitNameList(const std::string& bytes, bool nulSeparated, std::vector<std::string>& names);

}  // namespace mgraft
