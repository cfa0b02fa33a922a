#include "runtime/values/globals.hpp"

namespace mg {

constinit thread_local Dyn runtimeStatus{false};
// A Text points into itself while short, and the address of a thread's own object is no
// constant: this one is made on the thread's first use, as thread_local objects are.
thread_local Text conversionBuffer;

}  // namespace mg
