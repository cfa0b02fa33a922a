// Owning forms of the functions that hand back `new[]` buffers.
//
// The runtime's character-string functions (strings.hpp, convert.hpp, console.hpp,
// `flatText` and `attributeValue` of the arrays) return buffers that the caller must
// release with `delete[]`. New code uses the forms here instead: each has the name and the
// arguments of its raw twin and gives the same characters in a Text, which releases
// itself. Nothing here changes what the raw forms do.
//
// Contract:
// - `owned::X(args)` holds exactly the characters of `X(args)`; the raw buffer is released
//   before the call returns. `fromMatch` gives no value where its raw twin gives a null
//   pointer.
// - `own` puts a raw buffer into a std::unique_ptr<char[]> at once, for code that keeps
//   calling the raw forms (`auto line = own(inputLine("> "));`).
// - The other results of the runtime need no owning form: Text and Array results own
//   themselves; `toChars` of a Text or a Dyn, `toHex`, `plural`, `Dyn + const char*` and
//   `Array::pairChars` point into storage that is not the caller's (see each header for
//   how long it stays valid); `Dyn::arrayOrEmpty` replaces `asArray` for reading;
//   `Dyn::owning` gives a typed array to the Dyns that share it; `TextKeeper` owns what
//   the elements of a text IntArray point to; `shortText` of the typed arrays replaces
//   `shortChars`, and `owned::toChars(int32_t)` their `toChars`.
// - Nothing throws but memory exhaustion (std::bad_alloc).
//
// REQUIRES (all functions): every character-string argument is NUL-terminated and not null.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

#include "../values/text.hpp"

namespace mg {

class Array;

// A `new[]` buffer that releases itself.
using CharBuffer = std::unique_ptr<char[]>;

// Takes over a buffer made with `new[]` (null gives an empty pointer).
inline CharBuffer own(char* buffer) noexcept { return CharBuffer(buffer); }

namespace owned {

// The characters of the raw twin of the same name (strings.hpp), in a Text.
Text lower(const char* s);
Text upper(const char* s);
Text capitalize(const char* s);
Text capitalizeWords(const char* s);
Text substring(const char* s, int32_t start, int32_t count);
Text tailFrom(const char* s, int32_t start);
Text trimRight(const char* s);
Text trimEnd(const char* s);
Text trimLeft(const char* s);
Text trim(const char* s);
std::optional<Text> fromMatch(const char* s, const char* sub);
Text replaceAll(const char* s, const char* from, const char* to);
Text translate(const char* s, const char* from, const char* to);
Text replaceRange(const char* s, const char* insert, int32_t start, int32_t last);
Text repeat(const char* s, int32_t count);
// The pieces joined (no lead, no terminating null).
Text concat(std::initializer_list<const char*> pieces);

// The characters of `toChars` (convert.hpp), in a Text.
Text toChars(bool value);
Text toChars(unsigned char value);
Text toChars(int32_t value);
Text toChars(double value);

// The line read as the raw twin reads it (console.hpp), in a Text.
Text inputLine(const char* prompt);
Text inputText(const char* prompt);

// The characters of the raw twin (the arrays' `flatText`, `attributeValue`), in a Text.
Text flatText(const Array& array);
Text attributeValue(const char* tag, const char* name);

}  // namespace owned
}  // namespace mg
