#include "runtime/typed/real_array.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "runtime/util/convert.hpp"

namespace mg {
namespace {

constexpr int32_t kindNumber = 2;
constexpr int32_t kindNatural = 3;
constexpr int32_t kindReal = 4;

// The buffers here hold the longest form of their formats ("%g" keeps six significant
// digits, a 64-bit natural has 20), so a form is never cut.
void appendReal(Text& out, double value) {
  char buffer[64];
  (void)std::snprintf(buffer, sizeof buffer, "%g", value);
  out.append(buffer);
}

}  // namespace

RealArray::RealArray(double value) { push(value); }

RealArray::RealArray(uint64_t natural) { push(toReal(natural)); }

RealArray::RealArray(std::initializer_list<double> values) {
  kind_ = kindNumber;
  for (double v : values) push(v);
}

int RealArray::compareElements(double a, double b) const {
  if (kind_ != kindNumber && kind_ != kindNatural) return 0;
  // Both tests fail for a NaN, which therefore compares equal to everything.
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

double RealArray::min() const {
  bool found = false;
  double result = 2147483647.0;
  for (int32_t i = 0; i < size_; ++i) {
    double x = elements_[static_cast<size_t>(i)];
    if (std::isnan(x)) continue;
    if (!found || x < result) result = x;
    found = true;
  }
  return result;
}

double RealArray::max() const {
  bool found = false;
  double result = -2147483648.0;
  for (int32_t i = 0; i < size_; ++i) {
    double x = elements_[static_cast<size_t>(i)];
    if (std::isnan(x)) continue;
    if (!found || x > result) result = x;
    found = true;
  }
  return result;
}

double RealArray::sum() const {
  long double total = 0.0L;
  for (int32_t i = 0; i < size_; ++i) total += elements_[static_cast<size_t>(i)];
  return static_cast<double>(total);
}

Text RealArray::join(const char* separator) const {
  Text out;
  for (int32_t i = 0; i < size_; ++i) {
    if (i > 0) out.append(separator);
    appendReal(out, elements_[static_cast<size_t>(i)]);
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const RealArray& array) { return out << array.shortText(); }

const char* RealArray::kindWord() const {
  switch (kind_) {
    case kindNumber:
      return "number(";
    case kindNatural:
      return "natural(";
    case kindReal:
      return "real(";
    default:
      return "object(";
  }
}

void RealArray::appendShortElement(Text& out, double x) const { appendReal(out, x); }

void RealArray::appendLongElement(Text& out, double x) const {
  if (kind_ != kindNatural) {
    appendReal(out, x);
    return;
  }
  char buffer[32];
  (void)std::snprintf(buffer, sizeof buffer, "%" PRIu64, toNatural(x));
  out.append(buffer);
}

void RealArray::pushLine(const char* line, std::size_t) { push(std::strtod(line, nullptr)); }

bool RealArray::writeElement(std::FILE* file, double x) const { return std::fprintf(file, "%g\n", x) >= 0; }

}  // namespace mg
