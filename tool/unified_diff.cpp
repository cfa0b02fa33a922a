/*
 * Turns two lists of line views into the text of a unified diff with a single hunk. The equal
 * lines at the head and at the tail are counted first, and whatever lies between them is written
 * as removed and then added, with a few equal lines around it. The line views own no bytes: they
 * point into the texts of the Array, which must stay unchanged until the diff string is built.
 */
#include "tool/unified_diff.hpp"

#include <algorithm>
#include <cstddef>

namespace mgraft {

namespace {

bool endsLine(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// "l,s" of a hunk header: a side of 0 lines names the line before it, and a
// count of 1 is left out.
std::string range(std::size_t start, std::size_t count) {
  // `start` counts from 0 and the header from 1, hence the + 1 below; with no lines, `start`
  // itself is already the number of the line before. So (4, 0) gives "4,0", (2, 1) gives "3" and
  // (2, 3) gives "3,3".
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

void appendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out.append(line);
  // The marker line tells the reader that the line feed just added is not
  // part of the content.
  if (!endsLine(line)) out += "\n\\ No newline at end of file\n";
}

void appendHeaderLine(std::string& out, const char* lead, std::string_view prefix, std::string_view path) {
  // The prefix "a/" or "b/" keeps the name from being empty, which front() below relies on.
  std::string name = diffHeaderName(prefix, path);
  out += lead;
  out += name;
  // An unquoted name with a blank would end at that blank for `patch`; a tab
  // after it marks where the name ends (the place of a time stamp).
  if (name.front() != '"' && name.find(' ') != std::string::npos) out += '\t';
  out += '\n';
}

}  // namespace

std::vector<std::string_view> lineViews(const mg::Array& lines) {
  std::vector<std::string_view> views;
  views.reserve(static_cast<std::size_t>(lines.size()));
  for (std::int32_t i = 0; i < lines.size(); ++i) {
    const mg::Text* text = lines.valueAt(i).textPointer();
    views.push_back(text == nullptr ? std::string_view()
                                    : std::string_view(text->chars(), static_cast<std::size_t>(text->length())));
  }
  return views;
}

std::string diffHeaderName(std::string_view prefix, std::string_view path) {
  std::string plain(prefix);
  plain.append(path);
  bool needsQuotes = false;
  // The bytes are taken as unsigned, since a signed char would make those from 0x80 up negative
  // and break the shifts below.
  for (unsigned char c : plain)
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') needsQuotes = true;
  if (!needsQuotes) return plain;

  std::string quoted = "\"";
  for (unsigned char c : plain) {
    switch (c) {
      case '\a':
        quoted += "\\a";
        break;
      case '\b':
        quoted += "\\b";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\v':
        quoted += "\\v";
        break;
      case '\f':
        quoted += "\\f";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          quoted += '\\';
          // Three digits are written even for small values, so a digit that follows in the name is
          // not read as part of the escape: 0xC3 gives \303.
          quoted += static_cast<char>('0' + (c >> 6));
          quoted += static_cast<char>('0' + ((c >> 3) & 7));
          quoted += static_cast<char>('0' + (c & 7));
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  quoted += '"';
  return quoted;
}

std::string unifiedDiff(const std::string& path, const std::vector<std::string_view>& oldLines,
                        const std::vector<std::string_view>& newLines, int context) {
  const std::size_t oldCount = oldLines.size();
  const std::size_t newCount = newLines.size();
  const std::size_t shorter = std::min(oldCount, newCount);
  std::size_t prefix = 0;
  while (prefix < shorter && oldLines[prefix] == newLines[prefix]) ++prefix;
  if (prefix == oldCount && prefix == newCount) return std::string();
  // The tail may not reach into the head already counted. With old "x x" and new "x x x" the head
  // takes 2 lines and the bound is 0, so one line is added; without the bound `oldEnd` would fall
  // below `prefix`.
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && oldLines[oldCount - 1 - suffix] == newLines[newCount - 1 - suffix]) ++suffix;

  const std::size_t around = context > 0 ? static_cast<std::size_t>(context) : 0;
  const std::size_t lead = std::min(prefix, around);
  const std::size_t trail = std::min(suffix, around);
  const std::size_t start = prefix - lead;  // the same on both sides: the lines before it are equal
  const std::size_t oldEnd = oldCount - suffix;
  const std::size_t newEnd = newCount - suffix;

  std::string out;
  appendHeaderLine(out, "--- ", "a/", path);
  appendHeaderLine(out, "+++ ", "b/", path);
  // With 10 old lines whose sixth becomes two, prefix is 5, suffix 4 and start 2, which gives "@@
  // -3,7 +3,8 @@".
  out += "@@ -" + range(start, oldEnd + trail - start) + " +" + range(start, newEnd + trail - start) + " @@\n";
  for (std::size_t i = start; i < prefix; ++i) appendLine(out, ' ', oldLines[i]);
  for (std::size_t i = prefix; i < oldEnd; ++i) appendLine(out, '-', oldLines[i]);
  for (std::size_t i = prefix; i < newEnd; ++i) appendLine(out, '+', newLines[i]);
  for (std::size_t i = oldEnd; i < oldEnd + trail; ++i) appendLine(out, ' ', oldLines[i]);
  return out;
}

}  // namespace mgraft
