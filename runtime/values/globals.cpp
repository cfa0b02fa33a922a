/*
 * Defines the two shared values; constinit rejects any initialiser needing start-up code.
 */
#include "runtime/values/globals.hpp"

namespace mg {

constinit Dyn runtimeStatus{false};
constinit Text conversionBuffer;

}  // namespace mg
