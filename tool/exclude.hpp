// Exclusion patterns: folders the walk does not enter and pages it does not
// take as targets, from --exclude and from the settings key "exclude".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mgraft {

// How the characters of a pattern and of a path compare: as the file system
// of the system at hand names its files.
struct NameRules {
  // "\\" is a folder separator like "/", in the pattern and in the path, and
  // so quotes nothing (Windows, where no name holds it).
  bool backslashSeparates = false;
  // A letter matches its other case, as mg::platform::foldNameCase pairs
  // them: in single characters, bracket members, range ends (folded before the
  // range is tested) and the classes "[:upper:]" and "[:lower:]", which then
  // both hold every ASCII letter (Windows, whose file names fold so).
  bool foldCase = false;
};

// The rules of the system this program runs on: both on Windows, neither
// elsewhere.
NameRules systemNameRules();

// True when the whole of `path` matches the shell pattern `pattern`:
// - "*" matches any run of characters, none too, and "?" exactly one; neither
//   matches a "/", which only a "/" in the pattern matches.
// - "[...]" matches one character (never a "/") that is among its members:
//   single characters, ranges "a-z" (by code point), and the classes
//   "[:alpha:]", "[:digit:]", "[:alnum:]", "[:upper:]", "[:lower:]",
//   "[:xdigit:]", "[:space:]", "[:blank:]", "[:punct:]", "[:graph:]",
//   "[:print:]", "[:cntrl:]" (ASCII characters only). "!" or "^" first
//   negates it; "]" first, after the negation, and "-" first or last are
//   members. A "[" with no closing "]" is an ordinary character; an unknown
//   class name makes the pattern match nothing.
// - A backslash makes the next character ordinary, also inside "[...]"; a
//   pattern ending in a lone backslash matches nothing. Where `rules` make it
//   a separator it is a "/" instead, and "[[]" is the way to a literal "[".
// - Characters are UTF-8 characters, not bytes ("?" matches "é"); a byte that
//   is not UTF-8 is a character of its own. Case counts unless `rules` fold
//   it, and a leading dot is an ordinary character ("*" matches ".git").
bool matchesPattern(std::string_view pattern, std::string_view path, NameRules rules = systemNameRules());

// True when one of `patterns` matches the entry (matchesPattern), tried
// against the entry's path relative to the start folder and against its base
// name. So a pattern without a separator ("drafts", "*.bak.html") is in
// effect matched against the base name, at any depth, and a pattern with one
// ("blog/2019/*") against the whole relative path. A pattern ending in a
// separator or starting with "./" matches nothing, since no relative path is
// written so.
// REQUIRES: `relativePath` has its parts separated by "/" and no leading
// "./"; `baseName` is its last part.
bool excluded(const std::vector<std::string>& patterns, std::string_view relativePath, std::string_view baseName,
              NameRules rules = systemNameRules());

// The patterns of the settings value "PATTERN[,PATTERN...]": the value is cut
// at every comma, blanks and tabs around each item are dropped, and empty
// items are left out ("a, ,b," gives "a" and "b"). A pattern that holds a
// comma can only be given with --exclude.
std::vector<std::string> parseExcludeSetting(std::string_view value);

// The folders of version-control systems that --exclude-vcs (and the settings
// key "exclude-vcs") leaves unentered: .git, .hg, .svn, .bzr, _darcs and CVS.
const std::vector<std::string>& vcsFolderNames();

// Appends vcsFolderNames() to `patterns` as patterns, those already there
// left out. Each is an exact name without "/", so it matches a folder (or a
// page) of that name at any depth.
void addVcsExcludes(std::vector<std::string>& patterns);

}  // namespace mgraft
