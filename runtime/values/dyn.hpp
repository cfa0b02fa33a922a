// Dyn: a tagged value, a kind code plus one 8-byte payload cell.
//
// Contract:
// - Kinds (codes in parentheses): none (0), number (2, a double), boolean (6, a byte 0/1),
//   text (16, an owned heap Text), array (32, an owned heap Array), pair (34, an owned heap
//   key Text plus value Dyn), handleA (40) and handleB (41) (a 32-bit integer), object (50,
//   an opaque shared pointer), intArray (60) and realArray (61) (shared heap typed arrays).
//   The codes 1 (int), 3 (natural), 4 (real) and 33 exist only as element kinds of the
//   typed arrays or as kinds a few operations recognise; nothing here makes them.
// - Ownership: text, array and pair payloads belong to their Dyn; copies are deep, and the
//   new value is copied before the old payload is released, so assigning a value to itself
//   or to an element of its own array is safe. object, intArray and realArray payloads are
//   shared and never released by any Dyn, except a typed array given to `owning`: the Dyns
//   holding it (that value, its `object` copies, objects made of its pointer) share it,
//   and the last of them to go releases it.
// - Lifetimes of what the conversions hand out: `toChars` of a text value points into its
//   Text (valid while the value holds that text unchanged); of a number, a boolean or an
//   array into the thread's `conversionBuffer` (valid until the next such conversion on
//   the thread); of a pair what its value gives; every other kind gives a constant
//   ("Object", "false"). `toText` is the owning form: a Text of its own.
// - `asArray` of a value that holds no array hands out a new Array the caller must
//   delete; `arrayOrEmpty` is the form that hands out nothing to release.
// - Copy rule: number, boolean, text, array, pair, handleA and handleB copy to the same
//   kind; every other kind (none included) copies to an `object` sharing the payload. A
//   move follows the same rule, so moving is never observably different from copying.
// - Nothing throws. A kind an operation cannot handle is reported on standard output (see
//   reports.hpp) and the operation goes on with a neutral result: 0, false, the empty text.
//   Memory exhaustion propagates as std::bad_alloc.
// - Characters from `toChars` of a number, a boolean or an array live in `conversionBuffer`
//   (globals.hpp), the calling thread's own, and are overwritten by the next such
//   conversion on the thread: copy them at once.
// - Construction: every integer type and both floating types make a number, bool makes a
//   boolean, a character string a text. Any other pointer is refused at compile time, so
//   that `Dyn d = &x` cannot quietly become the boolean true.
#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

#include "text.hpp"

namespace mg {

class Array;
class IntArray;
class RealArray;

// The integer types a Dyn takes as a number: every integral type but bool (which makes a
// boolean) — char, 64-bit and unsigned types included.
template <class T>
concept DynInteger = std::integral<T> && !std::same_as<T, bool>;

// The kind codes. The code 1 is spelled `integer` because `int` is a keyword; the code 33
// has no name of its own and is spelled `arrayAlias`.
enum class Kind : uint32_t {
  none = 0,
  integer = 1,
  number = 2,
  natural = 3,
  real = 4,
  boolean = 6,
  text = 16,
  array = 32,
  arrayAlias = 33,
  pair = 34,
  handleA = 40,
  handleB = 41,
  object = 50,
  intArray = 60,
  realArray = 61,
};

// A tagged dynamic value: a kind and one payload (see the contract at the top of this file).
class Dyn {
 public:
  // The heap object of a `pair` value: a key and a value, both owned.
  struct Pair {
    Text key;    // the pair's key
    Dyn* value;  // the pair's value, owned
  };

  // The one way a Dyn reaches the typed arrays without depending on them: the typed-
  // array code fills these in when it is linked in, so a program without typed arrays
  // does not link them. A hook left null makes `size` give 0, stream insertion report
  // that kind as one that cannot be printed, and `printLine` print its toChars.
  struct TypedHooks {
    // The number of elements.
    int32_t (*intArraySize)(const IntArray*) = nullptr;
    int32_t (*realArraySize)(const RealArray*) = nullptr;
    // The short form to a stream.
    void (*printIntArray)(std::ostream&, const IntArray*) = nullptr;
    void (*printRealArray)(std::ostream&, const RealArray*) = nullptr;
    // The long form to standard output at a nesting level.
    void (*printIntArrayLong)(const IntArray*, int32_t level) = nullptr;
    void (*printRealArrayLong)(const RealArray*, int32_t level) = nullptr;
  };
  // The hooks in force (see the thread policy in runtime.hpp).
  static TypedHooks typedHooks;

  // Kind none.
  constexpr Dyn() noexcept : kind_(Kind::none), payload_{} {}
  // A boolean.
  constexpr Dyn(bool value) noexcept : kind_(Kind::boolean), payload_{} { payload_.boolean = value ? 1 : 0; }
  // The numeric constructors all give a `number` holding the value as a double; a 64-bit
  // integer becomes the nearest double. A char is a number too: Dyn('a') is 97.
  template <DynInteger T>
  constexpr Dyn(T value) noexcept : Dyn(static_cast<double>(value)) {}
  constexpr Dyn(float value) noexcept : Dyn(static_cast<double>(value)) {}
  constexpr Dyn(double value) noexcept : kind_(Kind::number), payload_{} { payload_.number = value; }
  // Pointers other than character strings and Arrays would convert to bool.
  template <class T>
  requires(!std::same_as<std::remove_cv_t<T>, char> && !std::same_as<std::remove_cv_t<T>, Array>) Dyn(T*)
  = delete;
  template <class T, class C>
  Dyn(T C::*) = delete;
  // REQUIRES: s is null (gives the empty text) or NUL-terminated.
  Dyn(const char* s);
  Dyn(const Text& t);
  // Takes over t's characters (t is left empty).
  Dyn(Text&& t);
  // A copy of the Array (its cursor at 0). A null pointer gives an empty Array.
  Dyn(const Array& a);
  Dyn(const Array* a);
  Dyn(const Dyn& other);
  Dyn(Dyn&& other) noexcept;
  ~Dyn();

  // Assigning any value the constructors accept goes through them: `d = 5` makes a number.
  Dyn& operator=(const Dyn& other) &;
  Dyn& operator=(Dyn&& other) & noexcept;

  // A handleA, a handleB or an object value holding the payload given.
  static Dyn makeHandleA(int32_t value) noexcept;
  static Dyn makeHandleB(int32_t value) noexcept;
  static Dyn makeObject(void* pointer) noexcept;
  // A `pair` value owning copies of key and value.
  static Dyn makePair(const Text& key, const Dyn& value);
  // A `text` value that takes ownership of *text, without a copy (how line files are
  // built from `Text::makeHeap` blocks).
  // REQUIRES: text was made by `new` or `Text::makeHeap` and is owned by nothing else.
  static Dyn adoptText(Text* text) noexcept;

  // The kind, and its code.
  Kind kind() const noexcept { return kind_; }
  uint32_t kindCode() const noexcept { return static_cast<uint32_t>(kind_); }

  // ---- Payload access; each is 0/null/false when the kind differs. ----
  double numberValue() const noexcept { return kind_ == Kind::number ? payload_.number : 0.0; }
  bool booleanValue() const noexcept { return kind_ == Kind::boolean && payload_.boolean != 0; }
  // The owned payloads: a const value gives const access only.
  Text* textPointer() noexcept { return kind_ == Kind::text ? payload_.text : nullptr; }
  const Text* textPointer() const noexcept { return kind_ == Kind::text ? payload_.text : nullptr; }
  Array* arrayPointer() noexcept { return kind_ == Kind::array ? payload_.array : nullptr; }
  const Array* arrayPointer() const noexcept { return kind_ == Kind::array ? payload_.array : nullptr; }
  Pair* pairPointer() noexcept { return kind_ == Kind::pair ? payload_.pair : nullptr; }
  const Pair* pairPointer() const noexcept { return kind_ == Kind::pair ? payload_.pair : nullptr; }
  // The shared payloads, which no Dyn owns (see the contract).
  IntArray* intArrayPointer() const noexcept {
    return kind_ == Kind::intArray ? static_cast<IntArray*>(payload_.pointer) : nullptr;
  }
  RealArray* realArrayPointer() const noexcept {
    return kind_ == Kind::realArray ? static_cast<RealArray*>(payload_.pointer) : nullptr;
  }
  int32_t handleAValue() const noexcept { return kind_ == Kind::handleA ? payload_.integer : 0; }
  int32_t handleBValue() const noexcept { return kind_ == Kind::handleB ? payload_.integer : 0; }
  void* objectPointer() const noexcept { return kind_ == Kind::object ? payload_.pointer : nullptr; }

  // ---- Conversions and tests; none changes the value. ----
  // number: truncated toward zero; boolean: 0 or 1; text: its real value truncated;
  // other kinds: 0. A real outside the 64-bit range or a NaN gives 0.
  int32_t toInt() const;
  // number: the double; text: the text's real value; other kinds, booleans included: 0.0.
  // (A boolean converts to 1 as an int but to 0.0 as a real.)
  double toReal() const;
  // As `toReal`, then to 64 bits; doubles from 2^63 up keep their full value.
  uint64_t toNatural() const;
  // Never null. See the contract for how long the characters stay valid.
  const char* toChars() const;
  // A boolean false gives the empty text; everything else the characters of `toChars`.
  Text toText() const;
  // boolean: its value; number: not 0 (a NaN is true); text: reads "true" in any case.
  bool isTrue() const;
  // The test that ends cursor walks: a number equal to -1, false, an empty text, an empty
  // array, a null pair/handle/object payload, and every kind without a meaning here.
  bool isEmpty() const;
  // A number, or a text whose characters pass `isNumericText`.
  bool isNumeric() const;
  // int 32; number, natural, real 64; boolean and pair 1; text its length; array its
  // element count; typed arrays their element count; other kinds report and give 0.
  int32_t size() const;
  // The Array of an `array` value (still owned by this value); for any other kind a new
  // empty Array that the caller owns and deletes.
  Array* asArray() const;
  // The Array of an `array` value, or a constant empty Array of the runtime for any other
  // kind: nothing to release. Valid while the value holds that array.
  const Array& arrayOrEmpty() const noexcept;
  // A boolean becomes the number 1 or 0; other kinds are left alone.
  void promoteBoolean() noexcept;

  // Prints "Dyn error code %c, type mismatch, current #%u\n" with this value's kind code.
  void reportKindMismatch(char code) const;

  friend void swap(Dyn& a, Dyn& b) noexcept {
    Kind k = a.kind_;
    a.kind_ = b.kind_;
    b.kind_ = k;
    Payload p = a.payload_;
    a.payload_ = b.payload_;
    b.payload_ = p;
  }

  // ---- operators: dyn_comparison.cpp, dyn_arithmetic.cpp, dyn_bitwise.cpp,
  // dyn_containers.cpp ----
  // Operator contract. The left operand is "the value". x is a number (any integer type,
  // taken as the nearest double, or a double), s a character string, t a Text, a an
  // Array, o another Dyn.
  // - A text value whose characters pass `isNumericText` compares with numbers and numeric
  //   strings as the number it reads ('3' == 3, but '3.0' is not numeric, so not 3).
  // - Arithmetic and compound assignment first turn a boolean value into the number 1 or
  //   0, and it stays a number afterwards; `*`, `/` and `%` with a Dyn right operand
  //   promote a boolean right operand too, which is why they take it by non-const
  //   reference (temporaries are accepted by the `&&` overloads).
  // - A kind an operator cannot handle prints "Dyn error code %c, type mismatch, current
  //   #%u\n" with the operator's code character, and the operation goes on with a neutral
  //   result: the number 0, false, the empty text, an empty Array, or the value unchanged.
  // - Operations marked REQUIRES an array value change nothing and give false, 0 or an
  //   empty result on other kinds, without a report.

  // Equality; `!=` is the negation of each form.
  template <DynInteger T>
  bool operator==(T x) const {
    return *this == static_cast<double>(x);
  }
  bool operator==(double x) const;
  // A text by its truth (non-empty, and a numeric text must not be 0), an array by
  // whether it has elements, a boolean by its byte, any other kind by whether its payload
  // read as a double is not 0.
  bool operator==(bool b) const;
  // REQUIRES: s is null (counts as the empty string) or NUL-terminated.
  bool operator==(const char* s) const;
  bool operator==(const Text& t) const { return *this == t.chars(); }
  // Only an array value can equal an Array (element-wise, keys included).
  bool operator==(const Array& a) const;
  // The same as `equals`.
  bool operator==(const Dyn& o) const { return equals(o); }
  template <DynInteger T>
  bool operator!=(T x) const {
    return !(*this == x);
  }
  bool operator!=(double x) const { return !(*this == x); }
  bool operator!=(bool b) const { return !(*this == b); }
  bool operator!=(const char* s) const { return !(*this == s); }
  bool operator!=(const Text& t) const { return !(*this == t); }
  bool operator!=(const Array& a) const { return !(*this == a); }
  bool operator!=(const Dyn& o) const { return !equals(o); }
  // By o's kind: text as its characters, number as its double, boolean as its byte,
  // handles by their integers, array element-wise when the value is an array too. For
  // any other kind of o, `equals` gives false while `equalsLoose` compares the two
  // payloads read as doubles.
  bool equals(const Dyn& o) const;
  bool equalsLoose(const Dyn& o) const;

  // Ordering; there is no `<=` or `>=`. Kinds without an order give false both ways.
  template <DynInteger T>
  bool operator<(T x) const {
    return *this < static_cast<double>(x);
  }
  bool operator<(double x) const;
  bool operator<(bool b) const;
  bool operator<(const char* s) const;
  bool operator<(const Text& t) const { return *this < t.chars(); }
  bool operator<(const Array& a) const;
  bool operator<(const Dyn& o) const;
  template <DynInteger T>
  bool operator>(T x) const {
    return *this > static_cast<double>(x);
  }
  bool operator>(double x) const;
  bool operator>(bool b) const;
  bool operator>(const char* s) const;
  bool operator>(const Text& t) const { return *this > t.chars(); }
  bool operator>(const Array& a) const;
  bool operator>(const Dyn& o) const;

  // int and number: equal to 0 (a NaN is not); boolean: not its value; text: empty;
  // array: no elements; handleA: payload 0; other kinds report '!' and give false.
  bool operator!() const;

  // Arithmetic with a number on the right: a double. The value must be a number (after
  // boolean promotion); otherwise the operator's code is reported and the result is 0.
  template <DynInteger T>
  double operator+(T x) {
    return *this + static_cast<double>(x);
  }
  double operator+(double x);
  template <DynInteger T>
  double operator-(T x) {
    return *this - static_cast<double>(x);
  }
  double operator-(double x);
  template <DynInteger T>
  double operator*(T x) {
    return *this * static_cast<double>(x);
  }
  double operator*(double x);
  template <DynInteger T>
  double operator/(T x) {
    return *this / static_cast<double>(x);
  }
  // Floating-point division: a zero divisor gives an infinity or a NaN, not a report.
  double operator/(double x);
  template <DynInteger T>
  double operator%(T x) {
    return *this % static_cast<double>(x);
  }
  // fmod.
  double operator%(double x);

  // Arithmetic with a Dyn on the right. A boolean o counts as 1 or 0 (plus and minus with
  // false give a copy of the value), a text o as its real value for `+` and `-` only.
  // An array value `+` o: with an array o the concatenation; with any other o, o is
  // pushed onto the value's own Array and the result is a copy of the value. An array
  // value `-` an array o: the value's elements that o does not contain.
  Dyn operator+(const Dyn& o);
  Dyn operator-(const Dyn& o);
  Dyn operator*(Dyn& o);
  Dyn operator*(Dyn&& o) { return *this * o; }
  Dyn operator/(Dyn& o);
  Dyn operator/(Dyn&& o) { return *this / o; }
  Dyn operator%(Dyn& o);
  Dyn operator%(Dyn&& o) { return *this % o; }

  // A text value's characters followed by s. The characters live in a buffer of the
  // runtime that the next such call on the same thread overwrites: copy them at once.
  // Other kinds report '+' and give "".
  // REQUIRES: s is null or NUL-terminated.
  const char* operator+(const char* s);
  // The same as a new Text.
  Text operator+(const Text& t);
  // An array value: its elements followed by a's (a merge); other kinds report '+' and
  // give an empty Array.
  Array operator+(const Array& a);
  // An array value: its elements that are equal to no value of a; other kinds report '-'
  // and give an empty Array.
  Array operator-(const Array& a);

  // Compound assignment: the value changes, nothing is returned. A numeric text value
  // becomes the number it reads combined with x; other kinds report ('>' for +=, '<' for
  // -=, 'S' for *=, 'D' for /=) and stay as they are.
  template <DynInteger T>
  void operator+=(T x) & {
    *this += static_cast<double>(x);
  }
  void operator+=(double x) &;
  // boolean o: true adds 1, false changes nothing; number o: its double; text o: its real
  // value; array o: pushed as one element onto an array value.
  void operator+=(const Dyn& o) &;
  // A text value appends the characters; other kinds report '>'.
  void operator+=(const Text& t) &;
  void operator+=(const char* s) &;
  // An array value merges a copy of a; other kinds report '>'.
  void operator+=(const Array& a) &;
  template <DynInteger T>
  void operator-=(T x) & {
    *this -= static_cast<double>(x);
  }
  void operator-=(double x) &;
  // boolean o: true subtracts 1, false changes nothing; number o: its double; an array
  // value loses every element equal to o; a text o reports '<'.
  void operator-=(const Dyn& o) &;
  // An array value keeps its elements that are equal to no value of a.
  void operator-=(const Array& a) &;
  template <DynInteger T>
  void operator*=(T x) & {
    *this *= static_cast<double>(x);
  }
  void operator*=(double x) &;
  // boolean o: true changes nothing, false multiplies by 0; number and text o: their
  // value; other kinds of o report 'S'.
  void operator*=(const Dyn& o) &;
  template <DynInteger T>
  void operator/=(T x) & {
    *this /= static_cast<double>(x);
  }
  void operator/=(double x) &;
  // As `*=`, reporting 'D'.
  void operator/=(const Dyn& o) &;

  // Shifts act only on the kind `integer` (code 1), which nothing makes: every other kind
  // reports ('<' for <<=, '>' for >>=) and stays as it is. The count is taken modulo 32.
  void operator<<=(int n) &;
  void operator>>=(int n) &;

  // Bitwise operators on 32-bit integers (doubles truncated toward zero). `&` gives 0
  // unless both sides are numbers. `|` with a number on the right gives that number when
  // the value is not a number; with a Dyn o that is not a number it gives 0 when the
  // value is not a number either, and the value's integer when it is.
  int32_t operator&(int n) const;
  int32_t operator&(double x) const;
  int32_t operator&(const Dyn& o) const;
  int32_t operator|(int n) const;
  int32_t operator|(double x) const;
  int32_t operator|(const Dyn& o) const;

  // Logical operators by `isTrue`; a double on the right counts by its truncation, so 0.5
  // is false. These are overloaded operators, so there is no short circuit: both operands
  // are evaluated before the call, whatever the left one gives.
  bool operator&&(const Dyn& o) const;
  bool operator&&(int n) const;
  bool operator&&(double x) const;
  bool operator||(const Dyn& o) const;
  bool operator||(int n) const;
  bool operator||(double x) const;

  // Array append: an array value gets o pushed and its Array is returned, so appends
  // chain. Any other kind reports ',' and returns `nullArray`, emptied first so that an
  // earlier append through it leaves no trace.
  Array& operator<<(const Dyn& o);

  // ---- The Array inside an array value. ----
  // Pushes o onto an array value; other kinds report 'U'.
  void push(const Dyn& o);
  // The last element, removed (cursor to 0); false when empty. Other kinds report 'O'
  // and give false.
  Dyn pop();
  // Cursor forwards. REQUIRES: an array value (see the contract).
  void reset();
  Dyn first();
  Dyn last();
  Dyn next();
  Dyn previous();
  Dyn current() const;
  // The key at the cursor as a text value.
  Dyn currentKey() const;
  // -1 on other kinds, as for a cursor out of range.
  int32_t currentKeyNumber() const;
  // The first element, removed and renumbered; false when empty.
  Dyn shift();
  void unshift(const Dyn& o);
  Array slice(int32_t start, int32_t end, int32_t inclusive) const;
  void replaceElements(int32_t start, int32_t end, const Array& source, int32_t inclusive);
  // Numbers by value, texts by their real value; other elements add nothing.
  double sum() const;

  // ---- The Text inside a text value. ----
  // Appends the characters of a text value o, of t or of s. REQUIRES: a text value (and
  // a text o); nothing changes otherwise.
  void append(const Dyn& o);
  void append(const Text& t);
  void append(const char* s);
  // New Texts made from a text value; every other kind gives the empty Text.
  Text trim() const;
  Text trimLeft() const;
  Text trimRight() const;
  Text lowerCopy() const;
  Text upperCopy() const;

  // ---- Indexing; a container is an array or a text value. ----
  // First family: an array gives a copy of the element with that key, created as false
  // when missing; a text by int gives its character at i as a text value. Other cases
  // report '[' and give false. A number key counts by its truncation, a text key by its
  // characters.
  // The result is a copy, so `v["k"] = 5` would change nothing: assigning to a Dyn that is
  // not an lvalue does not compile (every assignment, compound ones included, is
  // &-qualified), and the assignable forms are `slot` below and `store`. Reading
  // `v["k"];` alone still creates the element, as before.
  Dyn operator[](int i);
  Dyn operator[](const char* key);
  Dyn operator[](const Text& key);
  Dyn operator[](const Dyn& key);
  // The assignable form of the first family: a reference to the element of an array value
  // (created as false when missing, as `operator[]` creates it), valid until the next
  // structural change of that Array. A container that is no array reports '[' and gives
  // the thread's scratch value, set to false by every such call, so an assignment through
  // it changes nothing else. A number key counts by its truncation, a text key by its
  // characters; other keys report '['.
  Dyn& slot(int i);
  Dyn& slot(const char* key);
  Dyn& slot(const Text& key);
  Dyn& slot(const Dyn& key);
  // The lookup that touches nothing else (`Array::find`): the element of an array value,
  // or null when it is missing or the value is no array. Nothing is created or reported.
  Dyn* find(int32_t i);
  Dyn* find(const char* key);
  Dyn* find(const Text& key);
  const Dyn* find(int32_t i) const;
  const Dyn* find(const char* key) const;
  const Dyn* find(const Text& key) const;
  // Second family: an array gives a copy of `Array::item` (a miss gives `missingValue`
  // and sets `runtimeStatus`); a text by int its character at i. Others report 'A'.
  Dyn item(int32_t i) const;
  Dyn item(const char* key) const;
  Dyn item(const Text& key) const;
  // Indexed store. An array gets a copy of o under key i (created when missing). A text
  // container takes a text o, t or s through `Text::setCharAt`. Other cases report 'A'.
  void store(int32_t i, const Dyn& o);
  void store(int32_t i, const Text& t);
  void store(int32_t i, const char* s);

  // An array prints its long form; every other kind its toChars, a line end and a flush.
  void printLine() const;
  // ---- end operators ----

  // ---- typed arrays: runtime/typed ----
  // An intArray / realArray value holding a new heap copy of the array (its cursor at 0).
  // No Dyn releases that copy, and copies of this value share it as an `object`; whoever
  // must reclaim it deletes `intArrayPointer()` / `realArrayPointer()`. (typed_dyn.cpp)
  Dyn(const IntArray& a);
  Dyn(const RealArray& a);
  // The same as assignments: the old payload is released, the value gets a new copy.
  Dyn& operator=(const IntArray& a) &;
  Dyn& operator=(const RealArray& a) &;
  // An intArray / realArray value that owns the array it is given (moved in, so pass a
  // temporary or std::move): the Dyns sharing it (this value and its `object` copies)
  // release it when the last of them goes. Do not delete its pointer.
  static Dyn owning(IntArray a);
  static Dyn owning(RealArray a);
  // ---- end typed arrays ----

 private:
  union Payload {
    double number;
    uint8_t boolean;
    int32_t integer;
    uint64_t natural;
    Text* text;
    Array* array;
    Pair* pair;
    void* pointer;
  };

  // A value of the kind holding the payload as it is (no copy, no check).
  static Dyn withPayload(Kind kind, Payload payload) noexcept;
  // Releases an owned payload and leaves the value boolean false.
  void release() noexcept;
  // Takes over other's payload by the copy rule's kinds, leaving other boolean false.
  void takeFrom(Dyn& other) noexcept;

  Kind kind_;
  Payload payload_;
};

// Writes a number as the stream writes a double, a boolean as "true"/"false", a text's
// characters, an array's short form, "Object", or a typed array's text form. Any other
// kind writes nothing and reports "Dyn error on operator << type mismatch.".
std::ostream& operator<<(std::ostream& out, const Dyn& value);
// Like `operator<<`, but only number, boolean, text and array are written; every other
// kind, object and the typed arrays included, reports as above.
std::ostream& writeBasic(std::ostream& out, const Dyn& value);

// Emptiness of plain values, one per type. An int is empty at -1 but a double at 0.0 (while
// a `number` Dyn is empty at -1).
inline bool isEmpty(bool value) noexcept { return !value; }
inline bool isEmpty(int value) noexcept { return value == -1; }
inline bool isEmpty(uint64_t value) noexcept { return value == 0; }
inline bool isEmpty(double value) noexcept { return value == 0.0; }
inline bool isEmpty(const Text& value) noexcept { return value.length() == 0; }
inline bool isEmpty(const void* pointer) noexcept { return pointer == nullptr; }

// ---- free operators: dyn_arithmetic.cpp and dyn_bitwise.cpp ----
// A number on the left of `+` or `*`: o + n or o * n, a double (a boolean o is promoted).
double operator+(int n, Dyn& o);
double operator+(int n, Dyn&& o);
double operator+(double x, Dyn& o);
double operator+(double x, Dyn&& o);
double operator*(int n, Dyn& o);
double operator*(int n, Dyn&& o);
double operator*(double x, Dyn& o);
double operator*(double x, Dyn&& o);
// A number on the left of `-` or `/`: a number value made from it, then `-` o or `/` o.
Dyn operator-(int n, const Dyn& o);
Dyn operator-(double x, const Dyn& o);
Dyn operator/(int n, Dyn& o);
Dyn operator/(int n, Dyn&& o);
Dyn operator/(double x, Dyn& o);
Dyn operator/(double x, Dyn&& o);
// An array value copied from a, then `-` o.
Dyn operator-(const Array& a, const Dyn& o);
// o must be an array value: o's elements followed by a's (o first). Otherwise '+' is
// reported on o and the result is an empty array value.
Dyn operator+(const Array& a, const Dyn& o);
// The characters followed by o's toText.
Text operator+(const Text& t, const Dyn& o);
// REQUIRES: s is null or NUL-terminated.
Text operator+(const char* s, const Dyn& o);
Text& operator+=(Text& t, const Dyn& o);
// A number on the left of `&`, `|`, `&&`, `||` gives what o gives with it on the right.
int32_t operator&(int n, const Dyn& o);
int32_t operator&(double x, const Dyn& o);
int32_t operator|(int n, const Dyn& o);
int32_t operator|(double x, const Dyn& o);
bool operator&&(int n, const Dyn& o);
bool operator&&(double x, const Dyn& o);
bool operator||(int n, const Dyn& o);
bool operator||(double x, const Dyn& o);
// ---- end free operators ----

}  // namespace mg
