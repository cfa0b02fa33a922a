/*
 * Pins the result of Dyn operators for many combinations of operand kinds, including those that
 * are refused. A row has a name, a function that returns its result as text, the expected text and
 * the expected printed output, and runTable takes the whole table. The show overloads turn a
 * result into text that also reveals its type, and mismatch builds the line printed when an
 * operator refuses a kind. Several operators change an operand while computing, so such rows keep
 * the operand in a variable and show it after the result.
 */
#include "runtime/values/dyn.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "runtime/arrays/array.hpp"
#include "runtime/typed/int_array.hpp"
#include "runtime/values/globals.hpp"
#include "values/value_test_support.hpp"

namespace mg {
namespace {

using mgtest::arrayOf;
using mgtest::runTable;
using Case = mgtest::PrintingCase;

// Elements convert to Dyn one by one, so a list may mix numbers, texts, booleans and nested
// arrays.
Dyn arrayValue(std::initializer_list<Dyn> values) { return Dyn(arrayOf(values)); }

// A value as "kind payload", so that one string pins both.
std::string show(const Dyn& d) {
  // Kinds without a readable payload show just their code, since an object's address would differ
  // from run to run.
  switch (d.kind()) {
    case Kind::number:
      return std::string("number ") + d.toChars();
    case Kind::boolean:
      return std::string("boolean ") + d.toChars();
    case Kind::text:
      return std::string("text '") + d.toChars() + "'";
    case Kind::array:
      return std::string("array ") + d.toChars();
    default:
      return "kind " + std::to_string(d.kindCode());
  }
}

// A plain double has no prefix, so "2" against "number 2" tells whether an operator returned a
// double or a Dyn.
std::string show(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", x);
  return buffer;
}

std::string show(const Array& a) { return a.shortText().chars(); }
std::string show(const Text& t) { return std::string("'") + t.chars() + "'"; }
// A char pointer passed to show would land here, because the language prefers pointer to bool over
// a conversion to Text. Rows that get characters back therefore build a std::string. An int would
// be ambiguous between double and bool, hence std::to_string for those.
std::string show(bool b) { return b ? "true" : "false"; }

// The code tells which operator refused and the number is the kind of the Dyn it ran on, not of
// the other operand: Dyn(5) * Dyn("2") reports #2, although the text is what does not fit.
std::string mismatch(char code, unsigned kind) {
  return std::string("Dyn error code ") + code + ", type mismatch, current #" + std::to_string(kind) + "\n";
}

// Its value is not used; two Dyn made from this address hold the same object.
int object;  // an address for object values

// Two texts are equal if both are numeric and have the same value, "10" and "010", else by bytes
// and with regard to case. "1e1" counts as numeric but "3.0" does not. The two ways to compare
// differ: a boolean is not == to the int 1, yet the number 1 equals the boolean true. For kinds
// without a rule, equals is false even for the same object, so Dyn() == Dyn() is false, while
// equalsLoose finds the same object equal.
TEST(DynEquality, AgainstEveryRightOperand) {
  // The lambdas delay each expression until it is called, so what it prints belongs to its own
  // row.
  std::vector<Case> cases = {
      {"number == double", [] { return show(Dyn(3) == 3.0); }, "true", ""},
      {"numeric text == int", [] { return show(Dyn("3") == 3); }, "true", ""},
      {"'3.0' is not numeric", [] { return show(Dyn("3.0") == 3); }, "false", ""},
      {"boolean == int is false", [] { return show(Dyn(true) == 1); }, "false", ""},
      {"natural", [] { return show(Dyn(7) == uint64_t{7}); }, "true", ""},
      {"!= number", [] { return show(Dyn(3) != 4); }, "true", ""},
      {"text truth", [] { return show(Dyn("abc") == true); }, "true", ""},
      {"numeric zero text is false", [] { return show(Dyn("00") == false); }, "true", ""},
      {"array truth", [] { return show(Dyn(Array()) == false); }, "true", ""},
      {"number payload truth", [] { return show(Dyn(2) == true); }, "true", ""},
      {"handle payload truth", [] { return show(Dyn::makeHandleA(0) == false); }, "true", ""},
      {"numeric strings by number", [] { return show(Dyn("10") == "010"); }, "true", ""},
      {"number with numeric string", [] { return show(Dyn(10) == "1e1"); }, "true", ""},
      {"number with other string", [] { return show(Dyn(10) == "ten"); }, "false", ""},
      {"bytes, case-sensitive", [] { return show(Dyn("htm") == "HTM"); }, "false", ""},
      {"Text like its characters", [] { return show(Dyn("10") == Text("010")); }, "true", ""},
      {"array == Array",
       [] {
         return show(arrayValue({1, "a"}) == arrayOf({1, "a"}));
       },
       "true", ""},
      {"number == Array", [] { return show(Dyn(0) == Array()); }, "false", ""},
      {"text equals number", [] { return show(Dyn("5").equals(Dyn(5))); }, "true", ""},
      {"number equals boolean", [] { return show(Dyn(1).equals(Dyn(true))); }, "true", ""},
      {"handles by integer", [] { return show(Dyn::makeHandleA(7).equals(Dyn::makeHandleB(7))); }, "true", ""},
      {"arrays element-wise", [] { return show(arrayValue({1}).equals(arrayValue({1}))); }, "true", ""},
      {"array equals non-array", [] { return show(Dyn(1).equals(arrayValue({1}))); }, "false", ""},
      {"unlisted kinds: equals", [] { return show(Dyn::makeObject(&object).equals(Dyn::makeObject(&object))); },
       "false", ""},
      {"unlisted kinds: equalsLoose",
       [] { return show(Dyn::makeObject(&object).equalsLoose(Dyn::makeObject(&object))); }, "true", ""},
      {"different objects: equalsLoose", [] { return show(Dyn().equalsLoose(Dyn::makeObject(&object))); }, "false", ""},
      {"== Dyn is equals", [] { return show(Dyn() == Dyn()); }, "false", ""},
  };
  runTable(cases);
}

// A text with a number in it is ordered by value where both sides are numeric: 2 is below "10",
// which bytes would deny. Otherwise bytes decide, so "abc" is above "5". A number and a boolean
// have no order, and both < and > give false for them without a report.
TEST(DynOrdering, AgainstEveryRightOperand) {
  std::vector<Case> cases = {
      {"number < numeric string", [] { return show(Dyn(2) < "10"); }, "true", ""},
      {"texts by bytes <", [] { return show(Dyn("b") < "a"); }, "false", ""},
      {"texts by bytes >", [] { return show(Dyn("b") > "a"); }, "true", ""},
      {"numeric texts by number", [] { return show(Dyn("9") < "10"); }, "true", ""},
      {"non-numeric text with a numeric string: bytes", [] { return show(Dyn("abc") > "5"); }, "true", ""},
      {"non-numeric text < number", [] { return show(Dyn("abc") < 5); }, "false", ""},
      {"numeric text > number", [] { return show(Dyn("6") > 5); }, "true", ""},
      {"booleans", [] { return show(Dyn(false) < true); }, "true", ""},
      {"number < bool", [] { return show(Dyn(0) < true); }, "false", ""},
      {"arrays by size",
       [] {
         // Between two Dyn arrays the size decides: 2 elements are fewer than 3, although 9 is
         // greater than 1.
         return show(arrayValue({9, 9}) < arrayValue({1, 1, 1}));
       },
       "true", ""},
      {"arrays > by values",
       [] {
         // The right side is a bare Array here. The sizes are equal and so are the first elements,
         // so 3 against 2 settles it.
         return show(arrayValue({1, 3}) > arrayOf({1, 2}));
       },
       "true", ""},
      {"Dyn booleans", [] { return show(Dyn(true) > Dyn(false)); }, "true", ""},
      {"boolean with a number Dyn", [] { return show(Dyn(true) > Dyn(0)); }, "false", ""},
      {"Dyn texts", [] { return show(Dyn("a") < Dyn("b")); }, "true", ""},
      {"unordered kinds", [] { return show(Dyn() < Dyn::makeObject(&object)); }, "false", ""},
  };
  runTable(cases);
}

// Negation asks whether the value is empty or zero. NaN is not zero, so !NaN is false. A refused
// kind also gives false, so the result alone doesn't tell a refusal from a true value; the printed
// line does.
TEST(DynNegation, ByKind) {
  std::vector<Case> cases = {
      {"zero", [] { return show(!Dyn(0)); }, "true", ""},
      {"NaN", [] { return show(!Dyn(std::nan(""))); }, "false", ""},
      {"false", [] { return show(!Dyn(false)); }, "true", ""},
      {"empty text", [] { return show(!Dyn("")); }, "true", ""},
      {"text", [] { return show(!Dyn("x")); }, "false", ""},
      {"empty array", [] { return show(!Dyn(Array())); }, "true", ""},
      {"handleA 0", [] { return show(!Dyn::makeHandleA(0)); }, "true", ""},
      {"object reports", [] { return show(!Dyn::makeObject(&object)); }, "false", mismatch('!', 50)},
      {"handleB reports", [] { return show(!Dyn::makeHandleB(0)); }, "false", mismatch('!', 41)},
  };
  runTable(cases);
}

TEST(DynArithmetic, WithNumbers) {
  // A refused operation still returns a value, 0, after printing its report. Division by zero is
  // no refusal: it follows floating point and gives inf.
  std::vector<Case> cases = {
      {"boolean promoted and kept",
       [] {
         // Adding turns the boolean operand itself into the number 1, so d is shown after the sum.
         // It needs a name because a temporary would take the change with it.
         Dyn d(true);
         double r = d + 1;
         return show(r) + " " + show(d);
       },
       "2 number 1", ""},
      {"minus", [] { return show(Dyn(5) - 2.5); }, "2.5", ""},
      {"times a natural", [] { return show(Dyn(3) * uint64_t{4}); }, "12", ""},
      {"division by zero", [] { return show(Dyn(1) / 0); }, "inf", ""},
      {"remainder", [] { return show(Dyn(7.5) % 2); }, "1.5", ""},
      {"text reports *", [] { return show(Dyn("2") * 2); }, "0", mismatch('*', 16)},
      {"array reports +", [] { return show(Dyn(Array()) + 1.0); }, "0", mismatch('+', 32)},
      {"none reports -", [] { return show(Dyn() - 1); }, "0", mismatch('-', 0)},
      {"text reports /", [] { return show(Dyn("x") / 1); }, "0", mismatch('/', 16)},
      {"text reports %", [] { return show(Dyn("x") % 1); }, "0", mismatch('%', 16)},
  };
  runTable(cases);
}

// The operators accept different right operands. Plus reads the text "2" as a number and gives 7,
// but times refuses the same text. A boolean on the right counts as 1 or 0, except that adding
// false returns a copy of the left value before any promotion, so true + false is still a boolean.
TEST(DynArithmetic, WithDyn) {
  std::vector<Case> cases = {
      {"number + text", [] { return show(Dyn(5) + Dyn("2")); }, "number 7", ""},
      {"number * text reports", [] { return show(Dyn(5) * Dyn("2")); }, "number 0", mismatch('*', 2)},
      {"true + true",
       [] {
         // The left operand is promoted in place: the sum is 2 and d has become the number 1.
         Dyn d(true);
         Dyn r = d + Dyn(true);
         return show(r) + ", " + show(d);
       },
       "number 2, number 1", ""},
      {"+ false copies the value unpromoted", [] { return show(Dyn(true) + Dyn(false)); }, "boolean true", ""},
      {"- true", [] { return show(Dyn(5) - Dyn(true)); }, "number 4", ""},
      {"* promotes the right operand",
       [] {
         // Here the right operand is the one changed: o was a boolean and is the number 1
         // afterwards.
         Dyn o(true);
         Dyn r = Dyn(4) * o;
         return show(r) + ", " + show(o);
       },
       "number 4, number 1", ""},
      {"/ false", [] { return show(Dyn(4) / Dyn(false)); }, "number inf", ""},
      {"% number", [] { return show(Dyn(9) % Dyn(4)); }, "number 1", ""},
      {"/ array reports", [] { return show(Dyn(4) / arrayValue({})); }, "number 0", mismatch('/', 2)},
      {"% none reports", [] { return show(Dyn(4) % Dyn()); }, "number 0", mismatch('%', 2)},
      {"array + number pushes onto the left",
       [] {
         // Adding a number appends to the left array itself, so the result and a both show two
         // elements. Code that needs the old array must copy it first.
         Dyn a = arrayValue({1});
         Dyn r = a + Dyn(4);
         return show(r) + ", " + show(a);
       },
       "array (0:1, 1:4), array (0:1, 1:4)", ""},
      {"array + array concatenates",
       [] {
         // Unlike with a number, adding an array builds a new one and leaves a with its two
         // elements.
         Dyn a = arrayValue({"a", "b"});
         Dyn r = a + arrayValue({"c"});
         return show(r) + ", " + show(a);
       },
       "array (0:a, 1:b, 2:c), array (0:a, 1:b)", ""},
      {"number + array reports", [] { return show(Dyn(5) + arrayValue({})); }, "number 0", mismatch('+', 2)},
      {"array - array",
       [] {
         // The 2 at key 1 is removed and the rest is numbered anew, so 3 moves from key 2 to key
         // 1.
         return show(arrayValue({1, 2, 3}) - arrayValue({2}));
       },
       "array (0:1, 1:3)", ""},
      {"number - array reports", [] { return show(Dyn(5) - arrayValue({})); }, "number 0", mismatch('-', 2)},
      {"array - false copies", [] { return show(arrayValue({1}) - Dyn(false)); }, "array (0:1)", ""},
      {"array - number reports", [] { return show(arrayValue({1}) - Dyn(1)); }, "number 0", mismatch('-', 32)},
      {"number + none reports", [] { return show(Dyn(5) + Dyn()); }, "number 0", mismatch('+', 2)},
  };
  runTable(cases);
}

// Covers operands that are not Dyn, on either side. The result follows the other operand's type:
// characters give characters, Text gives a Text and Array gives an Array, and a refusal gives the
// empty value of that type.
TEST(DynArithmetic, OtherOperandCombinations) {
  std::vector<Case> cases = {
      {"text + chars", [] { return std::string(Dyn("ab") + "cd"); }, "abcd", ""},
      {"number + chars reports", [] { return std::string(Dyn(5) + "cd"); }, "", mismatch('+', 2)},
      {"text + Text", [] { return show(Dyn("ab") + Text("cd")); }, "'abcd'", ""},
      {"number + Text reports", [] { return show(Dyn(1) + Text("cd")); }, "''", mismatch('+', 2)},
      {"array + Array", [] { return show(arrayValue({"a"}) + arrayOf({"b"})); }, "(0:a, 1:b)", ""},
      {"text + Array reports", [] { return show(Dyn("a") + arrayOf({"b"})); }, "()", mismatch('+', 16)},
      {"array - Array",
       [] {
         // After "a" is taken out, "b" moves from key 1 to key 0.
         return show(arrayValue({"a", "b"}) - arrayOf({"a"}));
       },
       "(0:b)", ""},
      {"number - Array reports", [] { return show(Dyn(1) - arrayOf({})); }, "()", mismatch('-', 2)},
      {"int + Dyn promotes",
       [] {
         // The promotion reaches a Dyn on the right of a plain int as well: 3 + true is 4 and o is
         // left as the number 1. The sum is a double, whereas int minus Dyn returns a Dyn.
         Dyn o(true);
         double r = 3 + o;
         return show(r) + ", " + show(o);
       },
       "4, number 1", ""},
      {"double * Dyn", [] { return show(2.0 * Dyn(3)); }, "6", ""},
      {"int - Dyn", [] { return show(10 - Dyn(4)); }, "number 6", ""},
      {"int / Dyn", [] { return show(1 / Dyn(4)); }, "number 0.25", ""},
      {"double - text Dyn", [] { return show(1.5 - Dyn("1")); }, "number 0.5", ""},
      {"Array - Dyn",
       [] {
         // A bare Array on the left keeps its place in a subtraction, but in a sum the Dyn's
         // elements come first, as the next row shows.
         return show(arrayOf({"a", "b"}) - arrayValue({"a"}));
       },
       "array (0:b)", ""},
      {"Array + Dyn puts the Dyn first", [] { return show(arrayOf({"b"}) + arrayValue({"a"})); }, "array (0:a, 1:b)",
       ""},
      {"Array + number reports on it", [] { return show(arrayOf({"b"}) + Dyn(5)); }, "array ()", mismatch('+', 2)},
      {"Text + Dyn", [] { return show(Text("x") + Dyn(5)); }, "'x5'", ""},
      {"chars + false", [] { return show("x" + Dyn(false)); }, "'x'", ""},
      {"Text += Dyn",
       [] {
         // The boolean true is appended as the word "true", while false in the row above adds
         // nothing.
         Text t("x");
         t += Dyn(true);
         return show(t);
       },
       "'xtrue'", ""},
  };
  runTable(cases);
}

// Dyn + chars returns a pointer into a buffer that the next such sum may overwrite, so a result
// must be copied before another one is computed.
TEST(DynArithmetic, ConcatenationBufferIsReused) {
  Dyn a("ab");
  const char* first = a + "cd";
  // Copied at once, since the sum two lines on may write to the memory that first points to.
  std::string kept(first);
  // The argument has to be read before the buffer is rewritten: "ab" followed by the old "abcd"
  // gives "ababcd".
  const char* second = a + first;  // the argument may be the buffer itself
  EXPECT_EQ(kept, "abcd");
  EXPECT_STREQ(second, "ababcd");
}

// Makes a row's function from a start value and a change to apply to it; the result is the value
// as it stands after the change.
template <class Change>
std::function<std::string()> after(Dyn start, Change change) {
  // The start value is captured by copy and mutable lets the change alter that copy. A second call
  // of the same function object would go on from the changed value, so it is meant to run once.
  return [start, change]() mutable {
    change(start);
    return show(start);
  };
}

// A refused assignment leaves the left value as it was, kind included: "abc" += 1 is still the
// text, while "10" += 1 becomes the number 11. The right operand's rules differ by operator: +=
// and /= accept a numeric text, so 2 += "1.5" gives 3.5, but -= refuses it.
TEST(DynCompoundAssignment, EveryOperatorAndKind) {
  // The codes of these operators are not their symbols: > stands for +=, < for -=, S for *= and D
  // for /=. The shift assignments use < and > as well, so such a report alone does not tell +=
  // from >>=. An array held in a Dyn is added as one nested element, giving (0:1, 1:(0:2)), while
  // a bare Array is merged element by element. Taking away a Dyn array removes each element equal
  // to the whole of it and keeps the other keys, hence (1:1); taking away a bare Array renumbers.
  std::vector<Case> cases = {
      {"numeric text += number", after(Dyn("10"), [](Dyn& d) { d += 1; }), "number 11", ""},
      {"text += number reports", after(Dyn("abc"), [](Dyn& d) { d += 1; }), "text 'abc'", mismatch('>', 16)},
      {"boolean -= number", after(Dyn(true), [](Dyn& d) { d -= 1; }), "number 0", ""},
      {"numeric text *=", after(Dyn("6"), [](Dyn& d) { d *= 2.0; }), "number 12", ""},
      {"array /= reports", after(arrayValue({}), [](Dyn& d) { d /= 2; }), "array ()", mismatch('D', 32)},
      {"object -= reports", after(Dyn::makeObject(&object), [](Dyn& d) { d -= 2; }), "kind 50", mismatch('<', 50)},
      {"none *= reports",
       [] {
         Dyn d;  // made here: a copy of a none value would be an object
         d *= 2;
         return show(d);
       },
       "kind 0", mismatch('S', 0)},
      {"false += false", after(Dyn(false), [](Dyn& d) { d += Dyn(false); }), "boolean false", ""},
      {"number += true", after(Dyn(2), [](Dyn& d) { d += Dyn(true); }), "number 3", ""},
      {"number += text", after(Dyn(2), [](Dyn& d) { d += Dyn("1.5"); }), "number 3.5", ""},
      {"array += array pushes one element", after(arrayValue({1}), [](Dyn& d) { d += arrayValue({2}); }),
       "array (0:1, 1:(0:2))", ""},
      {"array += number reports", after(arrayValue({}), [](Dyn& d) { d += Dyn(5); }), "array ()", mismatch('>', 32)},
      {"number += array reports", after(Dyn(1), [](Dyn& d) { d += arrayValue({}); }), "number 1", mismatch('>', 2)},
      {"number += none reports", after(Dyn(1), [](Dyn& d) { d += Dyn(); }), "number 1", mismatch('>', 2)},
      {"array -= array removes it whole",
       after(arrayValue({arrayValue({2}), 1, arrayValue({2})}), [](Dyn& d) { d -= arrayValue({2}); }), "array (1:1)",
       ""},
      {"number -= text reports", after(Dyn(4), [](Dyn& d) { d -= Dyn("1"); }), "number 4", mismatch('<', 2)},
      {"-= false", after(Dyn(4), [](Dyn& d) { d -= Dyn(false); }), "number 4", ""},
      {"*= true", after(Dyn(4), [](Dyn& d) { d *= Dyn(true); }), "number 4", ""},
      {"*= false", after(Dyn(4), [](Dyn& d) { d *= Dyn(false); }), "number 0", ""},
      {"*= array reports", after(Dyn(4), [](Dyn& d) { d *= arrayValue({}); }), "number 4", mismatch('S', 2)},
      {"/= text", after(Dyn("6"), [](Dyn& d) { d /= Dyn("3"); }), "number 2", ""},
      {"/= none reports", after(Dyn(6), [](Dyn& d) { d /= Dyn(); }), "number 6", mismatch('D', 2)},
      {"text += chars", after(Dyn("ab"), [](Dyn& d) { d += "cd"; }), "text 'abcd'", ""},
      {"text += Text", after(Dyn("ab"), [](Dyn& d) { d += Text("cd"); }), "text 'abcd'", ""},
      {"number += chars reports", after(Dyn(1), [](Dyn& d) { d += "cd"; }), "number 1", mismatch('>', 2)},
      {"array += Array merges", after(arrayValue({"a"}), [](Dyn& d) { d += arrayOf({"b"}); }), "array (0:a, 1:b)", ""},
      {"array -= Array", after(arrayValue({"a", "b"}), [](Dyn& d) { d -= arrayOf({"a"}); }), "array (0:b)", ""},
      {"number -= Array reports", after(Dyn(1), [](Dyn& d) { d -= arrayOf({}); }), "number 1", mismatch('<', 2)},
      {"<<= reports", after(Dyn(3), [](Dyn& d) { d <<= 2; }), "number 3", mismatch('<', 2)},
      {">>= reports", after(Dyn(3), [](Dyn& d) { d >>= 2; }), "number 3", mismatch('>', 2)},
  };
  runTable(cases);
}

// Both bit operators cut fractions first: 6.9 & 3.5 is 6 & 3, which is 2. A side that is not a
// number counts as 0, even the text "6", so & gives 0 and | gives the other side. No report is
// printed.
TEST(DynBitwiseLogical, ResultsByKind) {
  // The logical operators are overloaded for Dyn, so unlike the built-in ones they evaluate both
  // sides. A double of 0.5 counts as false although the language itself would take it as true, and
  // the text "TRUE" counts as true but "yes" does not.
  std::vector<Case> cases = {
      {"& int", [] { return std::to_string(Dyn(6) & 3); }, "2", ""},
      {"& double truncates", [] { return std::to_string(Dyn(6.9) & 3.5); }, "2", ""},
      {"& on text", [] { return std::to_string(Dyn("6") & 3); }, "0", ""},
      {"& Dyn", [] { return std::to_string(Dyn(6) & Dyn(3)); }, "2", ""},
      {"& non-number Dyn", [] { return std::to_string(Dyn(6) & Dyn("3")); }, "0", ""},
      {"| int", [] { return std::to_string(Dyn(4) | 1); }, "5", ""},
      {"| int on text", [] { return std::to_string(Dyn("x") | 1); }, "1", ""},
      {"| double on text", [] { return std::to_string(Dyn("x") | 2.7); }, "2", ""},
      {"| Dyn", [] { return std::to_string(Dyn(4) | Dyn(1)); }, "5", ""},
      {"| number Dyn on text", [] { return std::to_string(Dyn("x") | Dyn(1)); }, "1", ""},
      {"| non-number Dyn keeps the number", [] { return std::to_string(Dyn(4) | Dyn("x")); }, "4", ""},
      {"| neither a number", [] { return std::to_string(Dyn("x") | Dyn("y")); }, "0", ""},
      {"int & Dyn", [] { return std::to_string(3 & Dyn(6)); }, "2", ""},
      {"double | Dyn", [] { return std::to_string(1.0 | Dyn(4)); }, "5", ""},
      {"&& truths", [] { return show(Dyn(true) && Dyn("TRUE")); }, "true", ""},
      {"&& 0.5 is false", [] { return show(Dyn(1) && 0.5); }, "false", ""},
      {"&& int", [] { return show(Dyn(1) && 2); }, "true", ""},
      {"|| 0.5 is false", [] { return show(Dyn(false) || 0.5); }, "false", ""},
      {"|| int", [] { return show(Dyn(false) || 1); }, "true", ""},
      {"|| text 'yes' is false", [] { return show(Dyn(false) || Dyn("yes")); }, "false", ""},
      {"int && Dyn", [] { return show(0 && Dyn(true)); }, "false", ""},
      {"double || Dyn", [] { return show(1.0 || Dyn(false)); }, "true", ""},
  };
  runTable(cases);
}

TEST(DynArrayOperations, AppendPushPopAndForwards) {
  std::vector<Case> cases = {
      {"<< chains", after(arrayValue({}), [](Dyn& d) { d << Dyn(1) << Dyn("b"); }), "array (0:1, 1:b)", ""},
      {"<< on a number gives an empty nullArray",
       [] {
         // A number cannot take elements, so << prints a report and returns the global nullArray.
         // The element pushed there through first is gone after the next refused <<, which hands
         // out the same array emptied; nothing stored in it may be relied on. Two refusals print
         // two lines.
         Dyn d(5);
         Array& first = d << Dyn(1);
         first.push(Dyn("stray"));
         Array& again = d << Dyn(2);
         return show(&again == &nullArray) + " " + show(again);
       },
       "true ()", mismatch(',', 2) + mismatch(',', 2)},
      {"guarded push", after(arrayValue({}), [](Dyn& d) { d.push(Dyn(1)); }), "array (0:1)", ""},
      {"guarded push reports", after(Dyn(5), [](Dyn& d) { d.push(Dyn(1)); }), "number 5", mismatch('U', 2)},
      {"pop",
       [] {
         // pop must run before d is shown, since it removes the element it returns.
         Dyn d = arrayValue({"p", "q"});
         Dyn last = d.pop();
         return show(last) + ", " + show(d);
       },
       "text 'q', array (0:p)", ""},
      {"pop reports", [] { return show(Dyn("x").pop()); }, "boolean false", mismatch('O', 16)},
      {"cursor forwards",
       [] {
         Dyn d = arrayValue({"p", "q", "r"});
         // One step per statement: the order of the calls matters. Appended rather than
         // `out += " " + show(...)`: GCC 12 at -O3 inlines that operator+ and warns falsely
         // (-Wrestrict) of an overlapping copy inside libstdc++.
         std::string out = show(d.first());
         // The calls share the array's cursor. From "p" at key 0, next moves to "q" at key 1, and
         // current, currentKey and currentKeyNumber read there without moving. Then last jumps to
         // "r" and previous steps back to "q".
         out.append(" ").append(show(d.next()));
         out.append(" ").append(show(d.current()));
         out.append(" ").append(show(d.currentKey()));
         out.append(" ").append(std::to_string(d.currentKeyNumber()));
         out.append(" ").append(show(d.last()));
         out.append(" ").append(show(d.previous()));
         // Puts the cursor back on the first element, so current gives "p" again.
         d.reset();
         out.append(" ").append(show(d.current()));
         return out;
       },
       "text 'p' text 'q' text 'q' text '1' 1 text 'r' text 'q' text 'p'", ""},
      {"shift and unshift",
       [] {
         // Taking "p" off the front and putting "o" there leaves "q" at key 1, so both calls keep
         // the numbering gapless.
         Dyn d = arrayValue({"p", "q"});
         Dyn first = d.shift();
         d.unshift(Dyn("o"));
         return show(first) + ", " + show(d);
       },
       "text 'p', array (0:o, 1:q)", ""},
      {"slice, replace, sum",
       [] {
         Dyn d = arrayValue({1, "2", true, 4});
         // The slice takes the elements at 1 and 2 and numbers them from 0. It is taken before the
         // replacement, whose effect shows in the sum.
         Array part = d.slice(1, 2, 1);
         d.replaceElements(0, 0, arrayOf({10}), 1);
         return show(part) + " " + show(d.sum());
       },
       "(0:2, 1:true) 16", ""},
      {"forwards on a non-array", [] { return show(Dyn(5).first()) + " " + std::to_string(Dyn(5).currentKeyNumber()); },
       "boolean false -1", ""},
  };
  runTable(cases);
}

// append changes the Dyn in place, also when it is given itself: "ab" becomes "abab", so the
// source must be read before it is overwritten. On a kind that is not text, the trims give an
// empty Text without a report.
TEST(DynTextOperations, OnTheTextInside) {
  std::vector<Case> cases = {
      {"append text value", after(Dyn("ab"), [](Dyn& d) { d.append(Dyn("cd")); }), "text 'abcd'", ""},
      {"append itself", after(Dyn("ab"), [](Dyn& d) { d.append(d); }), "text 'abab'", ""},
      {"append Text and chars",
       after(Dyn("a"),
             [](Dyn& d) {
               d.append(Text("b"));
               d.append("c");
             }),
       "text 'abc'", ""},
      {"trims and cases",
       [] {
         // None of these calls changes d: trimLeft still finds the trailing blank and line feed
         // after trim has run, and upperCopy still has the blanks on both ends.
         Dyn d(" \tMiXed \n");
         return show(d.trim()) + show(d.trimLeft()) + show(d.upperCopy()) + show(Dyn("AbC").lowerCopy());
       },
       "'MiXed''MiXed \n'' \tMIXED \n''abc'", ""},
      {"other kinds give the empty Text", [] { return show(Dyn(5).trim()) + show(Dyn(5).trimRight()); }, "''''", ""},
  };
  runTable(cases);
}

// The two ways to read differ on a missing key: the square brackets create it, so even a read can
// change the array, while item leaves the array alone. Their reports differ too, [ for the
// brackets and A for item and store. On a text both give the single character at the position.
TEST(DynIndexing, BothFamiliesAndTheStore) {
  std::vector<Case> cases = {
      {"text by int", [] { return show(Dyn("abc")[1]) + " " + show(Dyn("abc")[5]); }, "text 'b' text ''", ""},
      {"array by int creates the key",
       [] {
         // Reading key 5 adds it with an empty value, which reads as false, and moves the next
         // free key to 6. The results are copied to variables in separate statements, so the reads
         // happen in a known order before d is shown.
         Dyn d = arrayValue({"p", "q"});
         Dyn got = d[1];
         Dyn missing = d[5];
         return show(got) + " " + show(missing) + " " + show(d) + " " + std::to_string(d.arrayPointer()->nextKey());
       },
       "text 'q' boolean false array (0:p, 1:q, 5:) 6", ""},
      {"array by name", after(arrayValue({}), [](Dyn& d) { d["k"]; }), "array (k:)", ""},
      {"text by name reports", [] { return show(Dyn("abc")["k"]); }, "boolean false", mismatch('[', 16)},
      {"number by int reports", [] { return show(Dyn(5)[0]); }, "boolean false", mismatch('[', 2)},
      {"Dyn number key truncates",
       [] {
         // A fractional key is cut, so 1.7 finds key 1.
         return show(arrayValue({"p", "q"})[Dyn(1.7)]);
       },
       "text 'q'", ""},
      {"Dyn text key",
       [] {
         // A text that spells a number finds the numeric key: "1" and 1 are the same element.
         return show(arrayValue({"p", "q"})[Dyn("1")]);
       },
       "text 'q'", ""},
      {"Dyn boolean key reports", [] { return show(arrayValue({"p"})[Dyn(true)]); }, "boolean false",
       mismatch('[', 32)},
      {"second family misses add nothing",
       [] {
         // runtimeStatus is global and may hold anything from earlier code. It is set to false
         // first, so that the true shown below must come from the missed lookup.
         runtimeStatus = Dyn(false);
         Dyn d = arrayValue({"p"});
         Dyn missing = d.item(5);
         return show(missing) + " " + show(runtimeStatus) + " " + show(d);
       },
       "boolean false boolean true array (0:p)", ""},
      {"second family by name", [] { return show(arrayValue({"p"}).item("0")); }, "text 'p'", ""},
      {"second family on text", [] { return show(Dyn("abc").item(2)); }, "text 'c'", ""},
      {"second family text by name reports", [] { return show(Dyn("abc").item("k")); }, "boolean false",
       mismatch('A', 16)},
      {"second family on number reports", [] { return show(Dyn(5).item(0)); }, "boolean false", mismatch('A', 2)},
      {"store into an array",
       after(arrayValue({"p", "q"}),
             [](Dyn& d) {
               // Key 1 exists and is replaced; key 7 does not and is added, leaving a gap. The
               // stored value may itself lie in the same array, as in the next row, so it has to
               // survive any growth of that array. A text takes just one character at a position
               // inside it, so "XY" at 1 turns "abc" into "aXc", but past its end the whole text
               // is appended.
               d.store(1, Dyn("Q"));
               d.store(7, "z");
             }),
       "array (0:p, 1:Q, 7:z)", ""},
      {"store an element of the same array",
       after(arrayValue({"p", "q"}), [](Dyn& d) { d.store(9, d.arrayPointer()->valueAt(0)); }), "array (0:p, 1:q, 9:p)",
       ""},
      {"store into a text", after(Dyn("abc"), [](Dyn& d) { d.store(1, "XY"); }), "text 'aXc'", ""},
      {"store past a text's end appends", after(Dyn("abc"), [](Dyn& d) { d.store(9, Text("de")); }), "text 'abcde'",
       ""},
      {"store a text value into a text", after(Dyn("abc"), [](Dyn& d) { d.store(0, Dyn("z")); }), "text 'zbc'", ""},
      {"store a number into a text reports", after(Dyn("abc"), [](Dyn& d) { d.store(0, Dyn(1)); }), "text 'abc'",
       mismatch('A', 16)},
      {"store into a number reports", after(Dyn(5), [](Dyn& d) { d.store(0, "x"); }), "number 5", mismatch('A', 2)},
  };
  runTable(cases);
}

TEST(DynPrintLine, LongFormForArraysElseCharsAndLineEnd) {
  std::vector<Case> cases = {
      {"number",
       [] {
         // The returned text is left empty in these rows, because what is tested is the printed
         // output in the last column.
         Dyn(5).printLine();
         return std::string();
       },
       "", "5\n"},
      {"false",
       [] {
         Dyn(false).printLine();
         return std::string();
       },
       "", "false\n"},
      {"array",
       [] {
         // An array prints its long form, one element a line, and that form already ends with a
         // line feed.
         arrayValue({"a"}).printLine();
         return std::string();
       },
       "", "Array(\n   0 : a\n)\n"},
      {"integer array: its long form",
       [] {
         // An array made from a plain int has the int kind, which the heading "Array of int"
         // shows. The value is read for printing before the array it holds is deleted, and is not
         // used afterwards.
         IntArray numbers(7);
         Dyn value(numbers);
         value.printLine();
         delete value.intArrayPointer();  // no Dyn releases a typed array it holds
         return std::string();
       },
       "", "Array of int(\n   0 : 7\n)\n"},
  };
  runTable(cases);
}

}  // namespace
}  // namespace mg
