// Random sequences of Text operations, each checked against a small model built on
// std::string. After every step the Text must hold exactly the model's bytes, stay
// NUL-terminated, and every search must give the model's index.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/values/text.hpp"

namespace {

using mg::Text;

// A Text holds no NUL byte: building one from bytes stops at the first.
std::string untilNul(const std::string& s) { return s.substr(0, s.find('\0')); }

[[noreturn]] void fail(const char* what, const std::string& expected, const Text& got) {
  std::fprintf(stderr, "%s: expected %zu bytes '%s', got %d bytes '%s'\n", what, expected.size(), expected.c_str(),
               static_cast<int>(got.length()), got.chars());
  std::abort();
}

void expectSame(const char* what, const std::string& model, const Text& t) {
  if (t.length() < 0 || static_cast<size_t>(t.length()) != model.size() ||
      model.compare(0, model.size(), t.chars(), static_cast<size_t>(t.length())) != 0 || t.chars()[t.length()] != '\0')
    fail(what, model, t);
}

void expectIndex(const char* what, int64_t expected, int32_t got) {
  if (expected != got) {
    std::fprintf(stderr, "%s: expected index %lld, got %d\n", what, static_cast<long long>(expected),
                 static_cast<int>(got));
    std::abort();
  }
}

// ---- The model: the rules of each operation, written over std::string with 64-bit
// arithmetic, so no position can wrap. ----

std::string modelSlice(const std::string& t, int64_t start, int64_t end, bool inclusive) {
  const int64_t n = static_cast<int64_t>(t.size());
  if (n == 0 || (start == 0 && end == 0)) return "";
  if (!inclusive && end != 0) --end;
  if (start < 0) start = std::max<int64_t>(start + n, 0);
  if (start >= n) return "";
  if (end < 0) end = std::max<int64_t>(end + n, 0);
  if (end >= n) end = n - 1;
  if (end - start + 1 <= 0) return "";
  return t.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
}

int64_t modelFind(const std::string& t, const std::string& s, int64_t from, bool noCase) {
  if (from < 0) from = 0;
  const int64_t n = static_cast<int64_t>(t.size());
  const int64_t m = static_cast<int64_t>(s.size());
  for (int64_t i = from; i <= n - m; ++i) {
    bool match = true;
    for (int64_t k = 0; k < m && match; ++k) {
      unsigned char a = static_cast<unsigned char>(t[static_cast<size_t>(i + k)]);
      unsigned char b = static_cast<unsigned char>(s[static_cast<size_t>(k)]);
      match = noCase ? std::tolower(a) == std::tolower(b) : a == b;
    }
    if (match) return i;
  }
  return -1;
}

std::string modelInsertAt(const std::string& t, int64_t position, const std::string& s) {
  const int64_t n = static_cast<int64_t>(t.size());
  if (position <= 0) return s + t;
  if (position >= n) return t + s;
  return t.substr(0, static_cast<size_t>(position)) + s + t.substr(static_cast<size_t>(position));
}

// An empty result counts as a result: replacing everything by nothing gives the empty text.
// An empty pattern changes nothing.
std::string modelReplaceAll(const std::string& t, const std::string& from, const std::string& to) {
  if (from.empty()) return t;
  std::string out;
  size_t done = 0;
  for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + from.size())) {
    out += t.substr(done, at - done);
    out += to;
    done = at + from.size();
  }
  out += t.substr(done);
  return out;
}

std::string modelReplaceSpan(const std::string& t, int64_t start, int64_t end, const std::string& s,
                             int64_t inclusive) {
  const int64_t n = static_cast<int64_t>(t.size());
  if (n == 0) return s;
  int64_t e = end + inclusive - 1;
  if (e < 0) {
    e += n;
    if (e < 0) return t;
  }
  if (e >= n) e = n - 1;
  if (start < 0) start = std::max<int64_t>(start + n, 0);
  if (e + 1 < start) return t;
  if (start >= n) return t + s;
  return t.substr(0, static_cast<size_t>(start)) + s + t.substr(static_cast<size_t>(e + 1));
}

bool isTrimByte(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' '; }

std::string modelTrimLeft(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && isTrimByte(t[i])) ++i;
  return t.substr(i);
}

std::string modelTrim(const std::string& t) {
  std::string s = modelTrimLeft(t);
  while (!s.empty() && isTrimByte(s.back())) s.pop_back();
  return s;
}

// Trailing bytes whose signed 8-bit value is at most 32 go: controls, blank, 0x80 and up.
std::string modelTrimRight(const std::string& t) {
  std::string s = t;
  while (!s.empty() && static_cast<signed char>(s.back()) <= 32) s.pop_back();
  return s;
}

std::string modelRangeChars(const std::string& t, int64_t start, int64_t last) {
  const int64_t n = static_cast<int64_t>(t.size());
  if (n == 0) return "";
  if (start < 0) start = 0;
  if (last >= n) last = n - 1;
  if (last - start + 1 <= 0) return "";
  return t.substr(static_cast<size_t>(start), static_cast<size_t>(last - start + 1));
}

// -1 when a is shorter than n, else 1 when b is; else the difference of the original
// bytes (signed 8-bit) at the first position whose lower-case forms differ; else 0.
int modelCompareNoCaseN(const std::string& a, const std::string& b, int32_t n) {
  if (n <= 0) return 0;
  const size_t count = static_cast<size_t>(n);
  if (a.size() < count) return -1;
  if (b.size() < count) return 1;
  for (size_t i = 0; i < count; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
  }
  return 0;
}

std::string upperCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Decimal digits and at most one lower-case 'e' that is not first; the empty text passes.
bool isNumericModel(const std::string& s) {
  int es = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 'e' && i > 0 && ++es == 1) continue;
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Texts stay small so that a run does many steps; repetition and insertion could
// otherwise grow them without bound.
constexpr size_t kMaxLength = 4096;

struct Input {
  FuzzedDataProvider& data;

  // Mostly positions near the text, sometimes the extremes of 32 bits.
  int32_t position(size_t n) {
    switch (data.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        return std::numeric_limits<int32_t>::min();
      case 1:
        return std::numeric_limits<int32_t>::max();
      case 2:
        return data.ConsumeIntegral<int32_t>();
      default: {
        int32_t span = static_cast<int32_t>(n) + 3;
        return data.ConsumeIntegralInRange<int32_t>(-span, span);
      }
    }
  }

  // A needle or replacement: often a piece of the text itself, so that searches hit.
  std::string argument(const std::string& model) {
    switch (data.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        return "";
      case 1:
      case 2: {
        if (model.empty()) return "";
        size_t at = data.ConsumeIntegralInRange<size_t>(0, model.size() - 1);
        size_t len = data.ConsumeIntegralInRange<size_t>(0, std::min<size_t>(8, model.size() - at));
        return model.substr(at, len);
      }
      default:
        return untilNul(data.ConsumeRandomLengthString(16));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Input in{data};
  std::string raw = data.ConsumeRandomLengthString(64);
  std::string model = untilNul(raw);
  Text text(raw.data(), static_cast<int32_t>(raw.size()));
  expectSame("construct from bytes", model, text);

  while (data.remaining_bytes() > 0) {
    const int op = data.ConsumeIntegralInRange<int>(0, 17);
    const size_t n = model.size();
    switch (op) {
      case 0: {
        int32_t start = in.position(n), end = in.position(n);
        bool inclusive = data.ConsumeBool();
        expectSame("slice", modelSlice(model, start, end, inclusive), Text::slice(text, start, end, inclusive));
        break;
      }
      case 1:
      case 2: {
        std::string s = in.argument(model);
        int32_t from = in.position(n);
        bool noCase = op == 2;
        int32_t got = noCase ? text.findNoCase(s.c_str(), from) : text.find(s.c_str(), from);
        expectIndex(noCase ? "findNoCase" : "find", modelFind(model, s, from, noCase), got);
        break;
      }
      case 3: {
        std::string s = in.argument(model);
        int32_t position = in.position(n);
        if (n + s.size() > kMaxLength) break;
        model = modelInsertAt(model, position, s);
        text.insertAt(position, s.c_str());
        expectSame("insertAt", model, text);
        break;
      }
      case 4: {
        // The text inserted into itself.
        int32_t position = in.position(n);
        if (2 * n > kMaxLength) break;
        model = modelInsertAt(model, position, model);
        text.insertAt(position, text);
        expectSame("insertAt self", model, text);
        break;
      }
      case 5: {
        std::string from = in.argument(model), to = in.argument(model);
        std::string next = modelReplaceAll(model, from, to);
        if (next.size() > kMaxLength) break;
        model = next;
        text.replaceAll(from.c_str(), to.c_str());
        expectSame("replaceAll", model, text);
        break;
      }
      case 6: {
        int32_t start = in.position(n), end = in.position(n);
        int32_t inclusive = data.ConsumeBool() ? 1 : 0;
        bool self = data.ConsumeBool();
        std::string s = self ? model : in.argument(model);
        std::string next = modelReplaceSpan(model, start, end, s, inclusive);
        if (next.size() > kMaxLength) break;
        model = next;
        if (self) text.replaceSpan(start, end, text, inclusive);
        else text.replaceSpan(start, end, s.c_str(), inclusive);
        expectSame(self ? "replaceSpan self" : "replaceSpan", model, text);
        break;
      }
      case 7:
        expectSame("trim", modelTrim(model), Text::trim(text));
        break;
      case 8:
        expectSame("trimLeft", modelTrimLeft(model), Text::trimLeft(text));
        break;
      case 9:
        expectSame("trimRight", modelTrimRight(model), Text::trimRight(text));
        break;
      case 10: {
        int32_t start = in.position(n), last = in.position(n);
        expectSame("rangeChars", modelRangeChars(model, start, last), text.rangeChars(start, last));
        break;
      }
      case 11: {
        int32_t count = data.ConsumeIntegralInRange<int32_t>(-2, 6);
        std::string expected;
        for (int32_t i = 0; i < count; ++i) expected += model;
        if (expected.size() > kMaxLength) break;
        expectSame("repeat", expected, Text::repeat(text, count));
        break;
      }
      case 12: {
        // Whole-text trims applied in place, to keep texts with blanks around.
        int which = data.ConsumeIntegralInRange<int>(0, 2);
        model = which == 0 ? modelTrim(model) : which == 1 ? modelTrimLeft(model) : modelTrimRight(model);
        text = which == 0 ? Text::trim(text) : which == 1 ? Text::trimLeft(text) : Text::trimRight(text);
        expectSame("trim in place", model, text);
        break;
      }
      case 13: {
        std::string s = in.argument(model);
        if (n + s.size() > kMaxLength) break;
        model += s;
        text.append(s.c_str());
        expectSame("append", model, text);
        break;
      }
      case 15: {
        std::string other = in.argument(model);
        if (data.ConsumeBool()) other = upperCase(other);
        int32_t count = data.ConsumeIntegralInRange<int32_t>(-1, static_cast<int32_t>(n) + 2);
        int expected = modelCompareNoCaseN(model, other, count);
        int got = mg::compareNoCaseN(text.chars(), other.c_str(), count);
        if (expected != got) {
          std::fprintf(stderr, "compareNoCaseN('%s', '%s', %d): expected %d, got %d\n", model.c_str(), other.c_str(),
                       static_cast<int>(count), expected, got);
          std::abort();
        }
        break;
      }
      case 16: {
        // Truth and numeric equality: a numeric text counts by its value, any other by
        // being non-empty, and a non-numeric text equals no number.
        const bool numeric = isNumericModel(model);
        const double value = model.empty() ? 0.0 : std::strtod(model.c_str(), nullptr);
        const bool truth = numeric ? value != 0.0 : !model.empty();
        const int x = data.ConsumeIntegralInRange<int>(-2, 100);
        if ((text == true) != truth || (text == false) == truth || (text == x) != (numeric && value == x) ||
            (text != x) == (numeric && value == x)) {
          std::fprintf(stderr, "truth or equality of '%s' (against %d) wrong\n", model.c_str(), x);
          std::abort();
        }
        break;
      }
      case 17: {
        // The byte order of the standard containers against std::string's, its equality and
        // hash agreeing with it, and the view and the text made from it holding the bytes.
        std::string other = untilNul(in.argument(model));
        Text t{std::string_view(other)};
        expectSame("from a view", other, t);
        const int byModel = model < other ? -1 : (model == other ? 0 : 1);
        const bool same = std::equal_to<Text>{}(text, t);
        if (Text::ByteLess{}(text, t) != (byModel < 0) || std::less<Text>{}(t, text) != (byModel > 0) ||
            same != (byModel == 0) || text.compareBytes(t) != byModel ||
            (same && std::hash<Text>{}(text) != std::hash<Text>{}(t)) || std::string_view(text) != model) {
          std::fprintf(stderr, "byte order of '%s' and '%s' wrong\n", model.c_str(), other.c_str());
          std::abort();
        }
        break;
      }
      default: {
        // A copy and an assignment must carry the same bytes.
        Text copy(text);
        expectSame("copy", model, copy);
        text = copy;
        expectSame("assign", model, text);
        break;
      }
    }
  }
  return 0;
}
