#include "tool/source_block.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/util/process.hpp"
#include "tool/block_shape.hpp"
#include "tool/mgraft.hpp"
#include "tool/report.hpp"
#include "tool/target_file.hpp"

namespace mgraft {

namespace {

// The UTF-8 byte-order mark. It only means something at byte 0 of a file, so it
// is written nowhere else.
const char kBom[] = "\xEF\xBB\xBF";
constexpr std::int32_t kBomLength = 3;

mg::Array markerPair(std::int32_t start, std::int32_t end) {
  mg::Array pair;
  pair.push(mg::Dyn(start));
  pair.push(mg::Dyn(end));
  return pair;
}

// Tests one line by its position; lines read from a file are all texts.
bool lineHolds(const mg::Array& lines, std::int32_t index, const mg::Text& marker) {
  return mg::inString(marker.chars(), lines.valueAt(index).toChars());
}

mg::Text lineAt(const mg::Array& lines, std::int32_t index) { return lines.valueAt(index).toText(); }

bool startsWithBom(const mg::Text& line) {
  return line.length() >= kBomLength && std::memcmp(line.chars(), kBom, kBomLength) == 0;
}

mg::Text withoutBom(const mg::Text& line) {
  return startsWithBom(line) ? mg::Text(line.chars() + kBomLength, line.length() - kBomLength) : line;
}

mg::Text withBom(const mg::Text& line) { return startsWithBom(line) ? line : mg::Text(mg::Text(kBom), line); }

bool endsLine(const mg::Text& line) { return line.length() > 0 && line.chars()[line.length() - 1] == '\n'; }

// The line end to give a last line that has none, so that the line after it
// does not join it: the one of `model` (CR LF when it ends so, else LF). A line
// that already ends with a carriage return only needs the line feed.
mg::Text endedLike(const mg::Text& line, const mg::Text& model) {
  const std::int32_t n = line.length();
  if (n > 0 && line.chars()[n - 1] == '\r') return mg::Text(line, "\n");
  const std::int32_t m = model.length();
  const bool crlf = m >= 2 && model.chars()[m - 2] == '\r' && model.chars()[m - 1] == '\n';
  return mg::Text(line, crlf ? "\r\n" : "\n");
}

// The white space of a settings value and of a marker-only line: blank, tab,
// line feed, vertical tab, carriage return.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r'; }

// True when `line`, which holds both markers, holds nothing else outside them
// but white space (a leading byte-order mark counts as nothing). What stands
// between the start marker and an end marker after it belongs to the block, so
// a one-line block that an earlier run wrote is replaced again. When the only
// end marker is part of the start marker, everything but the start marker
// counts.
bool holdsOnlyMarkers(const mg::Text& line) {
  mg::Text bare = withoutBom(line);
  std::string rest(bare.chars(), static_cast<std::size_t>(bare.length()));
  const std::string start(startMarker.chars(), static_cast<std::size_t>(startMarker.length()));
  const std::string end(endMarker.chars(), static_cast<std::size_t>(endMarker.length()));
  std::string::size_type at = rest.find(start);
  if (at != std::string::npos) {
    std::string::size_type close = end.empty() ? std::string::npos : rest.find(end, at + start.size());
    if (close != std::string::npos) {
      rest.erase(at, close + end.size() - at);
    } else {
      rest.erase(at, start.size());
      std::string::size_type other = end.empty() ? std::string::npos : rest.find(end);
      if (other != std::string::npos) rest.erase(other, end.size());
    }
  }
  for (char c : rest)
    if (!isBlank(c)) return false;
  return true;
}

}  // namespace

mg::Array findMarkers(const mg::Array& lines, const mg::Text& start, const mg::Text& end) {
  const std::int32_t count = lines.size();
  std::int32_t first = 0;
  while (first < count && !lineHolds(lines, first, start)) ++first;
  if (first == count) {
    if (verbose) report(Line::stop, "First marker '%s' not found...", start.chars());
    return markerPair(-1, -1);
  }
  // The end marker is looked for from the start line itself on, so both may
  // share a line and an end marker above the start is never seen.
  std::int32_t last = first;
  while (last < count && !lineHolds(lines, last, end)) ++last;
  if (last == count) {
    if (verbose) report(Line::stop, "Closing marker '%s' not found...", end.chars());
    return markerPair(-1, -1);
  }
  return markerPair(first, last);
}

void loadSourceBlock() {
  if (!mg::fileExists(sourcePath)) {
    report(Line::stop, "%s not found", sourcePath.chars());
    endRun();
  }
  mg::Array lines;
  readSource(sourcePath, lines);
  if (lines.size() == 0) {
    report(Line::stop, "%s source empty", sourcePath.chars());
    endRun();
  }
  mg::Array found = findMarkers(lines, startMarker, endMarker);
  std::int32_t first = found.first().toInt();
  std::int32_t last = found.next().toInt();
  if (first == -1 || last == -1) {
    report(Line::stop, "Markers not found in %s", sourcePath.chars());
    report(Line::stop, "These tags are required both in source and targets:");
    report(Line::stop, "%s (Start of code to copy)", startMarker.chars());
    report(Line::stop, "%s (End of code to copy)", endMarker.chars());
    endRun();
  }
  // Both marker lines go whole into the block, with whatever else they hold,
  // except the source's byte-order mark: it belongs to the source file, not to
  // the block, and would land in the middle of every page.
  sourceBlock = mg::Array(lines, first, last, 1);
  if (first == 0) sourceBlock.valueAt(0) = mg::Dyn(withoutBom(lineAt(sourceBlock, 0)));
}

namespace {

// The longest piece of a line the line store keeps as one text.
constexpr std::size_t kPiece = 65535;

// The end of the piece that starts at `at`: after its line feed, or after
// kPiece bytes, or at the end of the page.
std::size_t pieceEnd(const char* bytes, std::size_t size, std::size_t at) {
  const std::size_t window = std::min(size - at, kPiece);
  const void* feed = std::memchr(bytes + at, '\n', window);
  return feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1 : at + window;
}

// The start of the piece that holds the byte at `at`.
std::size_t pieceStart(const char* bytes, std::size_t at) {
  const std::size_t feed = at > 0 ? std::string_view(bytes, at).rfind('\n') : std::string_view::npos;
  const std::size_t line = feed != std::string_view::npos ? feed + 1 : 0;
  return line + (at - line) / kPiece * kPiece;
}

// The first piece at or after the piece that starts at `from` that holds
// `marker` whole; false when there is none.
bool findPiece(const char* bytes, std::size_t size, const mg::Text& marker, std::size_t from, BlockSpan& piece) {
  const std::size_t length = static_cast<std::size_t>(marker.length());
  if (from >= size) return false;
  if (length == 0) {
    piece = {from, pieceEnd(bytes, size, from)};
    return true;
  }
  for (std::size_t at = from; at < size;) {
    const char* hit = mg::platform::findBytes(bytes + at, size - at, marker.chars(), length);
    if (hit == nullptr) return false;
    const std::size_t found = static_cast<std::size_t>(hit - bytes);
    const std::size_t start = pieceStart(bytes, found);
    const std::size_t end = pieceEnd(bytes, size, start);
    if (found + length <= end) {
      piece = {start, end};
      return true;
    }
    at = found + 1;  // cut by a piece boundary: not seen there
  }
  return false;
}

}  // namespace

bool findBlock(const char* bytes, std::size_t size, BlockSpan& span) {
  BlockSpan first, last;
  if (!findPiece(bytes, size, startMarker, 0, first)) return false;
  // From the start-marker line itself on, as findMarkers() looks.
  if (!findPiece(bytes, size, endMarker, first.start, last)) return false;
  span = {first.start, last.end};
  return true;
}

mg::Array linesOf(const char* bytes, std::size_t size) {
  mg::Array lines;
  for (std::size_t at = 0; at < size;) {
    const std::size_t end = pieceEnd(bytes, size, at);
    lines.push(mg::Dyn(mg::Text(bytes + at, static_cast<std::int32_t>(end - at))));
    at = end;
  }
  return lines;
}

Graft graftRegion(mg::Array& region, bool atPageStart, bool moreAfter) {
  const std::int32_t last = region.size() - 1;
  const mg::Text endLine = lineAt(region, last);
  // A page squeezed onto one line (markers and content together) would be
  // replaced whole by the block; only a line holding nothing but the markers
  // is a placeholder to fill.
  if (last == 0 && !holdsOnlyMarkers(endLine)) return Graft::sharedLine;
  const bool pageBom = atPageStart && startsWithBom(lineAt(region, 0));

  // The page's own marker lines are replaced too: the block brings the
  // source's marker lines in their place. `sourceBlock` is shared by every
  // page, so what depends on the page is mended in the lines written.
  if (options.matchEol || options.indent) {
    // Shaped after the page's own start-marker line.
    region = reshapeBlock(sourceBlock, lineAt(region, 0), options.matchEol, options.indent);
  } else {
    region = sourceBlock;
  }
  const std::int32_t count = region.size();
  if (count > 0) {
    // A block whose last line lacks its line end would take the page's next
    // line onto it (and the next run would replace that line too).
    mg::Text lastLine = lineAt(region, count - 1);
    if (!endsLine(lastLine) && (moreAfter || endsLine(endLine)))
      region.valueAt(count - 1) = mg::Dyn(endedLike(lastLine, endLine));
    mg::Text firstLine = lineAt(region, 0);
    if (startsWithBom(firstLine) || pageBom) {
      firstLine = withoutBom(firstLine);
      region.valueAt(0) = mg::Dyn(pageBom ? withBom(firstLine) : firstLine);
    }
  }
  return Graft::replaced;
}

Graft graftBlock(mg::Array& lines) {
  mg::Array found = findMarkers(lines, startMarker, endMarker);
  std::int32_t first = found.first().toInt();
  std::int32_t last = found.next().toInt();
  if (first == -1 || last == -1) return Graft::noBlock;
  mg::Array region(lines, first, last, 1);
  const Graft result = graftRegion(region, first == 0, last + 1 < lines.size());
  if (result != Graft::replaced) return result;
  // A page whose byte-order mark stood on a block that became empty gives it
  // to its next line.
  const bool bomForNext = region.size() == 0 && first == 0 && startsWithBom(lineAt(lines, 0));
  lines.replaceElements(first, last, region, 1);
  if (bomForNext && lines.size() > 0) lines.valueAt(0) = mg::Dyn(withBom(lineAt(lines, 0)));
  return result;
}

void prependBlock(mg::Array& lines) {
  mg::Array joined(sourceBlock);
  // The source's byte-order mark stays out of the page; the page's own mark
  // stays at its byte 0, in front of the source.
  if (joined.size() > 0 && startsWithBom(lineAt(joined, 0))) {
    mg::Text bare = withoutBom(lineAt(joined, 0));
    if (bare.isEmpty()) {
      joined.removeAt(0);
    } else {
      joined.valueAt(0) = mg::Dyn(std::move(bare));
    }
  }
  const std::int32_t count = lines.size();
  bool pageBom = false;
  if (count > 0) {
    mg::Text pageFirst = lineAt(lines, 0);
    pageBom = startsWithBom(pageFirst);
    // The page's first line never continues the source's last one.
    const std::int32_t sourceCount = joined.size();
    if (sourceCount > 0) {
      mg::Text sourceLast = lineAt(joined, sourceCount - 1);
      if (!endsLine(sourceLast)) joined.valueAt(sourceCount - 1) = mg::Dyn(endedLike(sourceLast, pageFirst));
    }
  }
  const std::int32_t head = joined.size();
  for (std::int32_t i = 0; i < count; ++i) joined.push(lines.valueAt(i));
  if (pageBom && head > 0) {
    joined.valueAt(head) = mg::Dyn(withoutBom(lineAt(joined, head)));
    joined.valueAt(0) = mg::Dyn(withBom(lineAt(joined, 0)));
  }
  lines = std::move(joined);
}

}  // namespace mgraft
