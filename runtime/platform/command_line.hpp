// The program's arguments from one command-line text, where no shell has split
// it or expanded its wildcards (Windows hands a program its whole command line).
//
// Contract:
// - splitCommandLine() splits by the rules every C runtime on that system
//   uses, so a program sees the words its users expect from every other
//   program: blanks and tabs separate words; double quotes group and are
//   removed; before a double quote, 2n backslashes give n backslashes and the
//   quote acts, 2n+1 give n and a literal quote; "" inside quotes gives a
//   literal quote and the quotes go on; backslashes anywhere else are literal.
//   The first word, the program's name, has a rule of its own: it ends at the
//   first blank or tab outside quotes, quotes only group, and backslashes are
//   always literal, as in every path ("C:\Program Files\x.exe").
// - Single quotes and brackets are ordinary characters.
// - expandWildcards() replaces each word after the first that holds a "*" or a
//   "?" typed outside quotes by the names of the matching entries; a word that
//   matches nothing stays as typed, quotes removed.
// - This file calls no system: folders are listed by the caller's lister, so
//   all of it runs and is tested anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/util/function_ref.hpp"

namespace mg::platform {

// One word of a command line, its quotes removed.
struct CommandWord {
  std::string text;
  // One flag per byte of `text`: true when the byte stood inside double
  // quotes or came from an escaped quote, so a "*" or "?" there is literal.
  std::vector<bool> quoted;

  bool operator==(const CommandWord&) const = default;
};

// The words of `commandLine` (UTF-8), the program's name first. Blanks and
// tabs around words are dropped; "" gives an empty word; an empty or blank
// line gives no word.
std::vector<CommandWord> splitCommandLine(std::string_view commandLine);

// True when `word` holds a "*" or "?" that was typed outside quotes.
bool hasWildcard(const CommandWord& word);

// True when the whole of `name` matches `pattern`: "*" matches any run of
// characters (none too), "?" exactly one character (a UTF-8 character, not a
// byte), and every other character itself, with case folded as the system's
// names fold: ASCII letters, the Latin-1 and Latin Extended-A letters, Greek
// and Cyrillic ("É" matches "é", "Ж" matches "ж"). Other scripts compare
// exactly. Bytes that are not UTF-8 each count as one character that matches
// only itself.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// Gives the names in the folder `folder` (bare names, in any order; "." and
// ".." may be among them), or nothing when it cannot be listed. `folder` is
// the folder part of a word as typed ("sub/", "C:\site\", "C:"), or "." for a
// word without one.
using FolderLister = FunctionRef<std::vector<std::string>(const std::string& folder)>;

// The arguments from `words`: the first word (the program's name) as it is,
// then each other word's text, except that a word for which hasWildcard()
// holds is replaced by its matches, if it has any:
// - The word's folder part is everything up to its last "/" or "\" (or its
//   drive, "C:", when it has no separator but one); the rest, its last part,
//   is matched (matchesWildcard) against the names `lister` gives for that
//   folder. Characters quoted in the last part match only themselves.
// - Each match gives "<folder part as typed><name>"; the matches come sorted
//   by the bytes of their names.
// - "." and ".." never match. A name starting with "." matches only when the
//   last part starts with "." too, so "*" does not bring in ".git".
// - A wildcard in the folder part is not expanded: such a word stays as
//   typed, and the lister is not asked.
std::vector<std::string> expandWildcards(const std::vector<CommandWord>& words, FolderLister lister);

}  // namespace mg::platform
