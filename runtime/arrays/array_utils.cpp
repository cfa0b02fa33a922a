#include "runtime/arrays/array_utils.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/fs/directories.hpp"
#include "runtime/platform/os.hpp"

namespace mg {
namespace {

// The cursor moves of `first` (pass 0) and `next` (later passes), without the copy of the
// value they would return.
void stepCursor(Array& array, int32_t pass) {
  if (pass == 0) {
    array.setCursor(0);
    return;
  }
  int32_t cursor = array.cursor() + 1;
  array.setCursor(cursor > array.size() ? array.size() : cursor);
}

Dyn& currentSlot(Array& array) { return array.slot(array.currentKey()); }

// The loose test, element on the left, against one probe value.
bool containsLoose(const Array& array, const Dyn& probe) {
  for (int32_t i = 0; i < array.size(); ++i) {
    if (array.valueAt(i).equalsLoose(probe)) return true;
  }
  return false;
}

void writeValue(std::FILE* stream, const Dyn& value) {
  const char* chars = value.toChars();
  platform::writeStream(stream, chars, std::strlen(chars));
}

}  // namespace

bool inArray(const Dyn& value, const Array& array) {
  for (int32_t i = 0; i < array.size(); ++i) {
    if (array.valueAt(i).equals(value)) return true;
  }
  return false;
}

bool inArray(int32_t value, const Array& array) { return containsLoose(array, Dyn(static_cast<double>(value))); }

bool inArray(double value, const Array& array) { return containsLoose(array, Dyn(value)); }

bool inArray(char value, const Array& array) {
  // The character stands for its code as a signed 8-bit number, not for a text.
  return containsLoose(array, Dyn(static_cast<double>(static_cast<signed char>(value))));
}

bool inArray(const Text& value, const Array& array) { return containsLoose(array, Dyn(value)); }

bool inArray(const char* value, const Array& array) { return containsLoose(array, Dyn(value)); }

bool inText(const char* needle, const Text& haystack) {
  // A Text holds no NUL, so its length and the C string's agree.
  return std::strstr(haystack.chars(), needle) != nullptr;
}

bool inString(const char* needle, const char* haystack) { return std::strstr(haystack, needle) != nullptr; }

int32_t size(const Array& array) { return array.size(); }

Dyn first(Array& array) { return array.first(); }

Dyn next(Array& array) { return array.next(); }

Dyn previous(Array& array) { return array.previous(); }

Dyn last(Array& array) { return array.last(); }

Dyn current(const Array& array) { return array.current(); }

Text currentKey(const Array& array) { return array.currentKey(); }

Text join(const Array& array, const char* separator) { return array.join(separator); }

char* flatText(const Array& array) { return array.flatText(); }

Array concatArrays(const Array& a, const Array& b) { return Array(a, b); }

Array difference(const Array& a, const Array& b) { return Array::difference(a, b); }

Array intersection(const Array& a, const Array& b) { return Array::intersection(a, b); }

Array unique(const Array& array) {
  Array copy(array);
  copy.unique();
  return copy;
}

Array range(int32_t from, int32_t to) {
  Array result;
  // 64-bit counters, so that an end at the limits of int does not wrap.
  if (from <= to) {
    for (int64_t i = from; i <= to; ++i) result.push(Dyn(static_cast<int>(i)));
  } else {
    for (int64_t i = from; i > to; --i) result.push(Dyn(static_cast<int>(i)));
  }
  return result;
}

Array splitFields(const char* source, const char* separators) {
  bool isSeparator[256] = {};
  for (const char* s = separators; *s != '\0'; ++s) isSeparator[static_cast<unsigned char>(*s)] = true;
  Array result;
  const char* start = source;
  for (const char* p = source;; ++p) {
    if (*p == '\0' || isSeparator[static_cast<unsigned char>(*p)]) {
      result.push(Dyn(Text(start, static_cast<int32_t>(p - start))));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return result;
}

Array split(const char* source, const char* separators) {
  bool isSeparator[256] = {};
  for (const char* s = separators; *s != '\0'; ++s) {
    isSeparator[static_cast<unsigned char>(*s)] = true;
  }
  // One pass over a copy: each token is ended in place by a NUL, as strtok would.
  std::string copy(source);
  Array result;
  size_t n = copy.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && isSeparator[static_cast<unsigned char>(copy[i])]) ++i;
    if (i == n) break;
    size_t start = i;
    while (i < n && !isSeparator[static_cast<unsigned char>(copy[i])]) ++i;
    copy[i] = '\0';  // at i == n this is the string's own terminator
    result.pushText(copy.data() + start);
    ++i;
  }
  return result;
}

Array readLines(const char* path) {
  Array lines;
  lines.readFile(path);
  return lines;
}

Array readLines(const Text& path) { return readLines(path.chars()); }

void writeLines(Array& array, const char* path) {
  std::FILE* stream = platform::openStream(path, "w");
  if (stream == nullptr) return;
  if (array.size() > 0) {
    // The first value is written whatever it is; after it, the first empty value ends
    // the walk.
    writeValue(stream, array.first());
    for (Dyn value = array.next(); !value.isEmpty(); value = array.next()) {
      writeValue(stream, value);
    }
  }
  // Like a file that cannot be opened, a write that fails is not reported.
  (void)platform::closeStream(stream);
}

void writeLines(const Array& array, const Text& path) {
  Array copy(array);
  writeLines(copy, path.chars());
}

Array reversed(const Array& source, bool withKeys) {
  Array result(source);
  int32_t n = result.size();
  for (int32_t i = 0; i < n / 2; ++i) {
    if (withKeys) {
      result.swapElements(i, n - 1 - i);
    } else {
      result.swapValues(i, n - 1 - i);
    }
  }
  return result;
}

Array listDirectory(DirectoryListing* listing) {
  Array names;
  for (Text name = readDir(listing); !name.isEmpty(); name = readDir(listing)) {
    if (name.firstChar() != '.') names.pushText(name.chars());
  }
  return names;
}

int32_t forEach(FunctionRef<void(Dyn&)> callback, Array& array) {
  for (int32_t pass = 0; pass < array.size(); ++pass) {
    stepCursor(array, pass);
    callback(currentSlot(array));
  }
  return array.size();
}

void forEachPair(FunctionRef<void(Dyn&, Dyn&)> callback, Array& a, Array& b) {
  for (int32_t pass = 0; pass < a.size() && pass < b.size(); ++pass) {
    stepCursor(a, pass);
    stepCursor(b, pass);
    // Both lookups come before the call; neither adds an element while the keys are
    // found, so the first reference stays valid even when a and b are one Array.
    Dyn& x = currentSlot(a);
    Dyn& y = currentSlot(b);
    callback(x, y);
  }
}

void forEachTriple(FunctionRef<void(Dyn&, Dyn&, Dyn&)> callback, Array& a, Array& b, Array& c) {
  for (int32_t pass = 0; pass < a.size() && pass < b.size() && pass < c.size(); ++pass) {
    stepCursor(a, pass);
    stepCursor(b, pass);
    stepCursor(c, pass);
    Dyn& x = currentSlot(a);
    Dyn& y = currentSlot(b);
    Dyn& z = currentSlot(c);
    callback(x, y, z);
  }
}

}  // namespace mg
