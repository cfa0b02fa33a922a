#include "tool/block_shape.hpp"

#include <cstddef>
#include <utility>

#include "tool/unified_diff.hpp"

namespace mgraft {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isEmptyLine(std::string_view line) { return line.size() == lineEnd(line).size(); }

}  // namespace

std::string_view lineEnd(std::string_view line) {
  if (line.empty() || line.back() != '\n') return {};
  if (line.size() >= 2 && line[line.size() - 2] == '\r') return line.substr(line.size() - 2);
  return line.substr(line.size() - 1);
}

std::string_view leadingWhiteSpace(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return line.substr(0, n);
}

std::vector<std::string> reshapeBlock(const std::vector<std::string_view>& block, std::string_view pageStartLine,
                                      bool matchEol, bool indent) {
  std::string_view pageLine = pageStartLine;
  if (pageLine.substr(0, kBom.size()) == kBom) pageLine.remove_prefix(kBom.size());
  // A marker line without a line end of its own (the page ends there) gives the
  // block the end of the block's own first line: that line becomes the page's
  // marker line, so the next run finds the same end and changes nothing.
  std::string_view pageEnd = lineEnd(pageLine);
  if (pageEnd.empty() && !block.empty()) pageEnd = lineEnd(block.front());
  const std::string_view pageIndent = leadingWhiteSpace(pageLine);
  const std::string_view sourceIndent = block.empty() ? std::string_view() : leadingWhiteSpace(block.front());
  const bool changeEnds = matchEol && !pageEnd.empty();

  std::vector<std::string> shaped;
  shaped.reserve(block.size());
  for (std::string_view line : block) {
    std::string_view ownEnd = lineEnd(line);
    std::string_view body = line.substr(0, line.size() - ownEnd.size());
    // A line end that is changed takes every carriage return before its line
    // feed with it: a stray one left in the body would make the line end in
    // CR LF once written, and the next run would change it again.
    if (changeEnds && !ownEnd.empty())
      while (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    std::string out;
    if (indent && !isEmptyLine(line) && body.substr(0, sourceIndent.size()) == sourceIndent) {
      out.append(pageIndent);
      body.remove_prefix(sourceIndent.size());
    }
    out.append(body);
    out.append(changeEnds && !ownEnd.empty() ? pageEnd : ownEnd);
    shaped.push_back(std::move(out));
  }
  return shaped;
}

mg::Array reshapeBlock(const mg::Array& block, const mg::Text& pageStartLine, bool matchEol, bool indent) {
  const std::string_view page(pageStartLine.chars(), static_cast<std::size_t>(pageStartLine.length()));
  const std::vector<std::string> shaped = reshapeBlock(lineViews(block), page, matchEol, indent);
  mg::Array lines;
  lines.reserve(static_cast<std::int32_t>(shaped.size()));
  for (const std::string& line : shaped)
    lines.push(mg::Dyn(mg::Text(line.c_str(), static_cast<std::int32_t>(line.size()))));
  return lines;
}

}  // namespace mgraft
