// The container side of Dyn: array append, the Array inside an array value, the Text
// inside a text value, indexing, and printing with a line end.
#include <cstdio>
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/dyn_support.hpp"

namespace mg {

using dyn_detail::orEmpty;
using dyn_detail::textChars;
using dyn_detail::truncated;

// ---- Array append and the Array inside an array value ----

Array& Dyn::operator<<(const Dyn& o) {
  // The result is the Array itself, so a chained append goes straight to it. An array value with a
  // null pointer takes the fallback below without a report.
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) {
        payload_.array->push(o);
        return *payload_.array;
      }
      break;
    default:
      reportKindMismatch(',');
      break;
  }
  // The fallback is shared, so it is emptied first: items that an earlier failed chain appended to
  // it must not show up in this one.
  nullArray.clear();
  return nullArray;
}

void Dyn::push(const Dyn& o) {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) payload_.array->push(o);
      return;
    default:
      reportKindMismatch('U');
      return;
  }
}

Dyn Dyn::pop() {
  switch (kind_) {
    case Kind::array:
      // A null array gives false without a report; a value of another kind gives the same false
      // but reports first.
      return payload_.array != nullptr ? payload_.array->pop() : Dyn(false);
    default:
      reportKindMismatch('O');
      return Dyn(false);
  }
}

void Dyn::reset() {
  if (Array* a = arrayPointer()) a->reset();
}

// The false returned when there is no Array looks the same as a stored false, so callers that must
// tell them apart have to check the kind first. The other cursor reads below share this.
Dyn Dyn::first() {
  Array* a = arrayPointer();
  return a != nullptr ? a->first() : Dyn(false);
}

Dyn Dyn::last() {
  Array* a = arrayPointer();
  return a != nullptr ? a->last() : Dyn(false);
}

Dyn Dyn::next() {
  Array* a = arrayPointer();
  return a != nullptr ? a->next() : Dyn(false);
}

Dyn Dyn::previous() {
  Array* a = arrayPointer();
  return a != nullptr ? a->previous() : Dyn(false);
}

Dyn Dyn::current() const {
  const Array* a = arrayPointer();
  return a != nullptr ? a->current() : Dyn(false);
}

// Without an Array the key is an empty text, not false, while currentKeyNumber answers -1.
Dyn Dyn::currentKey() const {
  const Array* a = arrayPointer();
  return a != nullptr ? Dyn(a->currentKey()) : Dyn(Text());
}

int32_t Dyn::currentKeyNumber() const {
  const Array* a = arrayPointer();
  return a != nullptr ? a->currentKeyNumber() : -1;
}

Dyn Dyn::shift() {
  Array* a = arrayPointer();
  return a != nullptr ? a->shift() : Dyn(false);
}

void Dyn::unshift(const Dyn& o) {
  if (Array* a = arrayPointer()) a->unshift(o);
}

// The result is a separate Array returned by value, empty when this value has none.
Array Dyn::slice(int32_t start, int32_t end, int32_t inclusive) const {
  const Array* a = arrayPointer();
  return a != nullptr ? Array::slice(*a, start, end, inclusive) : Array();
}

void Dyn::replaceElements(int32_t start, int32_t end, const Array& source, int32_t inclusive) {
  if (Array* a = arrayPointer()) a->replaceElements(start, end, source, inclusive);
}

double Dyn::sum() const {
  const Array* a = arrayPointer();
  return a != nullptr ? a->sum() : 0.0;
}

// ---- The Text inside a text value ----

void Dyn::append(const Dyn& o) {
  // Both sides must hold a Text; a number in o is not converted, and the call then does nothing.
  // If o is this same value, Text::append receives its own object as the argument.
  Text* text = textPointer();
  const Text* other = o.textPointer();
  if (text != nullptr && other != nullptr) text->append(*other);
}

void Dyn::append(const Text& t) {
  if (Text* text = textPointer()) text->append(t);
}

void Dyn::append(const char* s) {
  if (Text* text = textPointer()) text->append(orEmpty(s));
}

// The trimmed characters come back as a new Text and the one held here stays as it was. The case
// copies below work the same way.
Text Dyn::trim() const {
  const Text* text = textPointer();
  return text != nullptr ? Text::trim(*text) : Text();
}

Text Dyn::trimLeft() const {
  const Text* text = textPointer();
  return text != nullptr ? Text::trimLeft(*text) : Text();
}

Text Dyn::trimRight() const {
  const Text* text = textPointer();
  return text != nullptr ? Text::trimRight(*text) : Text();
}

Text Dyn::lowerCopy() const {
  const Text* text = textPointer();
  return text != nullptr ? Text::lowerCopy(*text) : Text();
}

Text Dyn::upperCopy() const {
  const Text* text = textPointer();
  return text != nullptr ? Text::upperCopy(*text) : Text();
}

// ---- Indexing ----

Dyn Dyn::operator[](int i) {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) return Dyn(payload_.array->slot(i));
      return Dyn(false);
    case Kind::text:
      if (payload_.text != nullptr) return Dyn(payload_.text->charAt(i));
      return Dyn(Text());
    default:
      reportKindMismatch('[');
      return Dyn(false);
  }
}

// A text value can be indexed by position but not by name, so here it falls into the mismatch
// branch.
Dyn Dyn::operator[](const char* key) {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) return Dyn(payload_.array->slot(orEmpty(key)));
      return Dyn(false);
    default:
      reportKindMismatch('[');
      return Dyn(false);
  }
}

Dyn Dyn::operator[](const Text& key) { return (*this)[key.chars()]; }

Dyn Dyn::operator[](const Dyn& key) {
  // The kind of the key picks the overload: 2.9 becomes index 2, while the text "12" stays a name
  // and is not turned into a number here.
  switch (key.kind_) {
    case Kind::number:
      return (*this)[truncated(key.payload_.number)];
    case Kind::text: {
      Text name(textChars(key));  // key may be an element of this value's own array
      return (*this)[name.chars()];
    }
    default:
      reportKindMismatch('[');
      return Dyn(false);
  }
}

namespace {

// Where `slot` of a container that is no array points: the thread's own, emptied each time.
Dyn& scratchSlot() {
  // Every failed slot call on a thread returns this same object, so a later failure resets what an
  // earlier returned reference shows. Writes to it never reach a container.
  thread_local Dyn scratch;
  scratch = Dyn(false);
  return scratch;
}

}  // namespace

Dyn& Dyn::slot(int i) {
  // A null array is reported here, whereas operator[] answers false for it silently. A text value
  // is refused too, because its characters are not Dyn objects that a reference could name.
  if (kind_ == Kind::array && payload_.array != nullptr) return payload_.array->slot(i);
  reportKindMismatch('[');
  return scratchSlot();
}

Dyn& Dyn::slot(const char* key) {
  if (kind_ == Kind::array && payload_.array != nullptr) return payload_.array->slot(orEmpty(key));
  reportKindMismatch('[');
  return scratchSlot();
}

Dyn& Dyn::slot(const Text& key) { return slot(key.chars()); }

Dyn& Dyn::slot(const Dyn& key) {
  switch (key.kind_) {
    case Kind::number:
      return slot(truncated(key.payload_.number));
    case Kind::text: {
      // The copy keeps the characters alive if reaching the slot moves the array's elements, key
      // among them.
      Text name(textChars(key));  // key may be an element of this value's own array
      return slot(name.chars());
    }
    default:
      reportKindMismatch('[');
      return scratchSlot();
  }
}

// A miss is a null pointer, with no report and no fallback object. as_const selects the const find
// of Array.
const Dyn* Dyn::find(int32_t i) const {
  return kind_ == Kind::array && payload_.array != nullptr ? std::as_const(*payload_.array).find(i) : nullptr;
}

const Dyn* Dyn::find(const char* key) const {
  return kind_ == Kind::array && payload_.array != nullptr ? std::as_const(*payload_.array).find(key) : nullptr;
}

const Dyn* Dyn::find(const Text& key) const { return find(key.chars()); }

// as_const sends the call to the const overload, which also keeps this one from calling itself.
// Casting const away is valid because this value is not const here.
Dyn* Dyn::find(int32_t i) { return const_cast<Dyn*>(std::as_const(*this).find(i)); }
Dyn* Dyn::find(const char* key) { return const_cast<Dyn*>(std::as_const(*this).find(key)); }
Dyn* Dyn::find(const Text& key) { return const_cast<Dyn*>(std::as_const(*this).find(key)); }

// The const counterpart of operator[]: it reads arrays through item instead of slot, and reports
// mismatches under its own code.
Dyn Dyn::item(int32_t i) const {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) return Dyn(payload_.array->item(i));
      return Dyn(false);
    case Kind::text:
      if (payload_.text != nullptr) return Dyn(payload_.text->charAt(i));
      return Dyn(Text());
    default:
      reportKindMismatch('A');
      return Dyn(false);
  }
}

Dyn Dyn::item(const char* key) const {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) return Dyn(payload_.array->item(key));
      return Dyn(false);
    default:
      reportKindMismatch('A');
      return Dyn(false);
  }
}

Dyn Dyn::item(const Text& key) const { return item(key.chars()); }

void Dyn::store(int32_t i, const Dyn& o) {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) {
        // The copy must come before slot(i): if reaching the slot moves the elements, o would
        // refer to the old place by the time it is assigned.
        Dyn copy(o);  // o may be an element that the store moves
        payload_.array->slot(i) = std::move(copy);
      }
      return;
    case Kind::text:
      // Only a text can replace a character, so storing a number into a text value is reported and
      // changes nothing.
      if (payload_.text != nullptr && o.textPointer() != nullptr) {
        // o may be this very value, so its Text is copied before the characters change.
        Text replacement(*o.textPointer());
        payload_.text->setCharAt(i, replacement);
        return;
      }
      reportKindMismatch('A');
      return;
    default:
      reportKindMismatch('A');
      return;
  }
}

void Dyn::store(int32_t i, const Text& t) {
  switch (kind_) {
    case Kind::text:
      if (payload_.text != nullptr) {
        payload_.text->setCharAt(i, t);  // t may be this value's own Text: setCharAt allows it
      }
      return;
    default:
      // Wrapping t in a Dyn selects the other overload, which stores into arrays and reports the
      // remaining kinds.
      store(i, Dyn(t));
      return;
  }
}

// Building a Text first selects the Text overload, so a text value is still written without a Dyn
// in between.
void Dyn::store(int32_t i, const char* s) { store(i, Text(s)); }

// ---- Printing with a line end ----

void Dyn::printLine() const {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) {
        // The array's own print does all the output: returning here skips the line end and the
        // flush below.
        payload_.array->print();
        return;
      }
      break;
    case Kind::intArray:
      // Typed arrays print through a hook that may not be set. Without the hook or the array, the
      // value falls through to the toChars line below, which for some kinds overwrites the
      // thread's conversionBuffer.
      if (payload_.pointer != nullptr && typedHooks.printIntArrayLong != nullptr) {
        // The kind tag is what makes this cast valid: the pointer itself carries no type.
        typedHooks.printIntArrayLong(static_cast<const IntArray*>(payload_.pointer), 0);
        return;
      }
      break;
    case Kind::realArray:
      if (payload_.pointer != nullptr && typedHooks.printRealArrayLong != nullptr) {
        typedHooks.printRealArrayLong(static_cast<const RealArray*>(payload_.pointer), 0);
        return;
      }
      break;
    default:
      break;
  }
  // A line that cannot be written is lost: printing has no result to report it through.
  (void)std::fputs(toChars(), stdout);
  (void)std::fputs("\n", stdout);
  (void)std::fflush(stdout);
}

}  // namespace mg
