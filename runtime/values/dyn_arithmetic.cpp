// The arithmetic operators of Dyn: with a number, a Dyn, a character string, a Text or an
// Array on the right, their compound assignments, and the free forms with the Dyn on the
// right. Each family is one function with one switch over the kind that decides.
#include <cmath>
#include <string>

#include "runtime/arrays/array.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/dyn_support.hpp"

namespace mg {

using dyn_detail::isNumericTextValue;
using dyn_detail::orEmpty;
using dyn_detail::textChars;

namespace {

// One arithmetic step on a number: the operator families share it.
enum class Arith { add, subtract, multiply, divide, remainder };

// Edge cases follow double arithmetic and are not reported: 5 / 0 gives infinity and 0 / 0 gives
// NaN. The remainder comes from fmod, so it keeps fractions and takes the sign of a: 5.5 and 2
// give 1.5, -7 and 3 give -1, and a divisor of 0 gives NaN.
double apply(Arith op, double a, double b) {
  switch (op) {
    case Arith::add:
      return a + b;
    case Arith::subtract:
      return a - b;
    case Arith::multiply:
      return a * b;
    case Arith::divide:
      return a / b;
    case Arith::remainder:
      return std::fmod(a, b);
  }
  return 0.0;
}

// The value combined with x after boolean promotion; other kinds report `code` and give 0.
double arithmetic(Dyn& value, Arith op, double x, char code) {
  // The promotion acts on the value itself, so a boolean left operand stays a number afterwards
  // and the operators built on this cannot be const. A text is reported here even when it is
  // numeric: '12' + 3 gives 0, while '12' += 3 goes through compound and gives 15.
  value.promoteBoolean();
  if (value.kind() != Kind::number) {
    value.reportKindMismatch(code);
    return 0.0;
  }
  return apply(op, value.numberValue(), x);
}

// The compound assignments with a number: a boolean is promoted first, a numeric text
// becomes the number it reads combined with x, other kinds report `code` and stay.
void compound(Dyn& value, Arith op, double x, char code) {
  // Promotion has to come before the switch, because a boolean that reached it would land in
  // default and be reported.
  value.promoteBoolean();
  switch (value.kind()) {
    case Kind::number:
      value = Dyn(apply(op, value.numberValue(), x));
      return;
    case Kind::text:
      if (isNumericTextValue(value)) {
        value = Dyn(apply(op, value.toReal(), x));
        return;
      }
      value.reportKindMismatch(code);
      return;
    default:
      value.reportKindMismatch(code);
      return;
  }
}

// `*=` and `/=` with a Dyn: a boolean true changes nothing, false combines with 0.
void compoundScaling(Dyn& value, Arith op, const Dyn& o, char code) {
  switch (o.kind()) {
    case Kind::boolean:
      // With false, 5 *= false becomes 0 and 5 /= false becomes infinity. With true the kind of
      // the left value is not looked at, so even an array stays as it is without a report.
      if (!o.booleanValue()) compound(value, op, 0.0, code);
      return;
    case Kind::number:
    case Kind::text:
      compound(value, op, o.toReal(), code);
      return;
    default:
      value.reportKindMismatch(code);
      return;
  }
}

// `*`, `/` and `%` with a Dyn: a boolean o is promoted in place and counts as 1 or 0.
Dyn scaling(Dyn& value, Arith op, Dyn& o, char code) {
  switch (o.kind()) {
    case Kind::boolean:
    case Kind::number:
      // This must run before numberValue() is read. It changes the caller's operand: after 6 *
      // true the right side is the number 1, which is why o is taken by non-const reference.
      o.promoteBoolean();
      return Dyn(arithmetic(value, op, o.numberValue(), code));
    default:
      value.reportKindMismatch(code);
      return Dyn(0.0);
  }
}

// The buffer behind value + character string; one per thread, overwritten by each call.
std::string& concatenationBuffer() {
  thread_local std::string buffer;
  return buffer;
}

}  // namespace

// ---- Arithmetic ----

double Dyn::operator+(double x) { return arithmetic(*this, Arith::add, x, '+'); }
double Dyn::operator-(double x) { return arithmetic(*this, Arith::subtract, x, '-'); }
double Dyn::operator*(double x) { return arithmetic(*this, Arith::multiply, x, '*'); }
double Dyn::operator/(double x) { return arithmetic(*this, Arith::divide, x, '/'); }
double Dyn::operator%(double x) { return arithmetic(*this, Arith::remainder, x, '%'); }

// A left value that holds an Array is handled first, since it accepts a right side of any kind.
// Past that test the kind of o decides, and arithmetic checks the kind of the left value.
Dyn Dyn::operator+(const Dyn& o) {
  if (kind_ == Kind::array && payload_.array != nullptr) {
    if (const Array* other = o.arrayPointer(); other != nullptr) {
      return Dyn(Array(*payload_.array, *other));
    }
    // The push changes the left operand, so after a + 3 the array a itself holds the 3.
    payload_.array->push(o);
    return Dyn(*this);
  }
  switch (o.kind_) {
    case Kind::boolean:
      // false adds nothing, so the value is not even promoted
      if (o.payload_.boolean == 0) return Dyn(*this);
      return Dyn(arithmetic(*this, Arith::add, 1.0, '+'));
    case Kind::number:
      return Dyn(arithmetic(*this, Arith::add, o.payload_.number, '+'));
    case Kind::text:
      return Dyn(arithmetic(*this, Arith::add, o.toReal(), '+'));
    default:
      reportKindMismatch('+');
      return Dyn(0.0);
  }
}

// A difference needs an Array on both sides; a missing one is reported like a wrong kind.
// Subtracting false returns the value unpromoted and unchecked, and true subtracts 1, so 5 - true
// is 4.
Dyn Dyn::operator-(const Dyn& o) {
  switch (o.kind_) {
    case Kind::array:
      if (kind_ == Kind::array && payload_.array != nullptr && o.payload_.array != nullptr) {
        return Dyn(Array::difference(*payload_.array, *o.payload_.array));
      }
      reportKindMismatch('-');
      return Dyn(0.0);
    case Kind::boolean:
      if (o.payload_.boolean == 0) return Dyn(*this);
      return Dyn(arithmetic(*this, Arith::subtract, 1.0, '-'));
    case Kind::number:
      return Dyn(arithmetic(*this, Arith::subtract, o.payload_.number, '-'));
    case Kind::text:
      return Dyn(arithmetic(*this, Arith::subtract, o.toReal(), '-'));
    default:
      reportKindMismatch('-');
      return Dyn(0.0);
  }
}

Dyn Dyn::operator*(Dyn& o) { return scaling(*this, Arith::multiply, o, '*'); }
Dyn Dyn::operator/(Dyn& o) { return scaling(*this, Arith::divide, o, '/'); }
Dyn Dyn::operator%(Dyn& o) { return scaling(*this, Arith::remainder, o, '%'); }

// The result points into the buffer of this thread and holds until the next such call on the same
// thread, so a caller that keeps it must copy the characters first.
const char* Dyn::operator+(const char* s) {
  switch (kind_) {
    case Kind::text: {
      std::string& buffer = concatenationBuffer();
      std::string joined(textChars(*this));  // s may point into the buffer itself
      joined.append(orEmpty(s));
      buffer.swap(joined);
      return buffer.c_str();
    }
    default:
      reportKindMismatch('+');
      return "";
  }
}

Text Dyn::operator+(const Text& t) {
  switch (kind_) {
    case Kind::text:
      return Text(Text(textChars(*this)), t);
    default:
      reportKindMismatch('+');
      return Text();
  }
}

Array Dyn::operator+(const Array& a) {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) return Array(*payload_.array, a);
      // An array value without an Array counts as an empty one, so nothing is reported.
      return Array(Array(), a);
    default:
      reportKindMismatch('+');
      return Array();
  }
}

Array Dyn::operator-(const Array& a) {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) return Array::difference(*payload_.array, a);
      return Array();
    default:
      reportKindMismatch('-');
      return Array();
  }
}

// ---- Compound assignment ----

void Dyn::operator+=(double x) & { compound(*this, Arith::add, x, '>'); }
void Dyn::operator-=(double x) & { compound(*this, Arith::subtract, x, '<'); }
void Dyn::operator*=(double x) & { compound(*this, Arith::multiply, x, 'S'); }
void Dyn::operator/=(double x) & { compound(*this, Arith::divide, x, 'D'); }

void Dyn::operator+=(const Dyn& o) & {
  switch (o.kind_) {
    case Kind::boolean:
      if (o.payload_.boolean != 0) *this += 1.0;
      return;
    case Kind::number:
      *this += o.payload_.number;
      return;
    case Kind::text:
      *this += o.toReal();
      return;
    case Kind::array:
      if (kind_ == Kind::array && payload_.array != nullptr) {
        payload_.array->push(o);
        return;
      }
      reportKindMismatch('>');
      return;
    default:
      reportKindMismatch('>');
      return;
  }
}

void Dyn::operator-=(const Dyn& o) & {
  switch (o.kind_) {
    case Kind::boolean:
      if (o.payload_.boolean != 0) *this -= 1.0;
      return;
    case Kind::number:
      *this -= o.payload_.number;
      return;
    case Kind::array:
      if (kind_ == Kind::array && payload_.array != nullptr) {
        payload_.array->removeValue(o);
        return;
      }
      reportKindMismatch('<');
      return;
    default:
      reportKindMismatch('<');
      return;
  }
}

void Dyn::operator*=(const Dyn& o) & { compoundScaling(*this, Arith::multiply, o, 'S'); }
void Dyn::operator/=(const Dyn& o) & { compoundScaling(*this, Arith::divide, o, 'D'); }

void Dyn::operator+=(const Text& t) & {
  switch (kind_) {
    case Kind::text:
      if (payload_.text != nullptr) payload_.text->append(t);
      return;
    default:
      reportKindMismatch('>');
      return;
  }
}

void Dyn::operator+=(const char* s) & { *this += Text(s); }

void Dyn::operator+=(const Array& a) & {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) payload_.array->merge(a);
      return;
    default:
      reportKindMismatch('>');
      return;
  }
}

void Dyn::operator-=(const Array& a) & {
  switch (kind_) {
    case Kind::array:
      if (payload_.array != nullptr) payload_.array->difference(a);
      return;
    default:
      reportKindMismatch('<');
      return;
  }
}

// ---- Free operators with the Dyn on the right ----

double operator+(int n, Dyn& o) { return o + static_cast<double>(n); }
// Addition and multiplication give the same result either way round, so these four pairs swap the
// operands and use the member operator. A mismatch report and the in-place promotion of a boolean
// therefore apply to o.
double operator+(int n, Dyn&& o) { return o + static_cast<double>(n); }
double operator+(double x, Dyn& o) { return o + x; }
double operator+(double x, Dyn&& o) { return o + x; }
double operator*(int n, Dyn& o) { return o * static_cast<double>(n); }
double operator*(int n, Dyn&& o) { return o * static_cast<double>(n); }
double operator*(double x, Dyn& o) { return o * x; }
double operator*(double x, Dyn&& o) { return o * x; }

// Subtraction cannot be turned round, so the number becomes the left Dyn and the member operator-
// does the rest: 10 - o with o true gives 9.
Dyn operator-(int n, const Dyn& o) {
  Dyn value(n);
  return value - o;
}

Dyn operator-(double x, const Dyn& o) {
  Dyn value(x);
  return value - o;
}

Dyn operator/(int n, Dyn& o) {
  Dyn value(n);
  return value / o;
}

// Inside the body o is a named variable and therefore an lvalue, so n / o calls the overload
// taking Dyn& and not this one again.
Dyn operator/(int n, Dyn&& o) { return n / o; }

Dyn operator/(double x, Dyn& o) {
  Dyn value(x);
  return value / o;
}

Dyn operator/(double x, Dyn&& o) { return x / o; }

Dyn operator-(const Array& a, const Dyn& o) {
  Dyn value(a);
  return value - o;
}

// The Array inside o is passed to the constructor first and a second. Without one, o itself makes
// the report, as there is no Dyn on the left, and the result holds an empty Array.
Dyn operator+(const Array& a, const Dyn& o) {
  const Array* first = o.arrayPointer();
  if (first == nullptr) {
    o.reportKindMismatch('+');
    return Dyn(Array());
  }
  return Dyn(Array(*first, a));
}

Text operator+(const Text& t, const Dyn& o) { return Text(t, o.toText()); }

Text operator+(const char* s, const Dyn& o) { return Text(Text(s), o.toText()); }

Text& operator+=(Text& t, const Dyn& o) {
  t.append(o.toText());
  return t;
}

}  // namespace mg
