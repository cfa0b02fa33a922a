// The conversions of the typed arrays into an Array.
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/typed/int_array.hpp"
#include "runtime/typed/real_array.hpp"

namespace mg {
namespace {

constexpr int32_t kindInt = 1;
constexpr int32_t kindText = 16;

}  // namespace

Array::Array(const IntArray& source) : Array() { *this = source; }

Array::Array(const RealArray& source) : Array() { *this = source; }

Array& Array::operator=(const IntArray& source) {
  // Built aside first, so that assigning an array's own conversion is never a problem and
  // a failed allocation leaves this Array as it was.
  Array result;
  result.reserve(source.size());
  for (int32_t i = 0; i < source.size(); ++i) {
    switch (source.kind()) {
      case kindInt:
        result.push(Dyn(static_cast<int32_t>(source.at(i))));
        break;
      case kindText:
        // A nil element becomes the empty text; the null pointer is never read.
        result.pushText(source.textAt(i));
        break;
      default:
        result.push(Dyn(false));
        break;
    }
  }
  *this = std::move(result);
  return *this;
}

Array& Array::operator=(const RealArray& source) {
  Array result;
  result.reserve(source.size());
  for (int32_t i = 0; i < source.size(); ++i) result.push(Dyn(source.at(i)));
  *this = std::move(result);
  return *this;
}

}  // namespace mg
