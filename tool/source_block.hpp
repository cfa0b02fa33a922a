// The marker search and the loading of the source block.
#pragma once

#include <cstddef>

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
// `sourceBlock`; a byte-order mark in front of a start-marker line at the top of
// the source is left out. Returns only when a block was found; a missing or
// empty source or a missing marker prints its lines and ends the process with
// status 0.
void loadSourceBlock();

// What graftBlock() did with a page's lines.
enum class Graft {
  replaced,    // the block was put in place
  noBlock,     // a marker is missing, or the end marker stands above the start marker
  sharedLine,  // both markers stand on one line with other content: the page is left alone
};

// Puts `sourceBlock` in place of the page's block (its start-marker line to its
// end-marker line, both included). `lines` is left unchanged unless the result
// is Graft::replaced. A start-marker line that also holds the end marker is a
// block only when it holds nothing else but white space (and a leading
// byte-order mark); otherwise the result is Graft::sharedLine. In the lines
// written (never in `sourceBlock`):
// - a last block line without a line end gets the one of the page's end-marker
//   line (CR LF or LF) when more of the page follows or that line had one;
// - a byte-order mark stands only at byte 0: the page's mark stays there when
//   the block starts at line 0, and a mark at the head of the block is dropped.
Graft graftBlock(mg::Array& lines);

// The core of graftBlock() for a page whose block is known: `region` holds
// the page's lines from its start-marker line to its end-marker line (at least
// one), and becomes the lines to write in their place. `atPageStart` tells
// that the start-marker line is the page's first, `moreAfter` that more of the
// page follows the end-marker line. `region` is left unchanged unless the
// result is Graft::replaced.
// REQUIRES: `sourceBlock` is not empty (loadSourceBlock() makes sure).
Graft graftRegion(mg::Array& region, bool atPageStart, bool moreAfter);

// The block of a page held whole in memory: [start, end) runs from the start
// of its start-marker line to the end of its end-marker line, the lines being
// those of the line store (a line longer than 65,535 bytes counts as pieces
// of that size, and a marker is seen only within one piece), so that the
// result is exactly that of findMarkers() over the page's lines.
struct BlockSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};
// False when the page (which holds no zero byte) has no block.
bool findBlock(const char* bytes, std::size_t size, BlockSpan& span);

// The lines (pieces) of `bytes` as the line store makes them.
mg::Array linesOf(const char* bytes, std::size_t size);

// Puts `sourceBlock` (the whole source file) in front of a page's lines. The
// source's byte-order mark is left out and the page's own stays at byte 0; when
// the page has lines and the source's last line has no line end, it gets the
// one of the page's first line (CR LF when that ends so, else LF).
void prependBlock(mg::Array& lines);

}  // namespace mgraft
