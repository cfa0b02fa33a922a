// How a Dyn of the kinds intArray and realArray reaches its typed array.
//
// Contract:
// - Making a Dyn from an IntArray or a RealArray (dyn.hpp) stores a heap copy; this unit
//   fills in `Dyn::typedHooks` before main, so `Dyn::size` gives the element count, stream
//   insertion writes the short form and `printLine` the long form. The hooks are the only
//   way the value unit reaches the typed arrays. The functions below give the same
//   services to code that holds a Dyn of any kind; they do nothing for other kinds.
// - Every typed array a Dyn holds is shared and never released by a Dyn, except one given
//   to `Dyn::owning`, which the last Dyn holding it releases (see dyn.hpp).
#pragma once

#include <cstdint>
#include <iosfwd>

namespace mg {

class Dyn;

// The element count of an intArray or realArray value; -1 for any other kind.
int32_t typedSize(const Dyn& value);
// Writes the short form of an intArray or realArray value to out and returns true; any other
// kind writes nothing and gives false.
bool writeTypedShort(std::ostream& out, const Dyn& value);
// Prints the long form of an intArray or realArray value at the nesting level to standard
// output and returns true; any other kind prints nothing and gives false.
bool printTypedLong(const Dyn& value, int32_t level = 0);
// Installs the typed-array hooks of Dyn (done by the constructors; calling it again is
// harmless).
void installTypedHooks() noexcept;

}  // namespace mg
