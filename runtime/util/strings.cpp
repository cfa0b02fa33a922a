/*
 * Builds new C strings from given ones, usually by measuring with strlen, allocating room for the
 * result and a terminator, and then filling it. Small helpers hold the shared rules: one copies a
 * counted stretch, one searches a counted stretch, one limits positions, and two tests define what
 * a trim removes. Replacing, counting and exact searching all run on the same byte search, while
 * the search that ignores case does its own comparison. Padding differs from the rest by
 * assembling its result in a Text. The functions keep no state between calls.
 */
#include "runtime/util/strings.hpp"

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace mg {
namespace {

// A new NUL-terminated copy of the n characters at s.
char* copyOf(const char* s, size_t n) {
  char* out = new char[n + 1];
  // Copies by count without looking for a terminator, so trimRight and trim can pass a shortened
  // length and get the cut-off string.
  std::memcpy(out, s, n);
  out[n] = '\0';
  return out;
}

// Allocated even for a single byte, because callers release the result with delete[] and a literal
// could not be released.
char* emptyString() {
  char* out = new char[1];
  out[0] = '\0';
  return out;
}

// Narrower than isLowCode: bytes from 0x80 up never match, so trim keeps a trailing multi-byte
// character that trimRight would strip.
bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' '; }

// Characters compare as signed 8-bit values: every byte from 0x80 up is "32 or less".
bool isLowCode(char c) { return static_cast<signed char>(c) <= 32; }

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF, and
// a plain char from 0x80 up can be negative.
char lowerOf(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

char upperOf(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// First exact occurrence of the needle in the n characters at hay, or null. An empty needle
// is found at hay itself.
const char* findBytes(const char* hay, size_t n, const char* needle, size_t m) {
  // The search is bounded by n, not by a terminator. The result points into hay, so callers get
  // positions by subtracting pointers.
  size_t at = std::string_view(hay, n).find(std::string_view(needle, m));
  return at == std::string_view::npos ? nullptr : hay + at;
}

// Limits a position to 0..length: with length 5, -3 gives 0 and 9 gives 5. The negative test comes
// first because the cast to size_t would turn -3 into a huge value and give 5.
size_t clampPosition(int64_t position, size_t length) {
  if (position < 0) return 0;
  return static_cast<size_t>(position) > length ? length : static_cast<size_t>(position);
}

// A new[] copy of s with every character passed through map.
char* mapped(const char* s, char (*map)(char)) {
  size_t n = std::strlen(s);
  char* out = new char[n + 1];
  for (size_t i = 0; i < n; ++i) out[i] = map(s[i]);
  out[n] = '\0';
  return out;
}

}  // namespace

char* lower(const char* s) { return mapped(s, lowerOf); }

char* upper(const char* s) { return mapped(s, upperOf); }

char* capitalize(const char* s) {
  char* out = copyOf(s, std::strlen(s));
  if (out[0] != '\0') out[0] = upperOf(out[0]);
  return out;
}

char* capitalizeWords(const char* s) {
  size_t n = std::strlen(s);
  char* out = new char[n + 1];
  // Starts true so that the first character counts as a word start. Only a low code sets it again,
  // and any other character uses it up, letter or not: "3d x-y" gives "3d X-y".
  bool wordStart = true;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (isLowCode(c)) {
      out[i] = c;
      wordStart = true;
    } else if (wordStart) {
      out[i] = upperOf(c);
      wordStart = false;
    } else {
      out[i] = c;
    }
  }
  out[n] = '\0';
  return out;
}

char* substring(const char* s, int32_t start, int32_t count) {
  size_t n = std::strlen(s);
  size_t want = count < 0 ? 0 : static_cast<size_t>(count);
  // The buffer is always count + 1 long and zero past the copied characters.
  char* out = new char[want + 1]();
  // Has to come before n - from below, which would wrap to a huge length for a start past the end.
  if (start < 0 || static_cast<size_t>(start) > n) return out;
  size_t from = static_cast<size_t>(start);
  // The smaller of what is left and what is wanted: "hello" with start 3 and count 10 takes 2
  // characters into an 11-byte buffer.
  size_t take = n - from < want ? n - from : want;
  std::memcpy(out, s + from, take);
  return out;
}

char* tailFrom(const char* s, int32_t start) {
  size_t n = std::strlen(s);
  if (start < 0 || static_cast<size_t>(start) > n) return emptyString();
  return copyOf(s + start, n - static_cast<size_t>(start));
}

char* trimRight(const char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && isLowCode(s[n - 1])) --n;
  return copyOf(s, n);
}

char* trimEnd(const char* s) { return trimRight(s); }

char* trimLeft(const char* s) {
  while (isBlank(*s)) ++s;
  return copyOf(s, std::strlen(s));
}

char* trim(const char* s) {
  while (isBlank(*s)) ++s;
  // Measured after the leading blanks are skipped, so for an all-blank string n is 0 and the
  // backward loop does not run.
  size_t n = std::strlen(s);
  while (n > 0 && isBlank(s[n - 1])) --n;
  return copyOf(s, n);
}

char* fromMatch(const char* s, const char* sub) {
  size_t n = std::strlen(s);
  size_t m = std::strlen(sub);
  if (m > n) return nullptr;
  // The bound keeps s[i + k] inside s and still lets i reach n - m, so a match at the very end is
  // found. With an empty sub the first round matches at once, even when s is empty.
  for (size_t i = 0; i + m <= n; ++i) {
    size_t k = 0;
    while (k < m && lowerOf(s[i + k]) == lowerOf(sub[k])) ++k;
    if (k == m) return copyOf(s + i, n - i);
  }
  return nullptr;
}

int32_t findFrom(const char* s, const char* sub, int32_t start) {
  size_t n = std::strlen(s);
  size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  // Guards n - from against wrapping. A start equal to n passes, and there only an empty sub is
  // found.
  if (from > n) return -1;
  const char* hit = findBytes(s + from, n - from, sub, std::strlen(sub));
  // Counted from the beginning of s, not from the start of the search: "abcabc" searched for "bc"
  // from 2 gives 4.
  return hit == nullptr ? -1 : static_cast<int32_t>(hit - s);
}

char* replaceAll(const char* s, const char* from, const char* to) {
  size_t n = std::strlen(s);
  size_t oldLength = std::strlen(from);
  size_t newLength = std::strlen(to);
  // An empty pattern is found without moving forward, so the counting loop below would never end.
  if (oldLength == 0) return copyOf(s, n);

  // The first pass only counts, so that the buffer can be allocated once. Replacing "-" by "--" in
  // "a-b-c" counts 2, and 5 - 2 + 4 gives 7 characters. The second pass must find the same
  // matches, or it would overrun that buffer.
  size_t count = 0;
  for (const char* at = findBytes(s, n, from, oldLength); at != nullptr;
       at = findBytes(at + oldLength, n - static_cast<size_t>(at + oldLength - s), from, oldLength)) {
    ++count;
  }
  // The length cannot go below zero: every counted occurrence is inside s.
  size_t resultLength = n - count * oldLength + count * newLength;
  if (count == 0) return copyOf(s, n);
  // Replacing everything by nothing gives the empty string.
  if (resultLength == 0) return copyOf("", 0);

  char* out = new char[resultLength + 1];
  char* put = out;
  const char* rest = s;
  for (const char* at = findBytes(s, n, from, oldLength); at != nullptr;
       at = findBytes(rest, n - static_cast<size_t>(rest - s), from, oldLength)) {
    // Copies the untouched stretch between the previous match and this one. The search continues
    // in s behind the match and never in the inserted text, so replacing "a" by "aa" ends.
    std::memcpy(put, rest, static_cast<size_t>(at - rest));
    put += at - rest;
    std::memcpy(put, to, newLength);
    put += newLength;
    rest = at + oldLength;
  }
  size_t tail = n - static_cast<size_t>(rest - s);
  std::memcpy(put, rest, tail);
  put[tail] = '\0';
  return out;
}

char* translate(const char* s, const char* from, const char* to) {
  size_t fromLength = std::strlen(from);
  size_t toLength = std::strlen(to);
  size_t pairs = fromLength < toLength ? fromLength : toLength;
  // map[c] is the replacement of byte c; the first position of c in `from` wins.
  unsigned char map[256];
  // Marks which entries of map are set; map itself starts uninitialised and is read only where
  // this is true.
  bool mapped[256] = {};
  for (size_t j = 0; j < pairs; ++j) {
    auto c = static_cast<unsigned char>(from[j]);
    if (!mapped[c]) {
      mapped[c] = true;
      map[c] = static_cast<unsigned char>(to[j]);
    }
  }
  size_t n = std::strlen(s);
  char* out = new char[n + 1];
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    out[i] = mapped[c] ? static_cast<char>(map[c]) : s[i];
  }
  out[n] = '\0';
  return out;
}

int32_t countOccurrences(const char* s, const char* pattern) {
  size_t m = std::strlen(pattern);
  if (m == 0) return 0;
  size_t n = std::strlen(s);
  int32_t count = 0;
  const char* end = s + n;
  for (const char* at = findBytes(s, n, pattern, m); at != nullptr;
       at = findBytes(at + m, static_cast<size_t>(end - (at + m)), pattern, m)) {
    // The search resumes m characters further on, so "aa" in "aaaa" counts 2, not 3.
    ++count;
  }
  return count;
}

char* replaceRange(const char* s, const char* insert, int32_t start, int32_t last) {
  size_t n = std::strlen(s);
  // For "abcdef" with start 1, last 3 and insert "XY", head is 1 and the tail starts at 4, giving
  // "aXYef". With last equal to start - 1 nothing is removed and the text is purely inserted.
  size_t head = clampPosition(start, n);
  // last + 1 is computed in 64 bits so that the largest int does not wrap.
  size_t tailStart = clampPosition(static_cast<int64_t>(last) + 1, n);
  size_t insertLength = std::strlen(insert);
  size_t tail = n - tailStart;
  char* out = new char[head + insertLength + tail + 1];
  std::memcpy(out, s, head);
  std::memcpy(out + head, insert, insertLength);
  std::memcpy(out + head + insertLength, s + tailStart, tail);
  out[head + insertLength + tail] = '\0';
  return out;
}

Text pad(const char* s, int32_t width, const char* fill, int32_t mode) {
  const auto length = static_cast<int64_t>(std::strlen(s));
  int64_t gap = static_cast<int64_t>(width) - length;
  size_t fillLength = std::strlen(fill);
  // The empty fill must leave here: the filler loop would take 0 characters each round and never
  // finish.
  if (gap <= 0 || fillLength == 0) return Text(s);
  // Rounded up, so this is the share behind s. Length 3 and width 8 leave a gap of 5, halved to 3;
  // 3 + 2 * 3 is 9, above 8, so the front gets 2 and the back 3.
  if (mode == 2) gap = (gap + 1) / 2;

  Text filler;
  for (int64_t left = gap; left > 0;) {
    // Takes a whole fill while enough room is left, then only a part: fill "ab" and gap 5 give
    // "ababa".
    auto take = static_cast<int32_t>(static_cast<int64_t>(fillLength) < left ? static_cast<int64_t>(fillLength) : left);
    filler.append(fill, take);
    left -= take;
  }

  Text result;
  switch (mode) {
    case 0:
      result.append(filler);
      result.append(s);
      break;
    case 1:
      result.append(s);
      result.append(filler);
      break;
    case 2:
      // An odd gap before halving puts one fill character fewer in front.
      if (length + 2 * gap > width) {
        result.append(filler.chars(), static_cast<int32_t>(gap - 1));
      } else {
        result.append(filler);
      }
      result.append(s);
      result.append(filler);
      break;
    default:
      result.append(s);
      break;
  }
  return result;
}

Text pad(const Text& s, int32_t width, const Text& fill, int32_t mode) {
  return pad(s.chars(), width, fill.chars(), mode);
}

Text pad(const Text& s, int32_t width, const char* fill, int32_t mode) { return pad(s.chars(), width, fill, mode); }

char* repeat(const char* s, int32_t count) {
  if (count <= 0) return emptyString();
  size_t n = std::strlen(s);
  size_t total = n * static_cast<size_t>(count);
  char* out = new char[total + 1];
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) std::memcpy(out + i * n, s, n);
  out[total] = '\0';
  return out;
}

char* concat(const char* lead, ...) {
  va_list args;
  va_start(args, lead);
  // The pieces are walked twice, once to add up lengths and once to copy. Reading a va_list uses
  // it up, so the second walk needs its own copy, taken before the first begins.
  va_list again;
  va_copy(again, args);
  size_t total = 0;
  for (const char* piece = va_arg(args, const char*); piece != nullptr; piece = va_arg(args, const char*)) {
    total += std::strlen(piece);
  }
  va_end(args);

  char* out = new char[total + 1];
  char* put = out;
  for (const char* piece = va_arg(again, const char*); piece != nullptr; piece = va_arg(again, const char*)) {
    size_t n = std::strlen(piece);
    std::memcpy(put, piece, n);
    put += n;
  }
  va_end(again);
  *put = '\0';
  return out;
}

}  // namespace mg
