// The one pipeline every page goes through, in either mode: its bytes read
// once, its new bytes planned once (planPage()), then one of three ends:
// written (plain runs, --changed-only when they differ), compared (--check,
// --changed-only) or diffed (--diff, from the whole lines of both). The lines
// it reports, its handling of a page too big for memory, and the same-file
// rule of prepend mode are written here once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "runtime/platform/file_replacer.hpp"
#include "runtime/values/text.hpp"
#include "tool/page_edit.hpp"

namespace mgraft {

// One page opened in `out` already (openTarget()): read, planned, then
// written, compared or diffed, and reported:
// - an empty page: "<name> Target empty" ("target empty" in prepend mode);
// - no block of the run: "Nothing to replace in <name>, skipped"; under --strict a start
//   marker without an end marker after it is a problem besides:
//   "<name> has '<start>' without '<end>' after it";
// - both markers on one line with other content, or two blocks of the run
//   that overlap: "<name> not updated (...)";
// - --check, --diff: "<name> out of date" when it would change (with its
//   diff under `relative` for --diff), nothing when not;
// - --changed-only: "<name> current" when it would not change;
// - else written: "<name> updated" ("modified" in prepend mode), even when
//   nothing changed; "<name> updated (no <start>, ...)" naming the blocks of
//   the run it does not hold.
// Under --check and --strict a second block of the same marker is a problem
// ("<name> holds a second '<start>' block, left as it is"); only the first is
// replaced all the same. True when the page counts (written, or out of
// date). Any thread.
bool updatePage(const PageRun& run, const mg::Text& name, const std::string& relative, mg::platform::FileReplacer& out);

// The same-file rule of prepend mode: each file gets the source once, however
// many names lead to it; the first name is handled and the others are said to
// be that file. Every name must be looked at before any page is written: a
// page written is a new file (the temporary file renamed over it), so a later
// name of it could not be known by its identity any more.
class SameFiles {
 public:
  // Records the file that `probe` opened under `name`; gives the earlier name
  // of the same file, or "" for the first.
  std::string earlierName(const mg::platform::FileReplacer& probe, const std::string& name);

 private:
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> first_;
};

}  // namespace mgraft
