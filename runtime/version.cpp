/*
 * Hands out the version as a string literal, valid for the whole run.
 */
#include "runtime/version.hpp"

namespace mg {
const char* runtimeVersion() { return "0.1.0"; }
}  // namespace mg
