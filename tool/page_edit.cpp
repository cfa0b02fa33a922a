#include "tool/page_edit.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/platform/os.hpp"
#include "tool/block_shape.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool startsWithBom(std::string_view bytes) { return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark; }

std::string_view withoutBom(std::string_view bytes) {
  return startsWithBom(bytes) ? bytes.substr(kByteOrderMark.size()) : bytes;
}

bool endsLine(std::string_view bytes) { return !bytes.empty() && bytes.back() == '\n'; }

// The piece rule, stated once: the line store reads a line longer than this
// as pieces of this size, and a marker is seen only within one piece. It
// decides nothing else.
constexpr std::size_t kPiece = 65535;

// The start of the line that holds the byte at `at`.
std::size_t lineStart(std::string_view page, std::size_t at) {
  const std::size_t feed = at > 0 ? page.rfind('\n', at - 1) : npos;
  return feed == npos ? 0 : feed + 1;
}

// The end of the line that holds the byte at `at`: after its line feed, or
// the end of the page.
std::size_t lineEnd(std::string_view page, std::size_t at) {
  const std::size_t feed = page.find('\n', at);
  return feed == npos ? page.size() : feed + 1;
}

// The start of the piece that holds the byte at `at`.
std::size_t pieceStart(std::string_view page, std::size_t at) {
  const std::size_t line = lineStart(page, at);
  return line + (at - line) / kPiece * kPiece;
}

// Where the first `marker` seen at or after the piece that starts at `from`
// begins; npos when none is seen.
std::size_t findSeen(std::string_view page, std::string_view marker, std::size_t from) {
  if (from > page.size()) return npos;
  if (marker.empty()) return from < page.size() ? from : npos;
  for (std::size_t at = from; at < page.size();) {
    const char* hit = mg::platform::findBytes(page.data() + at, page.size() - at, marker.data(), marker.size());
    if (hit == nullptr) return npos;
    const std::size_t found = static_cast<std::size_t>(hit - page.data());
    const std::size_t piece = pieceStart(page, found);
    const std::size_t pieceEnd = std::min(lineEnd(page, piece), piece + kPiece);
    if (found + marker.size() <= pieceEnd) return found;
    at = found + 1;  // cut by a piece boundary: not seen there
  }
  return npos;
}

// The block from the piece at `from` on, into `found`.
void findFrom(std::string_view page, std::string_view start, std::string_view end, std::size_t from,
              BlockFound& found) {
  const std::size_t first = findSeen(page, start, from);
  if (first == npos) {
    found.kind = BlockFound::Kind::none;
    return;
  }
  const std::size_t last = findSeen(page, end, pieceStart(page, first));
  if (last == npos) {
    found.kind = BlockFound::Kind::startOnly;
    return;
  }
  found.kind = BlockFound::Kind::block;
  found.span = {lineStart(page, first), lineEnd(page, last)};
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r'; }

// The line end to give a last line that has none, so that the line after it
// does not join it: the one of `model` (CR LF when it ends so, else LF). A
// line that already ends with a carriage return only needs the line feed.
void endLike(std::string& bytes, std::string_view model) {
  if (!bytes.empty() && bytes.back() == '\r') {
    bytes += '\n';
    return;
  }
  const bool crlf = model.size() >= 2 && model.substr(model.size() - 2) == "\r\n";
  bytes.append(crlf ? "\r\n" : "\n");
}

std::string shaped(const PageRun& run, const std::string& block, std::string_view pageStartLine) {
  if (!run.matchEol && !run.indent) return block;
  std::string out;
  for (const std::string& line : reshapeBlock(pageLines(block), pageStartLine, run.matchEol, run.indent))
    out.append(line);
  return out;
}

Plan planPrepend(const PageRun& run, std::string_view page, PageEdit& edit) {
  // The page's own mark stays at its byte 0, the source's stays out.
  PageEdit::Piece piece;
  piece.start = piece.end = startsWithBom(page) ? kByteOrderMark.size() : 0;
  piece.replacement = std::string(withoutBom(run.block));
  // The page's first line never continues the source's last one.
  if (!page.empty() && !piece.replacement.empty() && !endsLine(piece.replacement))
    endLike(piece.replacement, page.substr(0, lineEnd(page, 0)));
  edit.pieces.push_back(std::move(piece));
  return Plan::edit;
}

}  // namespace

BlockFound findBlock(std::string_view page, std::string_view start, std::string_view end, bool second) {
  BlockFound found;
  findFrom(page, start, end, 0, found);
  if (second && found.kind == BlockFound::Kind::block && found.span.end < page.size()) {
    BlockFound next;
    findFrom(page, start, end, found.span.end, next);
    found.secondBlock = next.kind == BlockFound::Kind::block;
  }
  return found;
}

std::vector<std::string_view> pageLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = lineEnd(bytes, at);
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

bool PageEdit::unchanged(std::string_view page) const {
  for (const Piece& piece : pieces)
    if (page.substr(piece.start, piece.end - piece.start) != std::string_view(piece.replacement)) return false;
  return true;
}

std::string PageEdit::applied(std::string_view page) const {
  std::string out;
  std::size_t at = 0;
  for (const Piece& piece : pieces) {
    out.append(page.substr(at, piece.start - at));
    out.append(piece.replacement);
    at = piece.end;
  }
  out.append(page.substr(at));
  return out;
}

bool holdsOnlyMarkers(std::string_view line, std::string_view start, std::string_view end) {
  std::string rest(withoutBom(line));
  const std::size_t at = rest.find(start);
  if (at != std::string::npos) {
    // What stands between the start marker and an end marker after it
    // belongs to the block, so a one-line block an earlier run wrote is
    // replaced again. When the only end marker is part of the start marker,
    // everything but the start marker counts.
    const std::size_t close = end.empty() ? std::string::npos : rest.find(end, at + start.size());
    if (close != std::string::npos) {
      rest.erase(at, close + end.size() - at);
    } else {
      rest.erase(at, start.size());
      const std::size_t other = end.empty() ? std::string::npos : rest.find(end);
      if (other != std::string::npos) rest.erase(other, end.size());
    }
  }
  return std::all_of(rest.begin(), rest.end(), isBlank);
}

namespace {

// The piece of one block found at `span`; false for a one-line block that
// holds more than its markers.
bool planBlock(const PageRun& run, const PageRun::Block& block, std::string_view page, BlockSpan span,
               PageEdit::Piece& piece) {
  std::size_t start = span.start;
  // The page's mark is no part of its first line: it stays in front.
  if (start == 0 && startsWithBom(page)) start = kByteOrderMark.size();
  const std::string_view region = page.substr(start, span.end - start);
  const std::size_t firstFeed = region.find('\n');
  // A page squeezed onto one line (markers and content together) would be
  // replaced whole by the block; only a line holding nothing but the markers
  // is a placeholder to fill.
  if ((firstFeed == npos || firstFeed + 1 == region.size()) && !holdsOnlyMarkers(region, block.start, run.end))
    return false;
  piece.start = start;
  piece.end = span.end;
  piece.replacement = shaped(run, block.bytes, region.substr(0, firstFeed == npos ? region.size() : firstFeed + 1));
  // A block whose last line lacks its line end would take the page's next
  // line onto it (and the next run would replace that line too).
  if (!piece.replacement.empty() && !endsLine(piece.replacement) && endsLine(region))
    endLike(piece.replacement, region.substr(lineStart(region, region.size() - 1)));
  return true;
}

}  // namespace

Plan planPage(const PageRun& run, std::string_view page, PageEdit& edit) {
  if (run.prepend) return planPrepend(run, page, edit);
  std::vector<std::size_t> owner;  // the block of each piece
  for (std::size_t i = 0; i < run.blocks.size(); ++i) {
    const PageRun::Block& block = run.blocks[i];
    edit.found.push_back(findBlock(page, block.start, run.end, run.findsSecondBlock()));
    const BlockFound& found = edit.found.back();
    if (found.kind != BlockFound::Kind::block) {
      edit.missing += (edit.missing.empty() ? "" : ", ") + block.start;
      continue;
    }
    PageEdit::Piece piece;
    if (!planBlock(run, block, page, found.span, piece)) return Plan::sharedLine;
    edit.pieces.push_back(std::move(piece));
    owner.push_back(i);
  }
  if (edit.pieces.empty()) return Plan::noBlock;
  // In page order; two blocks that share a byte leave the page alone.
  std::vector<std::size_t> order(edit.pieces.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return edit.found[owner[a]].span.start < edit.found[owner[b]].span.start;
  });
  std::vector<PageEdit::Piece> sorted;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && edit.found[owner[order[k]]].span.start < edit.found[owner[order[k - 1]]].span.end) {
      edit.overlap = run.blocks[owner[order[k - 1]]].start + " and " + run.blocks[owner[order[k]]].start;
      return Plan::overlap;
    }
    sorted.push_back(std::move(edit.pieces[order[k]]));
  }
  edit.pieces = std::move(sorted);
  return Plan::edit;
}

PageRun PageRun::fromGlobals() {
  PageRun run;
  run.end.assign(endMarker.chars(), static_cast<std::size_t>(endMarker.length()));
  for (std::int32_t i = 0; i < sourceBlock.size(); ++i) {
    const mg::Text line = sourceBlock.valueAt(i).toText();
    run.block.append(line.chars(), static_cast<std::size_t>(line.length()));
  }
  run.prepend = prependMode;
  if (!run.prepend) {
    // The block's head never brings a mark into the middle of a page, and
    // its indentation is read after one.
    run.block.erase(0, startsWithBom(run.block) ? kByteOrderMark.size() : 0);
    if (!sourceBlock.isEmpty())
      run.blocks.push_back(
          {std::string(startMarker.chars(), static_cast<std::size_t>(startMarker.length())), std::move(run.block)});
    run.block.clear();
  }
  run.matchEol = options.matchEol;
  run.indent = options.indent;
  run.check = options.check;
  run.diff = options.diff;
  run.changedOnly = options.changedOnly;
  run.strict = options.strict;
  run.excludes = options.excludes;
  run.jobs = options.jobs;
  return run;
}

}  // namespace mgraft
