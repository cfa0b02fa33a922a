// The operators of Dyn. Each family is one function with one switch over the kind that
// decides, so the code reads like the table of the family.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/typed/typed_dyn.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/globals.hpp"

namespace mg {

namespace {

// Truncation toward zero to 32 bits; a NaN or a real outside the 64-bit range gives 0
// instead of undefined behaviour, everything else keeps its low 32 bits.
int32_t truncated(double d) {
    // The range test is written negated so that a NaN, which fails both comparisons, gives 0. The
    // upper limit is excluded because 2 to the power 63 does not fit an int64_t, and converting it
    // would be undefined.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    // Going through the unsigned types drops the high bits: 4294967297.0 gives 1 and 3000000000.0
    // gives -1294967296. The fraction goes first, so -1.9 gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d))));
}

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

// The characters of a text value, "" when it holds no Text.
const char* textChars(const Dyn& value) {
    // The characters are not copied here, so code that may change or move the value while it needs
    // them takes its own copy first, as operator[] does with a text key.
    const Text* text = value.textPointer();
    return text != nullptr ? text->chars() : "";
}

// A text value whose characters pass the numeric-text test.
bool isNumericTextValue(const Dyn& value) {
    return value.kind() == Kind::text && isNumericText(textChars(value));
}

// The number a numeric text reads (strtod, so "12e" reads 12 and "" reads 0).
double readNumber(const char* s) { return std::strtod(s, nullptr); }

enum class Order { less, greater };

// Both comparisons are strict, and a NaN on either side makes both false.
bool holds(Order order, double a, double b) { return order == Order::less ? a < b : a > b; }

// One arithmetic step on a number: the operator families share it.
enum class Arith { add, subtract, multiply, divide, remainder };

// Results follow double arithmetic without a report, so 5 / 0 is infinity and 0 / 0 is NaN. fmod
// keeps the fraction and the sign of a: 7.5 and 2 give 1.5, -7 and 3 give -1, and a divisor of 0
// gives NaN.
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
    // The caller's value is itself promoted, so a boolean left operand is a number after the
    // operator has run. That is why the arithmetic members are not const.
    value.promoteBoolean();
    // A numeric text is turned away too: '12' + 3 reports and gives 0, whereas '12' += 3 goes
    // through compound and gives 15.
    if (value.kind() != Kind::number) {
        value.reportKindMismatch(code);
        return 0.0;
    }
    return apply(op, value.numberValue(), x);
}

// The compound assignments with a number: a boolean is promoted first, a numeric text
// becomes the number it reads combined with x, other kinds report `code` and stay.
void compound(Dyn& value, Arith op, double x, char code) {
    // Done before the switch, where a boolean would otherwise fall into default and be reported:
    // true += 2 becomes the number 3.
    value.promoteBoolean();
    switch (value.kind()) {
        case Kind::number:
            // x is a copy, so it keeps its value when it came from the Dyn being replaced, as in d
            // += d.
            value = Dyn(apply(op, value.numberValue(), x));
            return;
        case Kind::text:
            // The kind changes with the assignment: the text '12' with += 3 becomes the number 15
            // and not a text.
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
            // A true skips compound altogether, so the left value is not promoted and its kind is
            // not checked. A false goes through: 5 *= false gives 0 and 5 /= false gives infinity.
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
            // This runs before numberValue() so that a boolean is read as 1 or 0. The caller's
            // operand stays a number afterwards, which is why o is not const.
            o.promoteBoolean();
            return Dyn(arithmetic(value, op, o.numberValue(), code));
        // A text lands here even when it is numeric, unlike in compoundScaling, where o.toReal()
        // reads it.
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

// ---- Equality ----

bool Dyn::operator==(double x) const {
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
            // For a number the cell is its value: 0.0 and -0.0 equal false, and a NaN equals true
            // because it is unequal to 0.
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
    // At least one side is not numeric here. A number is then unequal to the string, a text is
    // compared by its characters, and a missing Text equals just the empty string.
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

bool Dyn::equals(const Dyn& o) const {
    // The kind of o turns it into a plain operand for the typed overloads above, so the sides are
    // not interchangeable: the number 5 against true is equal through the bool overload, while
    // true against the number 5 is unequal through the double overload.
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
            // Both Arrays must be present, so two array values without one are unequal.
            return kind_ == Kind::array && payload_.array != nullptr && o.payload_.array != nullptr &&
                   payload_.array->equals(*o.payload_.array);
        default:
            return false;
    }
}

bool Dyn::equalsLoose(const Dyn& o) const {
    // These kinds get exactly the answer of equals. The list has to stay in step with the cases
    // there, or a kind that equals handles would be compared by its raw cell instead.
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
            return mine == theirs;
        }
    }
}

// ---- Ordering ----

namespace {

bool orderedWithNumber(const Dyn& value, Order order, double x) {
    switch (value.kind()) {
        case Kind::number:
            return holds(order, value.numberValue(), x);
        case Kind::text:
            // The numeric test guards the read: without it strtod would turn a text such as 'abc'
            // into 0, and it would count as less than 1.
            return isNumericTextValue(value) && holds(order, readNumber(textChars(value)), x);
        default:
            return false;
    }
}

bool orderedWithChars(const Dyn& value, Order order, const char* s) {
    s = orEmpty(s);
    // With both sides numeric the values decide, so '9' is less than '10', although by characters
    // '9' comes after '1'.
    if (isNumericText(s) && (value.kind() == Kind::number || isNumericTextValue(value))) {
        return orderedWithNumber(value, order, readNumber(s));
    }
    switch (value.kind()) {
        case Kind::text: {
            const Text* text = value.textPointer();
            int c = text != nullptr ? text->compare(s) : Text().compare(s);
            // The tests want exactly -1 and 1 from Text::compare; a result of larger magnitude
            // would make both < and > false.
            return order == Order::less ? c == -1 : c == 1;
        }
        default:
            return false;
    }
}

bool orderedWithBoolean(const Dyn& value, Order order, bool b) {
    // Booleans are ordered against booleans alone, with false below true. A number against a
    // boolean is neither less nor greater, although operator==(bool) can call the pair equal.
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

bool orderedWithDyn(const Dyn& value, Order order, const Dyn& o) {
    // The kind of o chooses the helper, then the helper checks the kind of value. Pairs without a
    // rule give false in both directions, so !(a < b) does not mean that a is greater or equal.
    switch (o.kind()) {
        case Kind::number:
            return orderedWithNumber(value, order, o.numberValue());
        case Kind::text:
            return orderedWithChars(value, order, textChars(o));
        case Kind::boolean:
            return orderedWithBoolean(value, order, o.booleanValue());
        case Kind::array:
            // The null test must stay on the left, since the right side dereferences the pointer.
            return o.arrayPointer() != nullptr && orderedWithArray(value, order, *o.arrayPointer());
        default:
            return false;
    }
}

}  // namespace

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
            // Kinds without a case, handleB among them, are reported and answer false whatever
            // their payload holds.
            reportKindMismatch('!');
            return false;
    }
}

// ---- Arithmetic ----

double Dyn::operator+(double x) { return arithmetic(*this, Arith::add, x, '+'); }
double Dyn::operator-(double x) { return arithmetic(*this, Arith::subtract, x, '-'); }
double Dyn::operator*(double x) { return arithmetic(*this, Arith::multiply, x, '*'); }
double Dyn::operator/(double x) { return arithmetic(*this, Arith::divide, x, '/'); }
double Dyn::operator%(double x) { return arithmetic(*this, Arith::remainder, x, '%'); }

// A left value with an Array is settled first because it takes a right side of any kind. After
// that the kind of o decides, and it is arithmetic that rejects an unsuitable left value.
Dyn Dyn::operator+(const Dyn& o) {
    if (kind_ == Kind::array && payload_.array != nullptr) {
        if (const Array* other = o.arrayPointer(); other != nullptr) {
            return Dyn(Array(*payload_.array, *other));
        }
        // The left operand itself grows: after a + 3 the array a holds the 3, and so does the
        // result.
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
            // A text may stand on the right but not on the left: 3 + '4' gives 7, while '3' + 4
            // reports and gives 0.
            return Dyn(arithmetic(*this, Arith::add, o.toReal(), '+'));
        default:
            reportKindMismatch('+');
            return Dyn(0.0);
    }
}

Dyn Dyn::operator-(const Dyn& o) {
    switch (o.kind_) {
        case Kind::array:
            if (kind_ == Kind::array && payload_.array != nullptr && o.payload_.array != nullptr) {
                return Dyn(Array::difference(*payload_.array, *o.payload_.array));
            }
            reportKindMismatch('-');
            return Dyn(0.0);
        case Kind::boolean:
            // As in operator+, false returns the value unpromoted and without a check of its kind;
            // true subtracts 1, so 5 - true is 4.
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

// The returned pointer leads into the per-thread buffer and is good until the next call on the
// same thread, so characters that are needed longer must be copied.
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
            // Unlike the overload for a character string, this builds a Text of its own, so the
            // result does not depend on the shared buffer.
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
            return Array(Array(), a);
        default:
            reportKindMismatch('+');
            return Array();
    }
}

Array Dyn::operator-(const Array& a) {
    switch (kind_) {
        case Kind::array:
            // The static difference with two arguments builds a new result; operator-= uses the
            // member with one argument, which is called on the value's own Array.
            if (payload_.array != nullptr) return Array::difference(*payload_.array, a);
            return Array();
        default:
            reportKindMismatch('-');
            return Array();
    }
}

// ---- Compound assignment ----

void Dyn::operator+=(double x) { compound(*this, Arith::add, x, '>'); }
void Dyn::operator-=(double x) { compound(*this, Arith::subtract, x, '<'); }
void Dyn::operator*=(double x) { compound(*this, Arith::multiply, x, 'S'); }
void Dyn::operator/=(double x) { compound(*this, Arith::divide, x, 'D'); }

// A number, a text or a true ends in operator+=(double), where the kind of the left value is
// checked. A false skips that check, so nothing is reported even for a left value that cannot be
// added to.
void Dyn::operator+=(const Dyn& o) {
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
                // o is pushed as one element, which nests the array; operator+=(const Array&)
                // merges instead.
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

void Dyn::operator-=(const Dyn& o) {
    switch (o.kind_) {
        case Kind::boolean:
            if (o.payload_.boolean != 0) *this -= 1.0;
            return;
        case Kind::number:
            *this -= o.payload_.number;
            return;
        case Kind::array:
            if (kind_ == Kind::array && payload_.array != nullptr) {
                // removeValue receives o as a single value, whereas operator-=(const Array&) takes
                // the difference with the whole Array.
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

void Dyn::operator*=(const Dyn& o) { compoundScaling(*this, Arith::multiply, o, 'S'); }
void Dyn::operator/=(const Dyn& o) { compoundScaling(*this, Arith::divide, o, 'D'); }

void Dyn::operator+=(const Text& t) {
    switch (kind_) {
        case Kind::text:
            if (payload_.text != nullptr) payload_.text->append(t);
            return;
        default:
            reportKindMismatch('>');
            return;
    }
}

// The Text wrapper selects the overload above; adding s directly would call this operator again
// without end.
void Dyn::operator+=(const char* s) { *this += Text(s); }

void Dyn::operator+=(const Array& a) {
    switch (kind_) {
        case Kind::array:
            if (payload_.array != nullptr) payload_.array->merge(a);
            return;
        default:
            reportKindMismatch('>');
            return;
    }
}

void Dyn::operator-=(const Array& a) {
    switch (kind_) {
        case Kind::array:
            if (payload_.array != nullptr) payload_.array->difference(a);
            return;
        default:
            reportKindMismatch('<');
            return;
    }
}

// ---- Shifts ----

void Dyn::operator<<=(int n) {
    switch (kind_) {
        case Kind::integer: {
            // The shift works on unsigned bits, where pushing a 1 into the top bit is defined; the
            // cast back gives the signed reading, so 1 shifted by 31 becomes -2147483648. The mask
            // keeps the count between 0 and 31, so a count of 32 shifts by 0.
            uint32_t bits = static_cast<uint32_t>(truncated(payload_.number));
            payload_.number = static_cast<double>(static_cast<int32_t>(bits << (n & 31)));
            return;
        }
        default:
            reportKindMismatch('<');
            return;
    }
}

void Dyn::operator>>=(int n) {
    switch (kind_) {
        case Kind::integer: {
            // A negative v is complemented, shifted as a non-negative number and complemented
            // back: for -5 by 1, ~v is 4, 4 >> 1 is 2 and ~2 is -3. The result is thus rounded
            // down and not toward zero.
            int32_t v = truncated(payload_.number);
            // An arithmetic shift: the sign bit is copied in from the left.
            int32_t shifted = v >= 0 ? v >> (n & 31) : ~(~v >> (n & 31));
            payload_.number = static_cast<double>(shifted);
            return;
        }
        default:
            reportKindMismatch('>');
            return;
    }
}

// ---- Bitwise and logical operators ----

int32_t Dyn::operator&(int n) const {
    return kind_ == Kind::number ? (truncated(payload_.number) & n) : 0;
}

int32_t Dyn::operator&(double x) const {
    return kind_ == Kind::number ? (truncated(x) & truncated(payload_.number)) : 0;
}

int32_t Dyn::operator&(const Dyn& o) const {
    if (kind_ == Kind::number && o.kind_ == Kind::number) {
        return truncated(payload_.number) & truncated(o.payload_.number);
    }
    return 0;
}

int32_t Dyn::operator|(int n) const {
    return kind_ == Kind::number ? (n | truncated(payload_.number)) : n;
}

int32_t Dyn::operator|(double x) const {
    return kind_ == Kind::number ? (truncated(x) | truncated(payload_.number)) : truncated(x);
}

int32_t Dyn::operator|(const Dyn& o) const {
    // A side that is not a number counts as no bits: 6 | 1 is 7, a text | 6 is 6, and two sides
    // without a number give 0.
    bool mine = kind_ == Kind::number;
    bool theirs = o.kind_ == Kind::number;
    if (mine && theirs) return truncated(o.payload_.number) | truncated(payload_.number);
    if (theirs) return truncated(o.payload_.number);
    return mine ? truncated(payload_.number) : 0;
}

// An overloaded && or || has both operands evaluated before the call, so the right side is not
// skipped as with the built-in operators; only its isTrue() is.
bool Dyn::operator&&(const Dyn& o) const { return isTrue() && o.isTrue(); }
bool Dyn::operator&&(int n) const { return isTrue() && n != 0; }
// Truncation makes an x strictly between -1 and 1 count as false, 0.5 included, and a NaN too.
bool Dyn::operator&&(double x) const { return isTrue() && truncated(x) != 0; }
bool Dyn::operator||(const Dyn& o) const { return isTrue() || o.isTrue(); }
bool Dyn::operator||(int n) const { return isTrue() || n != 0; }
bool Dyn::operator||(double x) const { return isTrue() || truncated(x) != 0; }

// ---- Array append and the Array inside an array value ----

Array& Dyn::operator<<(const Dyn& o) {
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
    // The caller needs some Array to refer to even after a failure. This one is shared, so it is
    // cleared each time, and whatever is appended to it lasts only until the next failed append.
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
            return payload_.array != nullptr ? payload_.array->pop() : Dyn(false);
        default:
            reportKindMismatch('O');
            return Dyn(false);
    }
}

void Dyn::reset() {
    // This and the following array methods ask arrayPointer and make no report themselves. Without
    // an Array a change is skipped and a read returns its fallback: false for elements, an empty
    // text or -1 for keys, an empty Array for slice and 0 for sum.
    if (Array* a = arrayPointer()) a->reset();
}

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

Text Dyn::trim() const {
    // The five copying methods work on the Text alone and give an empty Text when there is none; a
    // number is not turned into text first.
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
            // slot is the access that store also writes through, item the one for const values.
            // The Dyn is returned by value, so elements are set with store.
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
    // The kind of the key decides first. Numbers are truncated toward zero: 2.9 finds index 2 and
    // a NaN index 0. A text such as '3' stays a name here, and a boolean key is reported and gives
    // false.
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
                Dyn copy(o);  // o may be an element that the store moves
                payload_.array->slot(i) = std::move(copy);
            }
            return;
        case Kind::text:
            if (payload_.text != nullptr && o.textPointer() != nullptr) {
                // o may be this very value, so its Text is copied before setCharAt changes the
                // original.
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
                Text replacement(t);  // t may be this value's own Text
                payload_.text->setCharAt(i, replacement);
            }
            return;
        default:
            // The Dyn argument selects the general overload, which handles arrays and reports the
            // rest; t alone would come back here.
            store(i, Dyn(t));
            return;
    }
}

void Dyn::store(int32_t i, const char* s) { store(i, Text(s)); }

// ---- Printing with a line end ----

void Dyn::printLine() const {
    switch (kind_) {
        case Kind::array:
            if (payload_.array != nullptr) {
                payload_.array->print();
                return;
            }
            break;
        case Kind::intArray:
        case Kind::realArray:
            // printTypedLong answers whether it has dealt with the value; on false the text form
            // below is printed instead.
            if (printTypedLong(*this)) return;
            break;
        default:
            break;
    }
    std::fputs(toChars(), stdout);
    std::fputs("\n", stdout);
    // Flushing on each call gets the line out before whatever the program does next.
    std::fflush(stdout);
}

// ---- Free operators ----

double operator+(int n, Dyn& o) { return o + static_cast<double>(n); }
// The order does not matter for + and *, so these turn the operands round; a report and the
// promotion of a boolean therefore happen on o.
double operator+(int n, Dyn&& o) { return o + static_cast<double>(n); }
double operator+(double x, Dyn& o) { return o + x; }
double operator+(double x, Dyn&& o) { return o + x; }
double operator*(int n, Dyn& o) { return o * static_cast<double>(n); }
double operator*(int n, Dyn&& o) { return o * static_cast<double>(n); }
double operator*(double x, Dyn& o) { return o * x; }
double operator*(double x, Dyn&& o) { return o * x; }

// The left number becomes a Dyn so that the member operator- can handle the right side: 10 - true
// is 9, and an array on the right is reported and gives 0.
Dyn operator-(int n, const Dyn& o) {
    Dyn value(n);
    return value - o;
}

Dyn operator-(double x, const Dyn& o) {
    Dyn value(x);
    return value - o;
}

// o must be modifiable because value / o promotes a boolean in place: 6 / true is 6 and leaves o
// as the number 1.
Dyn operator/(int n, Dyn& o) {
    Dyn value(n);
    return value / o;
}

// A named rvalue reference is an lvalue in an expression, so this reaches the Dyn& overload above
// and does not call itself.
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

Dyn operator+(const Array& a, const Dyn& o) {
    const Array* first = o.arrayPointer();
    // There is no Dyn on the left to make the report, so o makes it, and the caller still gets an
    // array value, an empty one.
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

// The bit operators are symmetric, so the member form with o on the left gives the same result; a
// Dyn that is not a number still counts as no bits.
int32_t operator&(int n, const Dyn& o) { return o & n; }
int32_t operator&(double x, const Dyn& o) { return o & x; }
int32_t operator|(int n, const Dyn& o) { return o | n; }
int32_t operator|(double x, const Dyn& o) { return o | x; }
// Swapping the sides changes nothing for && and || either, since both operands are already
// evaluated when the call is made.
bool operator&&(int n, const Dyn& o) { return o && n; }
bool operator&&(double x, const Dyn& o) { return o && x; }
bool operator||(int n, const Dyn& o) { return o || n; }
bool operator||(double x, const Dyn& o) { return o || x; }

}  // namespace mg
