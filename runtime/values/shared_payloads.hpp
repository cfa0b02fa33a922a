// The payloads that Dyns own together: typed arrays handed to `Dyn::owning`, released when
// the last Dyn holding one goes. Private to the value unit and the typed arrays.
//
// Contract:
// - `adoptShared` enters a payload with one holder and the function that deletes it. Every
//   Dyn of the kinds object, intArray and realArray counts as one holder of its payload:
//   the copy rule's `object` copies call `retainShared`, their destruction and every
//   assignment over them `releaseShared`; the last release deletes the payload.
// - A payload that was never adopted (a typed array made by the copying constructors, any
//   pointer given to `makeObject`) is not counted: retaining and releasing it do nothing,
//   so it lives on exactly as before.
// - Safe from any thread: the counts are kept under one lock, and a program that adopts
//   nothing pays one atomic load per call.
#pragma once

namespace mg::shared_payloads {

// REQUIRES: payload is not null and not adopted yet; deleter releases it.
void adoptShared(void* payload, void (*deleter)(void*));
void retainShared(void* payload) noexcept;
void releaseShared(void* payload) noexcept;
// The number of holders of an adopted payload, 0 for any other pointer (for the tests).
long holdersOf(const void* payload) noexcept;

}  // namespace mg::shared_payloads
