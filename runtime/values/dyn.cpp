/*
 * Makes, copies, moves, converts and prints a value made of a kind and one payload cell. The
 * constructors here begin as boolean false, which owns nothing; `release` and `takeFrom` return a
 * value to that state, and the destructor and assignments are built from them. Moves take their
 * kinds from `keepsKindOnCopy` and copies from the copy constructor's switch, so the two must name
 * the same kinds. A shared payload is retained on copying and given back in `release`, while a
 * move leaves the count alone. Conversions that build characters leave them in `conversionBuffer`.
 */
#include "runtime/values/dyn.hpp"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/values/dyn_support.hpp"
#include "runtime/values/globals.hpp"
#include "runtime/values/reports.hpp"
#include "runtime/values/shared_payloads.hpp"

namespace mg {

// Constant initialisation puts the null hooks in place before any start-up code runs, so hooks
// filled in by another translation unit's start-up code are not overwritten afterwards.
constinit Dyn::TypedHooks Dyn::typedHooks;

namespace {

using dyn_detail::truncated;

// The real-to-natural rule: from 2^63 up, subtract 2^63 before truncating and add it back,
// so the top bit survives. Negative reals wrap as their 64-bit truncation does.
uint64_t truncateToNatural(double d) {
  constexpr double twoTo63 = 9223372036854775808.0;
  // A NaN fails every comparison below and would reach the last cast, whose result is undefined
  // for it.
  if (std::isnan(d)) return 0;
  if (d >= twoTo63) {
    // From 2^64 up even the difference d - 2^63 no longer fits a signed 64-bit integer, so the
    // cast is avoided.
    if (d >= 2.0 * twoTo63) return 0;
    // Doubles in this range lie 2048 apart, so the subtraction is exact: 2^63 + 2048 leaves 2048,
    // and adding the top bit restores the value.
    return static_cast<uint64_t>(static_cast<int64_t>(d - twoTo63)) + (uint64_t{1} << 63);
  }
  if (d <= -twoTo63) return 0;
  // Only values strictly between -2^63 and 2^63 arrive here, so the signed cast is defined. For
  // example -1.5 truncates to -1 and wraps to 2^64 - 1.
  return static_cast<uint64_t>(static_cast<int64_t>(d));
}

// The copy rule's kinds: those listed keep their kind, every other one becomes `object`.
bool keepsKindOnCopy(Kind k) {
  switch (k) {
    case Kind::number:
    case Kind::boolean:
    case Kind::text:
    case Kind::array:
    case Kind::pair:
    case Kind::handleA:
    case Kind::handleB:
      return true;
    default:
      return false;
  }
}

// Copies s, so a caller may pass a local array, as `toChars` does with its digits.
const char* intoBuffer(const char* s) {
  conversionBuffer.assign(s);
  return conversionBuffer.chars();
}

}  // namespace

// Once the delegated constructor has finished, the destructor runs if the body throws. The kind is
// therefore set only after `new` has succeeded: until then the value is a boolean false with
// nothing to free.
Dyn::Dyn(const char* s) : Dyn(false) {
  payload_.text = new Text(s);
  kind_ = Kind::text;
}

Dyn::Dyn(const Text& t) : Dyn(false) {
  payload_.text = new Text(t);
  kind_ = Kind::text;
}

Dyn::Dyn(Text&& t) : Dyn(false) {
  payload_.text = new Text(std::move(t));
  kind_ = Kind::text;
}

Dyn::Dyn(const Array& a) : Dyn(false) {
  payload_.array = new Array(a);
  kind_ = Kind::array;
}

Dyn::Dyn(const Array* a) : Dyn(false) {
  payload_.array = a ? new Array(*a) : new Array();
  kind_ = Kind::array;
}

Dyn::Dyn(const Dyn& other) : Dyn(false) {
  switch (other.kind_) {
    case Kind::number:
    case Kind::boolean:
    case Kind::handleA:
    case Kind::handleB:
      payload_ = other.payload_;
      kind_ = other.kind_;
      break;
    case Kind::text:
      // A null Text stays null in the copy, whereas a null Array is replaced by an empty one in
      // the next case.
      payload_.text = other.payload_.text ? new Text(*other.payload_.text) : nullptr;
      kind_ = Kind::text;
      break;
    case Kind::array:
      payload_.array = other.payload_.array ? new Array(*other.payload_.array) : new Array();
      kind_ = Kind::array;
      break;
    case Kind::pair: {
      const Pair* source = other.payload_.pair;
      if (source == nullptr) {
        payload_.pair = nullptr;
      } else {
        Pair* copy = new Pair{source->key, nullptr};
        // This calls the copy constructor again, so nested pairs are copied to their full depth. A
        // missing value becomes boolean false in the copy.
        copy->value = source->value ? new Dyn(*source->value) : new Dyn(false);
        payload_.pair = copy;
      }
      kind_ = Kind::pair;
      break;
    }
    default:
      payload_ = other.payload_;
      kind_ = Kind::object;
      // Balances the `releaseShared` that this copy makes when it is released; without it an owned
      // typed array could go while this value still points to it.
      shared_payloads::retainShared(payload_.pointer);
      break;
  }
}

// `takeFrom` overwrites the payload without releasing it, so the new value must first be one that
// owns nothing.
Dyn::Dyn(Dyn&& other) noexcept : Dyn(false) { takeFrom(other); }

Dyn::~Dyn() { release(); }

Dyn& Dyn::operator=(const Dyn& other) & {
  if (this == &other) {
    // A self-copy still follows the copy rule: a shared kind turns into `object`.
    if (!keepsKindOnCopy(kind_)) kind_ = Kind::object;
    return *this;
  }
  Dyn copy(other);  // made before the old payload goes, so other may live inside it
  // If copying runs out of memory, this line is not reached and the value keeps its old payload.
  release();
  takeFrom(copy);
  return *this;
}

Dyn& Dyn::operator=(Dyn&& other) & noexcept {
  if (this == &other) {
    if (!keepsKindOnCopy(kind_)) kind_ = Kind::object;
    return *this;
  }
  // other may live inside this value's own payload (an element of its array): take it
  // out first, then release.
  Dyn taken(std::move(other));
  release();
  // The kind goes through the copy rule twice on this path, which is harmless because an `object`
  // stays an `object`. `taken` is left boolean false, so its destructor frees nothing.
  takeFrom(taken);
  return *this;
}

void Dyn::release() noexcept {
  switch (kind_) {
    case Kind::text:
      delete payload_.text;
      break;
    case Kind::array:
      delete payload_.array;
      break;
    case Kind::pair:
      // Pair holds its value by plain pointer and does not delete it, so the value goes first; its
      // own destructor then releases whatever it holds.
      if (payload_.pair) delete payload_.pair->value;
      delete payload_.pair;
      break;
    case Kind::object:
    case Kind::intArray:
    case Kind::realArray:
      // Only a payload given to `owning` is counted; any other lives on, as it always did.
      shared_payloads::releaseShared(payload_.pointer);
      break;
    default:
      break;
  }
  // Leaves a state in which a further release, by the destructor for instance, finds nothing to
  // free.
  kind_ = Kind::boolean;
  payload_ = Payload{};
  payload_.boolean = 0;
}

// The old payload of this value is not released here: callers release it first or start from a
// fresh value. Resetting other keeps the payload from having two owners, and a shared payload's
// count stays right because one holder replaces another.
void Dyn::takeFrom(Dyn& other) noexcept {
  payload_ = other.payload_;
  kind_ = keepsKindOnCopy(other.kind_) ? other.kind_ : Kind::object;
  other.kind_ = Kind::boolean;
  other.payload_ = Payload{};
  other.payload_.boolean = 0;
}

// The kinds the makers below pass in all survive a move except for `object`, which is already what
// the rule gives, so the result has the same kind whether or not the return moves d.
Dyn Dyn::withPayload(Kind kind, Payload payload) noexcept {
  Dyn d(false);
  d.payload_ = payload;
  d.kind_ = kind;
  return d;
}

Dyn Dyn::makeHandleA(int32_t value) noexcept {
  // The braces clear the whole cell, so the four bytes beyond the 32-bit integer are zero.
  Payload payload{};
  payload.integer = value;
  return withPayload(Kind::handleA, payload);
}

Dyn Dyn::makeHandleB(int32_t value) noexcept {
  Payload payload{};
  payload.integer = value;
  return withPayload(Kind::handleB, payload);
}

Dyn Dyn::makeObject(void* pointer) noexcept {
  Payload payload{};
  payload.pointer = pointer;
  shared_payloads::retainShared(pointer);  // an object of an owned typed array holds it too
  return withPayload(Kind::object, payload);
}

Dyn Dyn::makePair(const Text& key, const Dyn& value) {
  Payload payload{};
  payload.pair = new Pair{key, nullptr};
  // The copy rule applies to the value too: an intArray given here is held in the pair as an
  // `object`.
  payload.pair->value = new Dyn(value);
  return withPayload(Kind::pair, payload);
}

Dyn Dyn::adoptText(Text* text) noexcept {
  Payload payload{};
  payload.text = text;
  return withPayload(Kind::text, payload);
}

int32_t Dyn::toInt() const {
  switch (kind_) {
    case Kind::number:
      return truncated(payload_.number);
    case Kind::boolean:
      return payload_.boolean ? 1 : 0;
    case Kind::text:
      return payload_.text ? truncated(payload_.text->toReal()) : 0;
    default:
      return 0;
  }
}

double Dyn::toReal() const {
  switch (kind_) {
    case Kind::number:
      return payload_.number;
    case Kind::text:
      return payload_.text ? payload_.text->toReal() : 0.0;
    default:
      return 0.0;
  }
}

uint64_t Dyn::toNatural() const {
  switch (kind_) {
    case Kind::number:
    case Kind::text:
      return truncateToNatural(toReal());
    default:
      return 0;
  }
}

const char* Dyn::toChars() const {
  switch (kind_) {
    case Kind::number: {
      // For example 1234567 gives "1.23457e+06" and 2.0 gives "2".
      char digits[64];  // "%g" keeps six significant digits: never cut here
      (void)std::snprintf(digits, sizeof digits, "%g", payload_.number);
      return intoBuffer(digits);
    }
    case Kind::boolean:
      return intoBuffer(payload_.boolean ? "true" : "false");
    case Kind::text:
      // Characters must still be returned, so a text value without a Text is reported and reads as
      // the empty string.
      if (payload_.text == nullptr) {
        reportError();
        return "";
      }
      return payload_.text->chars();
    case Kind::array:
      // The short form is finished as a separate Text before the buffer is assigned, so
      // conversions made while building it cannot spoil the result.
      conversionBuffer.assign(payload_.array ? payload_.array->shortText() : Text("()"));
      return conversionBuffer.chars();
    case Kind::pair:
      if (payload_.pair == nullptr || payload_.pair->value == nullptr) return "false";
      return payload_.pair->value->toChars();
    case Kind::object:
      return "Object";
    // Handles and typed arrays end here as well, so their characters tell nothing about the
    // payload.
    default:
      return "false";
  }
}

Text Dyn::toText() const {
  // Tests the kind itself, not the characters: a `none` value, whose `toChars` is also "false",
  // keeps those five letters.
  if (kind_ == Kind::boolean && payload_.boolean == 0) return Text();
  return Text(toChars());
}

bool Dyn::isTrue() const {
  switch (kind_) {
    case Kind::boolean:
      return payload_.boolean != 0;
    case Kind::number:
      return payload_.number != 0.0;  // a NaN is unequal to 0, so it is true
    case Kind::text:
      // No other text counts, so the text "1" is false although the number 1 is true.
      return payload_.text != nullptr && payload_.text->compareNoCase("true") == 0;
    default:
      return false;
  }
}

bool Dyn::isEmpty() const {
  switch (kind_) {
    case Kind::number:
      // The number 0 is therefore not empty, unlike a zero handle or a boolean false.
      return payload_.number == -1.0;
    case Kind::natural:
      return payload_.natural == 0;
    case Kind::boolean:
      return payload_.boolean == 0;
    case Kind::text:
      return payload_.text == nullptr || payload_.text->length() == 0;
    case Kind::array:
    case Kind::arrayAlias:
      return payload_.array == nullptr || payload_.array->size() == 0;
    case Kind::pair:
    case Kind::object:
      return payload_.pointer == nullptr;
    case Kind::handleA:
    case Kind::handleB:
      return payload_.integer == 0;
    // Typed arrays fall through to here and count as empty whatever number of elements they hold.
    default:
      return true;
  }
}

bool Dyn::isNumeric() const {
  switch (kind_) {
    case Kind::number:
      return true;
    case Kind::text:
      return payload_.text != nullptr && isNumericText(payload_.text->chars());
    default:
      return false;
  }
}

int32_t Dyn::size() const {
  switch (kind_) {
    case Kind::integer:
      return 32;
    case Kind::number:
    case Kind::natural:
    case Kind::real:
      return 64;
    case Kind::boolean:
    case Kind::pair:
      return 1;
    case Kind::text:
      return payload_.text ? payload_.text->length() : 0;
    case Kind::array:
      return payload_.array ? payload_.array->size() : 0;
    // Only a value that still has its typed kind gets this far: a copied or moved one is an
    // `object`, which is reported below and gives 0.
    case Kind::intArray:
      return typedHooks.intArraySize ? typedHooks.intArraySize(static_cast<const IntArray*>(payload_.pointer)) : 0;
    case Kind::realArray:
      return typedHooks.realArraySize ? typedHooks.realArraySize(static_cast<const RealArray*>(payload_.pointer)) : 0;
    default:
      reportNotImplemented();
      return 0;
  }
}

Array* Dyn::asArray() const {
  // An array value with a null payload fails this test too, so the caller then owns the new Array
  // just as for another kind.
  if (kind_ == Kind::array && payload_.array != nullptr) return payload_.array;
  return new Array();
}

const Array& Dyn::arrayOrEmpty() const noexcept {
  // Constant and never changed, so every thread may read it at once.
  static const Array empty;
  if (kind_ == Kind::array && payload_.array != nullptr) return *payload_.array;
  return empty;
}

void Dyn::promoteBoolean() noexcept {
  if (kind_ != Kind::boolean) return;
  // The byte is read before the double is written, because both occupy the same cell.
  double value = payload_.boolean ? 1.0 : 0.0;
  payload_.number = value;
  kind_ = Kind::number;
}

// The `mg::` is needed because the plain name would find this one-argument member instead of the
// free function.
void Dyn::reportKindMismatch(char code) const { mg::reportKindMismatch(code, kindCode()); }

namespace {

// One switch for both printing entries; `basicOnly` leaves out object and the typed arrays.
std::ostream& writeValue(std::ostream& out, const Dyn& value, bool basicOnly) {
  switch (value.kind()) {
    case Kind::number:
      // The stream's own precision and flags apply here, so the digits can differ from those of
      // `toChars`, which uses a fixed "%g".
      out << value.numberValue();
      return out;
    case Kind::boolean:
      out << (value.booleanValue() ? "true" : "false");
      return out;
    case Kind::text:
      // A null Text writes nothing and, unlike in `toChars`, is not reported.
      if (value.textPointer()) out << value.textPointer()->chars();
      return out;
    case Kind::array: {
      Text form = value.arrayPointer()->shortText();
      out << form.chars();
      return out;
    }
    case Kind::object:
      if (basicOnly) break;
      out << "Object";
      return out;
    case Kind::intArray:
      // Leaving the switch leads to the report at the end, so a typed array whose printing hook
      // was not filled in is treated like a kind that cannot be printed.
      if (basicOnly || Dyn::typedHooks.printIntArray == nullptr) break;
      Dyn::typedHooks.printIntArray(out, value.intArrayPointer());
      return out;
    case Kind::realArray:
      if (basicOnly || Dyn::typedHooks.printRealArray == nullptr) break;
      Dyn::typedHooks.printRealArray(out, value.realArrayPointer());
      return out;
    default:
      break;
  }
  // The report goes to standard output in order with what the stream already holds.
  out.flush();
  reportOperatorMismatch("<<");
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Dyn& value) { return writeValue(out, value, false); }

std::ostream& writeBasic(std::ostream& out, const Dyn& value) { return writeValue(out, value, true); }

}  // namespace mg
