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

std::string shaped(const PageRun& run, std::string_view pageStartLine) {
  if (!run.matchEol && !run.indent) return run.block;
  std::string out;
  for (const std::string& line : reshapeBlock(pageLines(run.block), pageStartLine, run.matchEol, run.indent))
    out.append(line);
  return out;
}

Plan planPrepend(const PageRun& run, std::string_view page, PageEdit& edit) {
  // The page's own mark stays at its byte 0, the source's stays out.
  const std::size_t head = startsWithBom(page) ? kByteOrderMark.size() : 0;
  edit.start = edit.end = head;
  edit.replacement = std::string(withoutBom(run.block));
  // The page's first line never continues the source's last one.
  if (!page.empty() && !edit.replacement.empty() && !endsLine(edit.replacement))
    endLike(edit.replacement, page.substr(0, lineEnd(page, 0)));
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

std::string PageEdit::applied(std::string_view page) const {
  std::string out;
  out.reserve(page.size() - (end - start) + replacement.size());
  out.append(page.substr(0, start));
  out.append(replacement);
  out.append(page.substr(end));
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

Plan planPage(const PageRun& run, std::string_view page, PageEdit& edit) {
  if (run.prepend) return planPrepend(run, page, edit);
  edit.found = findBlock(page, run.start, run.end, run.findsSecondBlock());
  if (edit.found.kind != BlockFound::Kind::block) return Plan::noBlock;
  std::size_t start = edit.found.span.start;
  const std::size_t end = edit.found.span.end;
  // The page's mark is no part of its first line: it stays in front.
  if (start == 0 && startsWithBom(page)) start = kByteOrderMark.size();
  const std::string_view region = page.substr(start, end - start);
  const std::size_t firstFeed = region.find('\n');
  // A page squeezed onto one line (markers and content together) would be
  // replaced whole by the block; only a line holding nothing but the markers
  // is a placeholder to fill.
  if ((firstFeed == npos || firstFeed + 1 == region.size()) && !holdsOnlyMarkers(region, run.start, run.end))
    return Plan::sharedLine;
  edit.start = start;
  edit.end = end;
  edit.replacement = shaped(run, region.substr(0, firstFeed == npos ? region.size() : firstFeed + 1));
  // A block whose last line lacks its line end would take the page's next
  // line onto it (and the next run would replace that line too).
  if (!edit.replacement.empty() && !endsLine(edit.replacement) && endsLine(region))
    endLike(edit.replacement, region.substr(lineStart(region, region.size() - 1)));
  return Plan::edit;
}

PageRun PageRun::fromGlobals() {
  PageRun run;
  run.start.assign(startMarker.chars(), static_cast<std::size_t>(startMarker.length()));
  run.end.assign(endMarker.chars(), static_cast<std::size_t>(endMarker.length()));
  for (std::int32_t i = 0; i < sourceBlock.size(); ++i) {
    const mg::Text line = sourceBlock.valueAt(i).toText();
    run.block.append(line.chars(), static_cast<std::size_t>(line.length()));
  }
  run.prepend = prependMode;
  // The block's head never brings a mark into the middle of a page, and its
  // indentation is read after one.
  if (!run.prepend) run.block.erase(0, startsWithBom(run.block) ? kByteOrderMark.size() : 0);
  run.matchEol = options.matchEol;
  run.indent = options.indent;
  run.check = options.check;
  run.diff = options.diff;
  run.changedOnly = options.changedOnly;
  run.strict = options.strict;
  return run;
}

}  // namespace mgraft
