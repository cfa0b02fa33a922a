#include "tool/exclude.hpp"

#include <algorithm>
#include <cstddef>

#include "runtime/platform/os.hpp"
#include "runtime/platform/utf8.hpp"

namespace mgraft {

namespace {

using mg::platform::decodeUtf8;

// A pattern or a path as characters: code points, and for a byte that is not
// part of a UTF-8 sequence kStrayByte plus the byte, which equals only the
// same byte. Under `rules` a backslash becomes "/" and every letter its
// folded partner, so that plain equality of characters is the rules'
// equality from here on.
std::u32string decode(std::string_view text, NameRules rules) {
  std::u32string units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    at += decodeUtf8(text, at, code);
    if (rules.backslashSeparates && code == U'\\') code = U'/';
    if (rules.foldCase) code = mg::platform::foldNameCase(code);
    units.push_back(code);
  }
  return units;
}

// Whether `c` belongs to the character class `name` of "[[:name:]]"; the
// classes hold ASCII characters only. With case folded, `c` is a small letter
// where it is a letter at all, and "upper" and "lower" both hold every letter.
// False in `known` for a name that is no class.
bool inClass(std::u32string_view name, char32_t c, bool foldCase, bool& known) {
  const bool upper = c >= U'A' && c <= U'Z';
  const bool lower = c >= U'a' && c <= U'z';
  const bool digit = c >= U'0' && c <= U'9';
  const bool graph = c > U' ' && c < 0x7F;
  known = true;
  if (name == U"alpha") return upper || lower;
  if (name == U"digit") return digit;
  if (name == U"alnum") return upper || lower || digit;
  if (name == U"upper") return foldCase ? lower : upper;
  if (name == U"lower") return lower;
  if (name == U"xdigit") return digit || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
  if (name == U"space") return c == U' ' || (c >= U'\t' && c <= U'\r');
  if (name == U"blank") return c == U' ' || c == U'\t';
  if (name == U"punct") return graph && !upper && !lower && !digit;
  if (name == U"graph") return graph;
  if (name == U"print") return graph || c == U' ';
  if (name == U"cntrl") return c < U' ' || c == 0x7F;
  known = false;
  return false;
}

enum class Bracket { matches, fails, unclosed, broken };

// A one-character symbol "[.c.]" or "[=c=]" (`mark` is '.' or '=') at
// `pattern[p]`: its character, `p` moved past it. False when there is none
// there, or it is not one character long.
bool symbol(const std::u32string& pattern, std::size_t& p, char32_t mark, char32_t& c) {
  if (p + 4 >= pattern.size() || pattern[p] != U'[' || pattern[p + 1] != mark) return false;
  if (pattern[p + 3] != mark || pattern[p + 4] != U']') return false;
  c = pattern[p + 2];
  p += 5;
  return true;
}

bool startsElement(const std::u32string& pattern, std::size_t p, char32_t mark) {
  return p + 1 < pattern.size() && pattern[p] == U'[' && pattern[p + 1] == mark;
}

// One character of a bracket expression at `pattern[p]`, `p` moved past it: a
// symbol "[.c.]", a character after a backslash, or the character itself.
// False when the pattern is broken there: a "[." that is no one-character
// symbol, or a backslash at the end.
bool character(const std::u32string& pattern, std::size_t& p, char32_t& c) {
  if (startsElement(pattern, p, U'.')) return symbol(pattern, p, U'.', c);
  if (pattern[p] == U'\\' && ++p == pattern.size()) return false;
  c = pattern[p++];
  return true;
}

// The bracket expression that starts after the "[" at `pattern[at]` against
// `c`; `at` is left after its "]". A "!" or "^" first negates it; a "]" first
// (after the negation) is an ordinary member; "a-z" is a range of code
// points, "-" first or last an ordinary member; a backslash makes the next
// character an ordinary member. "[.c.]" is the character c, also at either
// end of a range, and must be one character long, or the pattern is broken;
// "[=c=]" is the member c, and a "[=" not in that form an ordinary "[".
Bracket bracket(const std::u32string& pattern, std::size_t& at, char32_t c, bool foldCase) {
  std::size_t p = at;
  const bool negated = p < pattern.size() && (pattern[p] == U'!' || pattern[p] == U'^');
  if (negated) ++p;
  bool member = false;
  for (bool first = true;; first = false) {
    if (p == pattern.size()) return Bracket::unclosed;
    if (pattern[p] == U']' && !first) break;
    if (startsElement(pattern, p, U':')) {
      const std::u32string::size_type close = pattern.find(U":]", p + 2);
      if (close != std::u32string::npos) {
        const std::u32string_view name = std::u32string_view(pattern).substr(p + 2, close - p - 2);
        bool known = false;
        member = inClass(name, c, foldCase, known) || member;
        if (!known) return Bracket::broken;
        p = close + 2;
        continue;
      }
    }
    char32_t low = 0;
    if (startsElement(pattern, p, U'=') && symbol(pattern, p, U'=', low)) {
      member = member || low == c;
      continue;
    }
    // One member or the start of a range.
    if (!character(pattern, p, low)) return Bracket::broken;
    if (p + 1 < pattern.size() && pattern[p] == U'-' && pattern[p + 1] != U']') {
      ++p;
      char32_t high = 0;
      if (!character(pattern, p, high)) return Bracket::broken;
      member = member || (low <= c && c <= high);
    } else {
      member = member || low == c;
    }
  }
  at = p + 1;
  return member != negated ? Bracket::matches : Bracket::fails;
}

enum class Step { matches, fails, broken };

// The pattern element at `pattern[p]` (anything but "*") against the path's
// character `c`; `next` is set after the element. Broken when the element
// spoils the whole pattern: a bracket expression that is broken, or a lone
// backslash at the end (such a pattern matches nothing).
Step step(const std::u32string& pattern, std::size_t p, char32_t c, bool foldCase, std::size_t& next) {
  next = p + 1;
  switch (pattern[p]) {
    case U'?':
      return c != U'/' ? Step::matches : Step::fails;
    case U'[': {
      if (c == U'/') return Step::fails;
      const Bracket result = bracket(pattern, next, c, foldCase);
      if (result == Bracket::broken) return Step::broken;
      const bool one = result == Bracket::matches || (result == Bracket::unclosed && c == U'[');
      return one ? Step::matches : Step::fails;
    }
    case U'\\':
      if (next == pattern.size()) return Step::broken;
      return pattern[next++] == c ? Step::matches : Step::fails;
    default:
      return pattern[p] == c ? Step::matches : Step::fails;
  }
}

// The whole of `path` against `pattern`, neither "*", "?" nor a bracket
// expression matching a "/". Each "/" of the pattern must meet one of the
// path, so the parts between them match on their own: within a part only the
// last "*" seen needs retrying one character further, since whatever an
// earlier one would take a later one can take as well.
bool matches(const std::u32string& pattern, const std::u32string& path, bool foldCase) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t afterStar = kNone;
  std::size_t starTakes = 0;
  for (;;) {
    if (p < pattern.size() && pattern[p] == U'*') {
      while (p < pattern.size() && pattern[p] == U'*') ++p;
      afterStar = p;
      starTakes = n;
      continue;
    }
    if (n == path.size()) {
      if (p == pattern.size()) return true;
    } else if (p < pattern.size()) {
      std::size_t next = p;
      const Step result = step(pattern, p, path[n], foldCase, next);
      if (result == Step::broken) return false;
      if (result == Step::matches) {
        if (path[n] == U'/') afterStar = kNone;  // the parts before are settled
        p = next;
        ++n;
        continue;
      }
    }
    if (afterStar == kNone || starTakes == path.size() || path[starTakes] == U'/') return false;
    p = afterStar;
    n = ++starTakes;
  }
}

}  // namespace

NameRules systemNameRules() {
  const bool windows = mg::platform::kPathSeparator == '\\';
  return {windows, windows};
}

bool matchesPattern(std::string_view pattern, std::string_view path, NameRules rules) {
  return matches(decode(pattern, rules), decode(path, rules), rules.foldCase);
}

bool excluded(const std::vector<std::string>& patterns, std::string_view relativePath, std::string_view baseName,
              NameRules rules) {
  const std::u32string path = decode(relativePath, rules);
  const std::u32string base = decode(baseName, rules);
  for (const std::string& pattern : patterns) {
    const std::u32string units = decode(pattern, rules);
    if (matches(units, path, rules.foldCase) || matches(units, base, rules.foldCase)) return true;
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

const std::vector<std::string>& vcsFolderNames() {
  static const std::vector<std::string> names = {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"};
  return names;
}

void addVcsExcludes(std::vector<std::string>& patterns) {
  for (const std::string& name : vcsFolderNames())
    if (std::find(patterns.begin(), patterns.end(), name) == patterns.end()) patterns.push_back(name);
}

}  // namespace mgraft
