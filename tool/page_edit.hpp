// What a run does to one page's bytes: the one block finder and the one
// function that plans a page's new bytes, for both modes.
//
// Lines: a line runs to and with its line feed (the last one of a page may
// have none), whatever its length. Every decision about lines (where a block
// starts and ends, indentation, line ends, the diff) takes these whole lines.
// Only whether a marker is seen keeps the line store's piece rule: a line
// longer than 65,535 bytes is read as pieces of that size, and a marker is
// seen only when it lies whole within one piece.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mgraft {

// Everything the pipeline needs to know about the run, filled once by the
// driver (fromGlobals()) and passed down: no page function reads a global.
struct PageRun {
  // One block of marker mode: its start marker (the marker character written
  // in) and the bytes put in place of each page's block, their head without
  // a byte-order mark.
  struct Block {
    std::string start;
    std::string bytes;
  };
  std::vector<Block> blocks;  // marker mode: every block of the run, in the order given
  std::string end;            // the end marker, the same for every block
  std::string block;          // prepend mode: the whole source file
  bool prepend = false;
  bool matchEol = false;  // --match-eol
  bool indent = false;    // --indent
  bool check = false;     // --check
  bool diff = false;      // --diff
  bool changedOnly = false;
  bool strict = false;                // --strict
  std::vector<std::string> excludes;  // --exclude, the settings file's and --exclude-vcs's patterns
  int jobs = 0;                       // --jobs (0: as many workers as help)
  // A second block of the same marker is looked for (--check, --strict).
  bool findsSecondBlock() const { return check || strict; }

  // The run the globals and long options describe: in marker mode one block
  // of `startMarker` and `sourceBlock` when that holds a block (the driver
  // adds the blocks of --block).
  // REQUIRES: the source has been loaded into `sourceBlock`.
  static PageRun fromGlobals();
};

// A stretch of a page: [start, end).
struct BlockSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// What findBlock() found.
struct BlockFound {
  enum class Kind {
    block,      // `span` runs from the start of the start-marker line to the end of the end-marker line
    none,       // no start marker
    startOnly,  // a start marker without an end marker at or after it
  };
  Kind kind = Kind::none;
  BlockSpan span;
  // A start marker after the block, with an end marker after it: a second
  // block of the same marker (looked for only when asked).
  bool secondBlock = false;
};

// The one block finder. The block starts at the whole line that holds the
// first start marker seen, and ends with the whole line that holds the first
// end marker seen from that start marker's piece on (so both may stand on one
// line, and an end marker above the start is never seen). An empty marker is
// seen at once. `second` asks for the search of a second block.
BlockFound findBlock(std::string_view page, std::string_view start, std::string_view end, bool second = false);

// The whole lines of `bytes` (each keeping its line feed).
std::vector<std::string_view> pageLines(std::string_view bytes);

// A page's new bytes: the page with each piece's [start, end) replaced by its
// `replacement`, the pieces in page order and apart.
struct PageEdit {
  struct Piece {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
  };
  std::vector<Piece> pieces;
  std::vector<BlockFound> found;  // marker mode: what the finder said of each block of the run
  std::string missing;            // marker mode: the start markers of the blocks not found, ", " between
  std::string overlap;            // Plan::overlap: "<start> and <start>" of two blocks that overlap
  // True when the new bytes are the page's own.
  bool unchanged(std::string_view page) const;
  std::string applied(std::string_view page) const;
};

enum class Plan {
  edit,        // `edit` holds the page's new bytes
  noBlock,     // marker mode: no block in the page
  sharedLine,  // marker mode: both markers on one line with other content; left alone
  overlap,     // marker mode: two blocks of the run overlap in the page; left alone
};

// The one function that builds a page's new bytes, in either mode.
// Marker mode: the lines of each block of the run found in the page are
// replaced by its bytes (Plan::noBlock when none is found), fitted to the
// page (--match-eol, --indent, taken from the page's start-marker line):
// - a one-line block is replaced only when its line holds nothing but the
//   markers and white space (what stands between the markers counts as the
//   old block); otherwise Plan::sharedLine;
// - a last block line without a line end gets the one of the page's
//   end-marker line (CR LF or LF) when that line had one;
// - a byte-order mark stands only at byte 0: the page's own stays there.
// Prepend mode: `run.block` goes in front of the page, after the page's own
// byte-order mark, its own mark left out; when the page has bytes and the
// source's last line has no line end, it gets the one of the page's first
// line (CR LF when that ends so, else LF).
Plan planPage(const PageRun& run, std::string_view page, PageEdit& edit);

// True when `line`, which holds both markers, holds nothing else outside them
// but white space (a leading byte-order mark counts as nothing).
bool holdsOnlyMarkers(std::string_view line, std::string_view start, std::string_view end);

// "\xEF\xBB\xBF", the UTF-8 byte-order mark; it means something only at byte 0.
extern const std::string_view kByteOrderMark;

}  // namespace mgraft
