#include "runtime/platform/command_line.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "runtime/platform/utf8.hpp"

namespace mg::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A word being built: its bytes and, beside them, which were quoted.
class WordBuilder {
 public:
  void add(char c, bool quoted) {
    word_.text.push_back(c);
    word_.quoted.push_back(quoted);
  }
  void addBackslashes(std::size_t count, bool quoted) {
    for (std::size_t i = 0; i < count; ++i) add('\\', quoted);
  }
  CommandWord take() { return std::move(word_); }

 private:
  CommandWord word_;
};

// The program's name: up to the first blank outside quotes, quotes removed,
// every backslash literal. `at` is left on the character after the name.
CommandWord programName(std::string_view line, std::size_t& at) {
  WordBuilder word;
  bool inQuotes = false;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && isBlank(c)) {
      break;
    } else {
      word.add(c, inQuotes);
    }
  }
  return word.take();
}

// One argument after the program's name, starting at `at` (not a blank).
CommandWord argument(std::string_view line, std::size_t& at) {
  WordBuilder word;
  bool inQuotes = false;
  while (at < line.size()) {
    std::size_t backslashes = 0;
    while (at < line.size() && line[at] == '\\') {
      ++backslashes;
      ++at;
    }
    if (at < line.size() && line[at] == '"') {
      word.addBackslashes(backslashes / 2, inQuotes);
      if (backslashes % 2 == 1) {
        word.add('"', true);  // an escaped quote
      } else if (inQuotes && at + 1 < line.size() && line[at + 1] == '"') {
        word.add('"', true);  // "" inside quotes; the quotes go on
        ++at;
      } else {
        inQuotes = !inQuotes;
      }
      ++at;
      continue;
    }
    word.addBackslashes(backslashes, inQuotes);
    if (at == line.size() || (!inQuotes && isBlank(line[at]))) break;
    word.add(line[at], inQuotes);
    ++at;
  }
  return word.take();
}

// A character of a pattern or a name: its code point, or for a byte that is
// not part of a UTF-8 sequence a value past every code point, which then
// equals only the same byte.
struct Unit {
  char32_t code;
  bool literal;  // a quoted "*" or "?" is an ordinary character
};

// `text` as characters; `quoted` (when given) marks the bytes that were quoted.
std::vector<Unit> decode(std::string_view text, const std::vector<bool>* quoted) {
  std::vector<Unit> units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const std::size_t length = decodeUtf8(text, at, code);
    units.push_back({code, quoted != nullptr && (*quoted)[at]});
    at += length;
  }
  return units;
}

bool isWildcard(const Unit& unit, char32_t which) { return !unit.literal && unit.code == which; }

bool sameCharacter(char32_t a, char32_t b) { return a == b || foldNameCase(a) == foldNameCase(b); }

// The whole of `name` against `pattern`. A "*" that fails is retried one
// character further; only the last "*" needs retrying, since whatever an
// earlier one would take a later one can take as well.
bool matches(const std::vector<Unit>& pattern, const std::vector<Unit>& name) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t afterStar = kNone;
  std::size_t starTakes = 0;
  while (n < name.size()) {
    if (p < pattern.size() && isWildcard(pattern[p], U'*')) {
      afterStar = ++p;
      starTakes = n;
    } else if (p < pattern.size() && (isWildcard(pattern[p], U'?') || sameCharacter(pattern[p].code, name[n].code))) {
      ++p;
      ++n;
    } else if (afterStar != kNone) {
      p = afterStar;
      n = ++starTakes;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && isWildcard(pattern[p], U'*')) ++p;
  return p == pattern.size();
}

bool hasWildcardIn(const CommandWord& word, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!word.quoted[i] && (word.text[i] == '*' || word.text[i] == '?')) return true;
  }
  return false;
}

// Where the last part of `text` starts: after its last separator, or after a
// drive "C:" when it has none.
std::size_t lastPartStart(const std::string& text) {
  const std::size_t separator = text.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') return 2;
  return 0;
}

// The arguments one wildcard word gives: its matches, sorted, or the word.
void expandWord(const CommandWord& word, FolderLister lister, std::vector<std::string>& out) {
  const std::size_t cut = lastPartStart(word.text);
  if (hasWildcardIn(word, 0, cut)) {
    out.push_back(word.text);
    return;
  }
  const std::string folder = word.text.substr(0, cut);
  const std::vector<bool> lastQuoted(word.quoted.begin() + static_cast<std::ptrdiff_t>(cut), word.quoted.end());
  const std::vector<Unit> pattern = decode(std::string_view(word.text).substr(cut), &lastQuoted);
  const bool dotNames = word.text[cut] == '.';

  std::vector<std::string> found;
  for (std::string& name : lister(cut == 0 ? std::string(".") : folder)) {
    if (name.empty() || name == "." || name == "..") continue;
    if (name[0] == '.' && !dotNames) continue;
    if (matches(pattern, decode(name, nullptr))) found.push_back(std::move(name));
  }
  if (found.empty()) {
    out.push_back(word.text);
    return;
  }
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) out.push_back(folder + name);
}

}  // namespace

std::vector<CommandWord> splitCommandLine(std::string_view commandLine) {
  std::vector<CommandWord> words;
  std::size_t at = 0;
  while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
  if (at == commandLine.size()) return words;
  words.push_back(programName(commandLine, at));
  for (;;) {
    while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
    if (at == commandLine.size()) break;
    words.push_back(argument(commandLine, at));
  }
  return words;
}

bool hasWildcard(const CommandWord& word) { return hasWildcardIn(word, 0, word.text.size()); }

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  return matches(decode(pattern, nullptr), decode(name, nullptr));
}

std::vector<std::string> expandWildcards(const std::vector<CommandWord>& words, FolderLister lister) {
  std::vector<std::string> arguments;
  arguments.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i == 0 || !hasWildcard(words[i])) {
      arguments.push_back(words[i].text);
    } else {
      expandWord(words[i], lister, arguments);
    }
  }
  return arguments;
}

}  // namespace mg::platform
