#include "runtime/values/globals.hpp"

#include "runtime/arrays/array.hpp"

namespace mg {

constinit Dyn runtimeStatus{false};
constinit Array nullArray{};
std::string conversionBuffer;
constinit Dyn missingValue{false};

}  // namespace mg
