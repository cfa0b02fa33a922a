// Fitting the source block to one page: --match-eol gives it the page's line
// end, --indent the page's indentation, both taken from the page's
// start-marker line.
//
// Terms: a line's line end is its final "\r\n" or "\n" (a line without a final
// "\n" has none; a carriage return alone is content). Its leading white space
// is the run of blanks and tabs it starts with; on the page's start-marker
// line a UTF-8 byte-order mark in front is stepped over first, since it
// belongs to the file, not to the line. A line is empty when it holds nothing
// but its line end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// "\r\n", "\n" or "" as `line` ends.
std::string_view lineEnd(std::string_view line);

// The blanks and tabs at the start of `line`.
std::string_view leadingWhiteSpace(std::string_view line);

// The block lines reshaped for the page whose start-marker line is
// `pageStartLine`:
// - matchEol: every line of the block that has a line end gets the one of
//   `pageStartLine`; a line without one keeps none. When `pageStartLine` has
//   no line end itself (it is the page's last line), nothing changes.
// - indent: with S the leading white space of the block's first line (the
//   source's start-marker line) and P that of `pageStartLine`, every non-empty
//   line of the block that starts with S has S replaced by P. So the block
//   keeps its inner indentation relative to its marker line, and its marker
//   line stands where the page's stood. A line that does not start with S
//   (it stands left of the marker line, or is indented with other characters)
//   is left as it is, so that a page indented as the source is gets the block
//   unchanged.
// With both false the lines come back unchanged. Lines after the first that
// hold white space only are not empty and are reshaped like the others.
std::vector<std::string> reshapeBlock(const std::vector<std::string_view>& block, std::string_view pageStartLine,
                                      bool matchEol, bool indent);

// The same over the line Arrays of the tool: `block` as `sourceBlock` holds
// it, the result a new Array of texts with automatic keys 0, 1, ...
mg::Array reshapeBlock(const mg::Array& block, const mg::Text& pageStartLine, bool matchEol, bool indent);

}  // namespace mgraft
