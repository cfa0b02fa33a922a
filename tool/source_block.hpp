// The marker search and the loading of the source block.
#pragma once

#include <string>

#include "runtime/arrays/array.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// The block in `lines`: an Array of two numbers, the index of the first line
// that holds `start` and of the first line at or after it that holds `end`
// (so both markers may stand on one line); -1 and -1 when either is missing.
// While `verbose` is true a missing marker is reported on standard output.
// Lines are read by position, so the search is linear in the line count.
// (The pages and the source are searched by findBlock() over their bytes;
// this line search is kept for the line-file fuzz target only, which checks
// the line store against it.)
mg::Array findMarkers(const mg::Array& lines, const mg::Text& start, const mg::Text& end);

// Reads the file `sourcePath` and keeps its block, both marker lines whole
// (found by findBlock(), so a marker line of any length is kept whole), in
// `sourceBlock`; a byte-order mark at the head of the block is left out.
// Returns only when a block was found; an empty source (or one that cannot
// be opened) or a missing marker prints its lines and ends the run.
// REQUIRES: the caller has stopped the run when the file does not exist
// (main does, with its own line).
void loadSourceBlock();

// The same for the source `path` of a block of the start marker `marker`
// (--block): its block's bytes, or the same stops, naming `path`.
// REQUIRES: as for loadSourceBlock(), the file exists.
std::string loadBlock(const mg::Text& path, const mg::Text& marker);

}  // namespace mgraft
