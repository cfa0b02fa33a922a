// Exclusion patterns: folders the walk does not enter and pages it does not
// take as targets, from --exclude and from the settings key "exclude".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mgraft {

// True when one of `patterns` matches the entry. Each pattern is a shell
// pattern (fnmatch(3): "*", "?", "[...]", backslash quoting) tried against the
// entry's path relative to the start folder and against its base name; a
// wildcard never matches a "/" and a leading dot is matched like any other
// character ("*" matches ".git"). So a pattern without a "/" ("drafts",
// "*.bak.html") is in effect matched against the base name, at any depth,
// and a pattern with one ("blog/2019/*") against the whole relative path.
// Matching is case-sensitive. A pattern ending in "/" or starting with "./"
// matches nothing, since no relative path is written so.
// REQUIRES: `relativePath` has its parts separated by "/" and no leading
// "./"; `baseName` is its last part.
bool excluded(const std::vector<std::string>& patterns, std::string_view relativePath, std::string_view baseName);

// The patterns of the settings value "PATTERN[,PATTERN...]": the value is cut
// at every comma, blanks and tabs around each item are dropped, and empty
// items are left out ("a, ,b," gives "a" and "b"). A pattern that holds a
// comma can only be given with --exclude.
std::vector<std::string> parseExcludeSetting(std::string_view value);

}  // namespace mgraft
