/*
 * Connects Dyn to the typed arrays by installing function pointers in `Dyn::typedHooks` and by
 * defining how a Dyn takes in an IntArray or a RealArray. Each way in makes sure the hooks are
 * set, puts the array on the heap and stores its pointer with the matching kind. The free
 * functions at the end skip the hooks and ask the Dyn for its array pointer directly.
 */
#include "runtime/typed/typed_dyn.hpp"

#include <memory>
#include <ostream>
#include <utility>

#include "runtime/typed/int_array.hpp"
#include "runtime/typed/real_array.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/shared_payloads.hpp"

namespace mg {
namespace {

// A null array counts as empty here, and the print hooks below write nothing for one.
int32_t intArraySize(const IntArray* a) { return a != nullptr ? a->size() : 0; }

int32_t realArraySize(const RealArray* a) { return a != nullptr ? a->size() : 0; }

void printIntArray(std::ostream& out, const IntArray* a) {
  if (a != nullptr) out << *a;
}

void printRealArray(std::ostream& out, const RealArray* a) {
  if (a != nullptr) out << *a;
}

void printIntArrayLong(const IntArray* a, int32_t level) {
  if (a != nullptr) a->print(level);
}

void printRealArrayLong(const RealArray* a, int32_t level) {
  if (a != nullptr) a->print(level);
}

// Any program that can make a typed-array Dyn links this file, so the hooks are in place
// before main; the constructors install them too when a value is made during static
// initialisation elsewhere, before this file's turn. After start-up they are only read.
[[maybe_unused]] const bool hooksInstalled = (installTypedHooks(), true);

void ensureTypedHooks() {
  // One pointer stands for all six, because `installTypedHooks` sets them together.
  if (Dyn::typedHooks.printIntArrayLong == nullptr) installTypedHooks();
}

}  // namespace

void installTypedHooks() noexcept {
  Dyn::typedHooks.intArraySize = &intArraySize;
  Dyn::typedHooks.realArraySize = &realArraySize;
  Dyn::typedHooks.printIntArray = &printIntArray;
  Dyn::typedHooks.printRealArray = &printRealArray;
  Dyn::typedHooks.printIntArrayLong = &printIntArrayLong;
  Dyn::typedHooks.printRealArrayLong = &printRealArrayLong;
}

// The value starts as a boolean and takes its array kind last, so the kind never claims an array
// before the pointer is stored.
Dyn::Dyn(const IntArray& a) : kind_(Kind::boolean), payload_{} {
  ensureTypedHooks();
  payload_.pointer = new IntArray(a);
  kind_ = Kind::intArray;
}

Dyn::Dyn(const RealArray& a) : kind_(Kind::boolean), payload_{} {
  ensureTypedHooks();
  payload_.pointer = new RealArray(a);
  kind_ = Kind::realArray;
}

Dyn& Dyn::operator=(const IntArray& a) & {
  // Copied before the old payload goes, so an array taken from this value itself is fine.
  auto* copy = new IntArray(a);
  ensureTypedHooks();
  // Comes after the allocation: if copying throws, the old payload and kind are still in place.
  release();
  payload_.pointer = copy;
  kind_ = Kind::intArray;
  return *this;
}

Dyn& Dyn::operator=(const RealArray& a) & {
  auto* copy = new RealArray(a);
  ensureTypedHooks();
  release();
  payload_.pointer = copy;
  kind_ = Kind::realArray;
  return *this;
}

namespace {

// Takes `void*` to serve as the deleter for `adoptShared`; the cast must name the type that was
// allocated, since deleting through `void*` is undefined.
void deleteIntArray(void* a) { delete static_cast<IntArray*>(a); }
void deleteRealArray(void* a) { delete static_cast<RealArray*>(a); }

}  // namespace

Dyn Dyn::owning(IntArray a) {
  ensureTypedHooks();
  // `held` owns the array during registration, so an exception from `adoptShared` frees it;
  // ownership is let go only afterwards.
  std::unique_ptr<IntArray> held(new IntArray(std::move(a)));
  shared_payloads::adoptShared(held.get(), &deleteIntArray);
  Payload payload{};
  payload.pointer = held.release();
  return withPayload(Kind::intArray, payload);
}

Dyn Dyn::owning(RealArray a) {
  ensureTypedHooks();
  std::unique_ptr<RealArray> held(new RealArray(std::move(a)));
  // The deleter must match the element type, here `deleteRealArray`.
  shared_payloads::adoptShared(held.get(), &deleteRealArray);
  Payload payload{};
  payload.pointer = held.release();
  return withPayload(Kind::realArray, payload);
}

int32_t typedSize(const Dyn& value) {
  if (const IntArray* a = value.intArrayPointer()) return a->size();
  if (const RealArray* a = value.realArrayPointer()) return a->size();
  // Distinct from an empty array, which gives 0.
  return -1;
}

bool writeTypedShort(std::ostream& out, const Dyn& value) {
  if (const IntArray* a = value.intArrayPointer()) {
    out << *a;
    return true;
  }
  if (const RealArray* a = value.realArrayPointer()) {
    out << *a;
    return true;
  }
  return false;
}

bool printTypedLong(const Dyn& value, int32_t level) {
  if (const IntArray* a = value.intArrayPointer()) {
    a->print(level);
    return true;
  }
  if (const RealArray* a = value.realArrayPointer()) {
    a->print(level);
    return true;
  }
  return false;
}

}  // namespace mg
