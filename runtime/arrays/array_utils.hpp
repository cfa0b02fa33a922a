// Free functions over Arrays and character strings: membership and substring tests, thin
// free forms of Array operations, builders (range, split), line files as whole Arrays, the
// meta tags in the head of an HTML page, reversal, directory listings, and applying a
// function to the elements of one, two or three Arrays.
//
// Contract:
// - Every Array returned is a new value owned by the caller. Functions that push use
//   `Array::push` / `Array::pushText`, so elements get the automatic keys 0, 1, 2, ...
// - No function reports an error: a file that cannot be opened gives an empty Array
//   (`readLines`, `headMeta`) or writes nothing (`writeLines`), silently.
// - Character strings returned (`attributeValue`) are `new[]` buffers the caller releases
//   with `delete[]`.
// - Nothing here throws, except that memory exhaustion propagates as std::bad_alloc.
//
// REQUIRES (all functions): character-string arguments are NUL-terminated and not null.
#pragma once

#include <cstdint>

#include "../util/function_ref.hpp"
#include "../values/dyn.hpp"
#include "../values/text.hpp"
#include "array.hpp"

namespace mg {

// An open directory listing (fs/directories.hpp).
class DirectoryListing;

// ---- Membership ----
// True when some element's value equals the given value by `equals` (element on the left).
bool inArray(const Dyn& value, const Array& array);
// True when some element's value equals, by `equalsLoose` (element on the left), a number
// holding the integer / the real / the character's code read as a signed 8-bit value (so
// 'a' matches the number 97, not the text "a").
bool inArray(int32_t value, const Array& array);
bool inArray(double value, const Array& array);
bool inArray(char value, const Array& array);
// The same test with a text value holding a copy of the text. A text element equals a
// number of the same value when its characters are numeric, so the text "5" is found by 5.
bool inArray(const Text& value, const Array& array);
// As the Text form; it exists so that a string literal picks one overload.
bool inArray(const char* value, const Array& array);

// ---- Substring tests ----
// True when the needle occurs anywhere in the haystack, bytes compared exactly; an empty
// needle always matches, a needle longer than the haystack never does. This is the marker
// test: the marker may stand anywhere in a line, the line feed included.
bool inText(const char* needle, const Text& haystack);
bool inString(const char* needle, const char* haystack);

// ---- Free forms of Array operations (each does what the member of the same name does) ----
int32_t size(const Array& array);
Dyn first(Array& array);
Dyn next(Array& array);
Dyn previous(Array& array);
Dyn last(Array& array);
Dyn current(const Array& array);
Text currentKey(const Array& array);
Text join(const Array& array, const char* separator);
// A `new[]` buffer the caller owns.
char* flatText(const Array& array);
// A copy of a, then b merged into it.
Array concatArrays(const Array& a, const Array& b);
Array difference(const Array& a, const Array& b);
Array intersection(const Array& a, const Array& b);
// A copy made unique.
Array unique(const Array& array);

// ---- Builders, readers and writers ----
// Numbers from `from` to `to`, both included, when from <= to; otherwise from down to
// to + 1, the end not included: range(5, 2) gives 5, 4, 3.
Array range(int32_t from, int32_t to);
// Text tokens of source as strtok cuts them: every character of separators separates, and
// runs of separators (at the ends too) give no empty tokens. "htm,,html," with "," gives
// "htm" and "html"; an empty separators string gives the whole (non-empty) source.
Array split(const char* source, const char* separators);
// The form that keeps empty fields: every separator character ends a field, so n
// separators give n + 1 fields ("a,,b," with "," gives "a", "", "b", ""), an empty source
// gives one empty field, and empty separators give the whole source as one field. Text
// values under the keys 0, 1, ...
Array splitFields(const char* source, const char* separators);
// The lines of the file in the line-file format (each line keeps its line feed); a file
// that cannot be opened gives an empty Array.
Array readLines(const char* path);
Array readLines(const Text& path);
// Writes the first value, then each following value up to, not including, the first empty
// one (`Dyn::isEmpty`: an empty text, false, the number -1, an empty array), each as its
// `toChars`, with nothing added. An empty Array gives an empty file. The file is created or
// truncated; when it cannot be opened nothing happens.
// This form walks the Array's own cursor and leaves it at the size...
void writeLines(Array& array, const char* path);
// ...this one walks a copy and leaves the caller's Array untouched.
void writeLines(const Array& array, const Text& path);
// The value of the attribute `name` in a tag text: the first occurrence of name, ignoring
// case (also inside another word or a value), then past every blank, '"', '=' and '\'',
// up to the next '"', '\'' or '>' or the end. The empty string when name does not occur.
char* attributeValue(const char* tag, const char* name);
// The meta names of the page's head as keys, their contents as text values. The head runs
// from "<head>" (exactly that tag, any letter case; a start tag with attributes is not
// recognised) to "</head>" or the last line. A name that occurs twice keeps its first
// place and its last content. A missing file or a page without head or meta gives an
// empty Array.
Array headMeta(const char* path);
// A copy with the element order mirrored. withKeys false exchanges only the values, so the
// keys stay where they were. No renumbering.
Array reversed(const Array& source, bool withKeys);
// The entry names of an open listing (from `openDir`), in the order it yields them, as text
// values; names that start with a full stop ("." and ".." included) are left out. Reading
// stops at the first empty name. A null listing gives an empty Array.
Array listDirectory(DirectoryListing* listing);

// ---- Applying a function ----
// The callback gets references to the values held in the Arrays and may change them. Pass 0
// calls `first` on each Array, later passes `next`; each Array's current key is looked up
// in it (`slot`, so with duplicate keys the first element bearing the key is passed).
// Passes run while the pass number is below every Array's size, read again before every
// pass, so a callback that adds or removes elements changes how many passes run.
// Returns the size of the Array after the last pass.
int32_t forEach(FunctionRef<void(Dyn&)> callback, Array& array);
void forEachPair(FunctionRef<void(Dyn&, Dyn&)> callback, Array& a, Array& b);
void forEachTriple(FunctionRef<void(Dyn&, Dyn&, Dyn&)> callback, Array& a, Array& b, Array& c);

}  // namespace mg
