// The marker search and the loading of the source block.
#pragma once

#include "runtime/arrays/array.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// The block in `lines`: an Array of two numbers, the index of the first line
// that holds `start` and of the first line at or after it that holds `end`
// (so both markers may stand on one line); -1 and -1 when either is missing.
// While `verbose` is true a missing marker is reported on standard output.
// Lines are read by position, so the search is linear in the line count.
mg::Array findMarkers(const mg::Array& lines, const mg::Text& start, const mg::Text& end);

// Reads the file `sourcePath` and keeps its block, both marker lines whole, in
// `sourceBlock`. Returns only when a block was found; a missing or empty source
// or a missing marker prints its lines and ends the process with status 0.
void loadSourceBlock();

// What graftBlock() did with a page's lines.
enum class Graft {
  replaced,    // the block was put in place
  noBlock,     // a marker is missing, or the end marker stands above the start marker
  sharedLine,  // both markers stand on one line with other content: the page is left alone
};

// Puts `sourceBlock` in place of the page's block (its start-marker line to its
// end-marker line, both included). `lines` is left unchanged unless the result
// is Graft::replaced.
Graft graftBlock(mg::Array& lines);

// Puts `sourceBlock` (the whole source file) in front of a page's lines.
void prependBlock(mg::Array& lines);

}  // namespace mgraft
