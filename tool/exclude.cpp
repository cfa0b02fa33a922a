#include "tool/exclude.hpp"

#include <fnmatch.h>

namespace mgraft {

bool excluded(const std::vector<std::string>& patterns, std::string_view relativePath, std::string_view baseName) {
  // fnmatch() wants terminated strings.
  const std::string path(relativePath);
  const std::string base(baseName);
  for (const std::string& pattern : patterns) {
    if (::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0) return true;
    if (::fnmatch(pattern.c_str(), base.c_str(), FNM_PATHNAME) == 0) return true;
  }
  return false;
}

std::vector<std::string> parseExcludeSetting(std::string_view value) {
  std::vector<std::string> patterns;
  std::string_view::size_type from = 0;
  while (from <= value.size()) {
    std::string_view::size_type comma = value.find(',', from);
    if (comma == std::string_view::npos) comma = value.size();
    std::string_view item = value.substr(from, comma - from);
    const std::string_view::size_type first = item.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      const std::string_view::size_type last = item.find_last_not_of(" \t");
      patterns.emplace_back(item.substr(first, last - first + 1));
    }
    from = comma + 1;
  }
  return patterns;
}

}  // namespace mgraft
