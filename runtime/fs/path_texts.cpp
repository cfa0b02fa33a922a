/*
 * Splitting off and replacing an extension both cut at the offset lastDot finds, so they agree on
 * where an extension starts; the comparison stands apart and walks both texts byte by byte.
 */
#include "runtime/fs/path_texts.hpp"
#include "runtime/arrays/array.hpp"

#include <cstring>

namespace mg {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The position of the last ".", or -1.
int32_t lastDot(const Text& name) {
  const char* dot = std::strrchr(name.chars(), '.');
  return dot == nullptr ? -1 : static_cast<int32_t>(dot - name.chars());
}

}  // namespace

bool samePath(const Text& a, const Text& b) {
  if (a.length() != b.length()) return false;
  const char* p = a.chars();
  const char* q = b.chars();
  for (int32_t i = 0; i < a.length(); ++i) {
    if (p[i] != q[i] && !(isSeparator(p[i]) && isSeparator(q[i]))) return false;
  }
  return true;
}

Array splitExtension(const Text& name) {
  Array parts;
  const int32_t dot = lastDot(name);
  if (dot < 0) {
    parts.pushText(name.chars());
    parts.pushText("");
  } else {
    // pushText is given a bare pointer, so the part before the dot needs a Text of its own; that
    // temporary lives until the call returns.
    parts.pushText(Text(name.chars(), dot).chars());
    // In "index.htm" the dot is at 5, so the pointer lands on "htm".
    parts.pushText(name.chars() + dot + 1);
  }
  return parts;
}

Text changeExtension(const Text& name, const Text& ext) {
  if (name.isEmpty()) return ext;
  const int32_t dot = lastDot(name);
  Text result(name.chars(), dot < 0 ? name.length() : dot);
  if (!ext.isEmpty() && ext.firstChar() != '.') result.append('.');
  result.append(ext);
  return result;
}

}  // namespace mg
