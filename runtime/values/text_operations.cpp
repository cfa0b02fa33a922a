// Text operations: case copies, slicing, trimming, repetition, searching, insertion and
// replacement, integer conversions, and the free string helpers they rest on.
#include "runtime/values/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

namespace mg {

namespace {

int32_t checkedLength(int64_t n) {
  if (n > std::numeric_limits<int32_t>::max() - 1) throw std::bad_alloc();
  return static_cast<int32_t>(n);
}

int32_t stringLength(const char* s) { return s == nullptr ? 0 : checkedLength(static_cast<int64_t>(std::strlen(s))); }

// The five bytes that trimLeft and trim drop; form feed is deliberately not among them.
bool isTrimByte(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' '; }

// Trailing trim: every byte whose signed 8-bit value is at most 32, so controls, the blank
// and all bytes from 0x80 up.
bool isTrailingBlank(char c) { return static_cast<signed char>(c) <= 32; }

Text repeated(const char* s, int32_t n, int32_t count) {
  Text result;
  if (count <= 0 || n <= 0) return result;
  int32_t total = checkedLength(static_cast<int64_t>(n) * count);
  result.append(s, n);  // a first copy, so the rest can come from result itself
  while (result.length() < total) {
    result.append(result.chars(), std::min(result.length(), total - result.length()));
  }
  return result;
}

// Stops at the terminator, so it never reads past a short string.
bool shorterThan(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] == '\0') return true;
  }
  return false;
}

}  // namespace

Text Text::lowerCopy(const Text& t) {
  Text result(t);
  for (int32_t i = 0; i < result.length_; ++i) {
    result.chars_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(result.chars_[i])));
  }
  return result;
}

Text Text::upperCopy(const Text& t) {
  Text result(t);
  for (int32_t i = 0; i < result.length_; ++i) {
    result.chars_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(result.chars_[i])));
  }
  return result;
}

Text Text::capitalizedCopy(const Text& t) {
  Text result(t);
  if (result.length_ > 0) {
    result.chars_[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result.chars_[0])));
  }
  return result;
}

Text Text::slice(const Text& t, int32_t start, int32_t end, bool inclusive) {
  int64_t n = t.length_;
  if (n == 0 || (start == 0 && end == 0)) return Text();
  int64_t first = start;
  int64_t last = end;
  // An exclusive end of 0 stays 0: it then reads as "up to the first character".
  if (!inclusive && last != 0) --last;
  if (first < 0) first = std::max<int64_t>(first + n, 0);
  if (first >= n) return Text();
  if (last < 0) last = std::max<int64_t>(last + n, 0);
  if (last >= n) last = n - 1;
  if (last - first + 1 <= 0) return Text();
  return Text(t.chars_ + first, static_cast<int32_t>(last - first + 1));
}

Text Text::trimRight(const Text& t) {
  int32_t n = t.length_;
  while (n > 0 && isTrailingBlank(t.chars_[n - 1])) --n;
  return Text(t.chars_, n);
}

Text Text::trimLeft(const Text& t) {
  int32_t first = 0;
  while (first < t.length_ && isTrimByte(t.chars_[first])) ++first;
  return Text(t.chars_ + first, t.length_ - first);
}

Text Text::trim(const Text& t) {
  int32_t first = 0;
  int32_t n = t.length_;
  while (first < n && isTrimByte(t.chars_[first])) ++first;
  while (n > first && isTrimByte(t.chars_[n - 1])) --n;
  return Text(t.chars_ + first, n - first);
}

Text Text::repeat(const Text& t, int32_t count) { return repeated(t.chars_, t.length_, count); }

Text Text::rangeChars(int32_t start, int32_t last) const {
  int64_t n = length_;
  if (n == 0) return Text();
  int64_t first = std::max<int32_t>(start, 0);
  int64_t end = last >= n ? n - 1 : last;
  if (end - first + 1 <= 0) return Text();
  return Text(chars_ + first, static_cast<int32_t>(end - first + 1));
}

Text Text::charsFrom(int32_t start) const { return rangeChars(start, length_ - 1); }

Text& Text::insertAt(int32_t position, const char* s) {
  int32_t m = stringLength(s);
  if (m == 0) return *this;
  if (position >= length_) return append(s, m);
  int32_t split = std::max<int32_t>(position, 0);
  // Built apart, so s may point into this text.
  Text result;
  result.reserve(checkedLength(static_cast<int64_t>(length_) + m));
  result.append(chars_, split);
  result.append(s, m);
  result.append(chars_ + split, length_ - split);
  return *this = std::move(result);
}

Text& Text::insertAt(int32_t position, const Text& s) { return insertAt(position, s.chars_); }

int32_t Text::find(const char* s, int32_t from) const {
  if (s == nullptr) s = "";
  if (from < 0) from = 0;
  std::string_view hay(chars_, static_cast<size_t>(length_));
  size_t at = hay.find(std::string_view(s), static_cast<size_t>(from));
  return at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t Text::findNoCase(const char* s, int32_t from) const {
  if (s == nullptr) s = "";
  if (from < 0) from = 0;
  int32_t m = stringLength(s);
  for (int32_t i = from; i <= length_ - m; ++i) {
    if (compareNoCaseN(chars_ + i, s, m) == 0) return i;
  }
  return -1;
}

Text& Text::replaceAll(const char* from, const char* to) {
  int32_t m = stringLength(from);
  if (m == 0) return *this;  // an empty pattern would match everywhere: nothing to do
  int32_t r = stringLength(to);
  int64_t count = 0;
  for (int32_t at = find(from, 0); at != -1; at = find(from, at + m)) ++count;
  if (count == 0) return *this;
  int64_t newLength = static_cast<int64_t>(length_) + count * (static_cast<int64_t>(r) - m);
  // Replacing every character by nothing gives the empty text (an empty result is a result).
  if (newLength <= 0) return assign("");
  Text result;
  result.reserve(checkedLength(newLength));
  int32_t done = 0;
  for (int32_t at = find(from, 0); at != -1; at = find(from, at + m)) {
    result.append(chars_ + done, at - done);
    result.append(to, r);
    done = at + m;
  }
  result.append(chars_ + done, length_ - done);
  return *this = std::move(result);
}

Text& Text::replaceAll(const Text& from, const Text& to) { return replaceAll(from.chars_, to.chars_); }

Text& Text::replaceSpan(int32_t start, int32_t end, const char* s, int32_t inclusive) {
  int64_t n = length_;
  if (n == 0) return assign(s);
  int64_t last = static_cast<int64_t>(end) + inclusive - 1;
  if (last < 0) {
    last += n;
    if (last < 0) return *this;
  }
  if (last >= n) last = n - 1;
  int64_t first = start;
  if (first < 0) first = std::max<int64_t>(first + n, 0);
  if (last + 1 < first) return *this;
  if (first >= n) return append(s);
  // last + 1 == first leaves the range empty, so s is inserted before `first`.
  int32_t m = stringLength(s);
  Text result;
  result.reserve(checkedLength(n - (last + 1 - first) + m));
  result.append(chars_, static_cast<int32_t>(first));
  result.append(s, m);
  result.append(chars_ + last + 1, static_cast<int32_t>(n - last - 1));
  return *this = std::move(result);
}

Text& Text::replaceSpan(int32_t start, int32_t end, const Text& s, int32_t inclusive) {
  return replaceSpan(start, end, s.chars_, inclusive);
}

Text& Text::assignRepeat(const char* s, int32_t count) { return *this = repeated(s, stringLength(s), count); }

int32_t Text::toInt() const {
  // A value beyond 32 bits saturates instead of being undefined.
  long value = std::strtol(chars_, nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t Text::toIntViaReal() const {
  // The low 32 bits of the integer part, taken arithmetically so that values beyond 64 bits
  // stay defined; infinities and NaN give 0.
  double whole = std::trunc(toReal());
  if (!std::isfinite(whole)) return 0;
  double low = std::fmod(whole, 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(low));
}

int compareNoCaseN(const char* a, const char* b, int32_t n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  if (n <= 0) return 0;
  size_t limit = static_cast<size_t>(n);
  if (shorterThan(a, limit)) return -1;
  if (shorterThan(b, limit)) return 1;
  for (size_t i = 0; i < limit; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (std::tolower(ca) != std::tolower(cb)) {
      return static_cast<signed char>(ca) - static_cast<signed char>(cb);
    }
  }
  return 0;
}

double realOf(const char* s) { return (s == nullptr || *s == '\0') ? 0.0 : std::atof(s); }

}  // namespace mg
