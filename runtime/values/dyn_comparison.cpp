// The comparison operators of Dyn: equality, ordering and negation. Each family is one
// function with one switch over the kind that decides, so the code reads like the table of
// the family.
#include <cstring>

#include "runtime/arrays/array.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/dyn_support.hpp"

namespace mg {

using dyn_detail::isNumericTextValue;
using dyn_detail::orEmpty;
using dyn_detail::readNumber;
using dyn_detail::textChars;

// ---- Equality ----

bool Dyn::operator==(double x) const {
  // A boolean does not equal a number here, so true == 1.0 is false, while the numeric text '12'
  // equals 12.0. A NaN on either side gives false.
  switch (kind_) {
    case Kind::number:
      return payload_.number == x;
    case Kind::text:
      return isNumericTextValue(*this) && readNumber(textChars(*this)) == x;
    default:
      return false;
  }
}

bool Dyn::operator==(bool b) const {
  switch (kind_) {
    case Kind::text:
      return payload_.text != nullptr ? (*payload_.text == b) : !b;
    case Kind::array:
      return (payload_.array != nullptr && payload_.array->size() > 0) == b;
    case Kind::boolean:
      return (payload_.boolean != 0) == b;
    default: {
      // Any other kind, number included, by its payload cell read as a double.
      double cell;
      // The bytes are copied without choosing a payload member. For a number, 0.0 and -0.0 equal
      // false, and other values, NaN included, equal true.
      std::memcpy(&cell, &payload_, sizeof cell);
      return (cell != 0.0) == b;
    }
  }
}

bool Dyn::operator==(const char* s) const {
  s = orEmpty(s);
  if (isNumericText(s)) {
    // A numeric string compares by number with numbers and numeric texts, whatever the
    // lengths: the text '10' equals '010'.
    if (kind_ == Kind::number) return payload_.number == readNumber(s);
    if (isNumericTextValue(*this)) return readNumber(textChars(*this)) == readNumber(s);
  }
  // Reached when the two sides are not both numeric. Only a text can still be equal, by its
  // characters, and a missing Text counts as the empty string.
  switch (kind_) {
    case Kind::text:
      return payload_.text != nullptr ? payload_.text->compare(s) == 0 : s[0] == '\0';
    default:
      return false;
  }
}

bool Dyn::operator==(const Array& a) const {
  switch (kind_) {
    case Kind::array:
      return payload_.array != nullptr && payload_.array->equals(a);
    default:
      return false;
  }
}

// The kind of o decides and its content goes to the matching typed operator, so the sides are not
// interchangeable: the number 5 equals the boolean true through the bool overload, but true
// against the number 5 goes to the double overload and is unequal.
bool Dyn::equals(const Dyn& o) const {
  switch (o.kind_) {
    case Kind::text:
      return *this == textChars(o);
    case Kind::number:
      return *this == o.payload_.number;
    case Kind::boolean:
      return *this == (o.payload_.boolean != 0);
    case Kind::handleA:
    case Kind::handleB:
      return payload_.integer == o.payload_.integer;
    case Kind::array:
      // A value without an Array is unequal even to another one without an Array.
      return kind_ == Kind::array && payload_.array != nullptr && o.payload_.array != nullptr &&
             payload_.array->equals(*o.payload_.array);
    default:
      return false;
  }
}

bool Dyn::equalsLoose(const Dyn& o) const {
  switch (o.kind_) {
    case Kind::text:
    case Kind::number:
    case Kind::boolean:
    case Kind::handleA:
    case Kind::handleB:
    case Kind::array:
      return equals(o);
    default: {
      // The kinds `equals` does not list compare their payload cells read as doubles.
      double mine;
      double theirs;
      std::memcpy(&mine, &payload_, sizeof mine);
      std::memcpy(&theirs, &o.payload_, sizeof theirs);
      // This compares doubles and not bytes, so a cell that reads as NaN is unequal even to an
      // identical one.
      return mine == theirs;
    }
  }
}

// ---- Ordering ----

namespace {

enum class Order { less, greater };

// With a NaN on either side both directions give false.
bool holds(Order order, double a, double b) { return order == Order::less ? a < b : a > b; }

bool orderedWithNumber(const Dyn& value, Order order, double x) {
  switch (value.kind()) {
    case Kind::number:
      return holds(order, value.numberValue(), x);
    case Kind::text:
      return isNumericTextValue(value) && holds(order, readNumber(textChars(value)), x);
    default:
      return false;
  }
}

bool orderedWithChars(const Dyn& value, Order order, const char* s) {
  s = orEmpty(s);
  // Two numeric sides compare by value, so '9' is less than '10'; by characters it would be
  // greater.
  if (isNumericText(s) && (value.kind() == Kind::number || isNumericTextValue(value))) {
    return orderedWithNumber(value, order, readNumber(s));
  }
  switch (value.kind()) {
    case Kind::text: {
      const Text* text = value.textPointer();
      int c = text != nullptr ? text->compare(s) : Text().compare(s);
      // This relies on Text::compare returning exactly -1 or 1; another negative or positive
      // result would satisfy neither test.
      return order == Order::less ? c == -1 : c == 1;
    }
    default:
      return false;
  }
}

bool orderedWithBoolean(const Dyn& value, Order order, bool b) {
  // false is less than true, and that is the whole order: a number is not compared with a boolean.
  switch (value.kind()) {
    case Kind::boolean:
      return holds(order, value.booleanValue() ? 1.0 : 0.0, b ? 1.0 : 0.0);
    default:
      return false;
  }
}

bool orderedWithArray(const Dyn& value, Order order, const Array& a) {
  switch (value.kind()) {
    case Kind::array: {
      const Array* mine = value.arrayPointer();
      if (mine == nullptr) return false;
      return order == Order::less ? mine->less(a) : mine->greater(a);
    }
    default:
      return false;
  }
}

// The kind of o picks the helper, and the helper then checks the kind of value. A pair without a
// rule is neither less nor greater, so a false from < says nothing about >.
bool orderedWithDyn(const Dyn& value, Order order, const Dyn& o) {
  switch (o.kind()) {
    case Kind::number:
      return orderedWithNumber(value, order, o.numberValue());
    case Kind::text:
      return orderedWithChars(value, order, textChars(o));
    case Kind::boolean:
      return orderedWithBoolean(value, order, o.booleanValue());
    case Kind::array:
      return o.arrayPointer() != nullptr && orderedWithArray(value, order, *o.arrayPointer());
    default:
      return false;
  }
}

}  // namespace

// Both directions run through one helper with Order as the only difference, so a rule changed
// there changes < and > together.
bool Dyn::operator<(double x) const { return orderedWithNumber(*this, Order::less, x); }
bool Dyn::operator<(bool b) const { return orderedWithBoolean(*this, Order::less, b); }
bool Dyn::operator<(const char* s) const { return orderedWithChars(*this, Order::less, s); }
bool Dyn::operator<(const Array& a) const { return orderedWithArray(*this, Order::less, a); }
bool Dyn::operator<(const Dyn& o) const { return orderedWithDyn(*this, Order::less, o); }
bool Dyn::operator>(double x) const { return orderedWithNumber(*this, Order::greater, x); }
bool Dyn::operator>(bool b) const { return orderedWithBoolean(*this, Order::greater, b); }
bool Dyn::operator>(const char* s) const { return orderedWithChars(*this, Order::greater, s); }
bool Dyn::operator>(const Array& a) const { return orderedWithArray(*this, Order::greater, a); }
bool Dyn::operator>(const Dyn& o) const { return orderedWithDyn(*this, Order::greater, o); }

// ---- Negation ----

bool Dyn::operator!() const {
  switch (kind_) {
    // The shift operators keep an integer in payload_.number too, so both kinds test the same
    // member.
    case Kind::integer:
    case Kind::number:
      return payload_.number == 0.0;  // a NaN is unequal to 0, so its negation is false
    case Kind::boolean:
      return payload_.boolean == 0;
    case Kind::text:
      return payload_.text == nullptr || payload_.text->length() == 0;
    case Kind::array:
      return payload_.array == nullptr || payload_.array->size() == 0;
    case Kind::handleA:
      return payload_.integer == 0;
    default:
      reportKindMismatch('!');
      return false;
  }
}

}  // namespace mg
