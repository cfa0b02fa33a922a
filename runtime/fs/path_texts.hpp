// Operations on path texts: equality with either separator, splitting off the
// extension, replacing the extension. They look at the characters only; the
// file system is never asked.
#pragma once

#include "../values/text.hpp"

namespace mg {

class Array;

// True when both texts have the same length and agree at every position,
// where a backslash and a slash count as the same character. Case-sensitive,
// with no normalisation: "a/./b", "a//b" and "a/b/" all differ from "a/b".
// Two empty texts are the same path.
bool samePath(const Text& a, const Text& b);

// Two text values under the keys 0 and 1: the text before the last "." and
// the text after it; the dot belongs to neither. Without a dot, the whole
// name and the empty text. The last dot is looked for in the whole text, a
// directory part included: "index.htm" gives "index" and "htm", "." gives two
// empty texts, "dir.d/readme" gives "dir" and "d/readme".
Array splitExtension(const Text& name);

// The name cut at its last "." (the dot and what follows dropped; a name
// without a dot stays whole), followed by ext, with a "." put in front of a
// non-empty ext that does not start with one. An empty name gives ext
// unchanged. "notes" with "txt" gives "notes.txt", "page.htm" with "" gives
// "page"; a dot in a directory part counts when the file name has none.
Text changeExtension(const Text& name, const Text& ext);

}  // namespace mg
