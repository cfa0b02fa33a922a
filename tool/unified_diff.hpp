// Unified diffs of one page: what a run would change, in a form that
// `patch -p1` and `git apply`, run in the start folder, turn into exactly the
// bytes a real run writes.
//
// Lines are byte strings that keep their line end ("\n" or "\r\n"), as the
// line store reads them; only a side's last line may lack one. They are taken
// as string views so that the page's lines are looked at where they lie, in
// the line Array before and after grafting (see lineViews()).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace mgraft {

// Views of the texts of `lines`, element by element. They stay valid while
// the elements of `lines` are neither changed nor removed, so take the views
// of the old content before grafting into a copy or after it into another
// Array. A value that is not a text (which the line store never makes) gives
// an empty view.
std::vector<std::string_view> lineViews(const mg::Array& lines);

// The name `prefix` + `path` as a diff header writes it: as it is when it
// holds no byte below 0x20, no 0x7f, no byte of 0x80 and above, no '"' and no
// '\\'; otherwise in double quotes with those bytes escaped (\a \b \t \n \v \f
// \r \" \\ and three octal digits for the others). Both tools read these
// quoted names.
std::string diffHeaderName(std::string_view prefix, std::string_view path);

// The unified diff that turns `oldLines` into `newLines`, or the empty string
// when they are equal. The result is
//   "--- a/<path>\n+++ b/<path>\n@@ -l,s +l,s @@\n" and the hunk's lines,
// the names written by diffHeaderName() and followed by a tab when they stand
// unquoted and hold a blank (without it, `patch` would end the name at the
// blank). There is one hunk: from the first differing line to the last one,
// with up to `context` equal lines on either side (a negative `context`
// counts as 0). Every old line between the two ends is shown removed and
// every new one added, equal ones too, so the hunk is right for any pair of
// line lists; the walk's changes (one block replaced, or a head put in front)
// are one range anyway, and finding the equal lines inside it is not worth a
// real line matcher.
// Header counts follow the usual rules: a count of 1 is left out ("-3"), and a
// side of 0 lines gives as its start the number of the line before ("-4,0").
// A line without a line end is followed by "\ No newline at end of file".
// Carriage returns are kept as they are, so CR LF lines come out byte-exact.
// With `context` 0, `git apply` takes the diff only with --unidiff-zero.
// REQUIRES: `path` is relative to the start folder, its parts separated by
// "/", without a leading "./"; in each list only the last line may lack "\n".
std::string unifiedDiff(const std::string& path, const std::vector<std::string_view>& oldLines,
                        const std::vector<std::string_view>& newLines, int context = 3);

}  // namespace mgraft
