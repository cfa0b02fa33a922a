/*
 * Turns raw `new[]` results into Texts: most wrappers call the raw function and hand its buffer
 * straight to `taken`, which copies the characters and frees the buffer. `fromMatch` looks for a
 * null pointer before that step, and `concat` appends to its Text directly, so no raw buffer
 * arises there. The raw calls are spelled with `mg::` because a plain name would find the wrapper
 * of the same name in this namespace first.
 */
#include "runtime/util/owned.hpp"

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/util/console.hpp"
#include "runtime/util/convert.hpp"
#include "runtime/util/strings.hpp"

namespace mg::owned {
namespace {

// The characters of a raw buffer, which is released on the way.
Text taken(char* buffer) {
  // The pointer is held before the Text is made, so the buffer is freed even when that allocation
  // throws. On a normal return the Text is complete before `held` goes.
  CharBuffer held(buffer);
  return Text(held.get());
}

}  // namespace

Text lower(const char* s) { return taken(mg::lower(s)); }
Text upper(const char* s) { return taken(mg::upper(s)); }
Text capitalize(const char* s) { return taken(mg::capitalize(s)); }
Text capitalizeWords(const char* s) { return taken(mg::capitalizeWords(s)); }
Text substring(const char* s, int32_t start, int32_t count) { return taken(mg::substring(s, start, count)); }
Text tailFrom(const char* s, int32_t start) { return taken(mg::tailFrom(s, start)); }
Text trimRight(const char* s) { return taken(mg::trimRight(s)); }
Text trimEnd(const char* s) { return taken(mg::trimEnd(s)); }
Text trimLeft(const char* s) { return taken(mg::trimLeft(s)); }
Text trim(const char* s) { return taken(mg::trim(s)); }

std::optional<Text> fromMatch(const char* s, const char* sub) {
  char* found = mg::fromMatch(s, sub);
  // A miss has to be caught here, since `taken` gives a Text whatever happens and could not report
  // it.
  if (found == nullptr) return std::nullopt;
  return taken(found);
}

Text replaceAll(const char* s, const char* from, const char* to) { return taken(mg::replaceAll(s, from, to)); }
Text translate(const char* s, const char* from, const char* to) { return taken(mg::translate(s, from, to)); }
Text replaceRange(const char* s, const char* insert, int32_t start, int32_t last) {
  return taken(mg::replaceRange(s, insert, start, last));
}
Text repeat(const char* s, int32_t count) { return taken(mg::repeat(s, count)); }

Text concat(std::initializer_list<const char*> pieces) {
  Text out;
  // The length of the list ends the loop, so no closing null pointer is needed; an empty list
  // gives the empty Text.
  for (const char* piece : pieces) out.append(piece);
  return out;
}

Text toChars(bool value) { return taken(mg::toChars(value)); }
Text toChars(unsigned char value) { return taken(mg::toChars(value)); }
Text toChars(int32_t value) { return taken(mg::toChars(value)); }
Text toChars(double value) { return taken(mg::toChars(value)); }

Text inputLine(const char* prompt) { return taken(mg::inputLine(prompt)); }
Text inputText(const char* prompt) { return taken(mg::inputText(prompt)); }

Text flatText(const Array& array) { return taken(array.flatText()); }
Text attributeValue(const char* tag, const char* name) { return taken(mg::attributeValue(tag, name)); }

}  // namespace mg::owned
