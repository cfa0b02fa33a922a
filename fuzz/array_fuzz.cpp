// Random sequences of Array operations, each mirrored on a model (a vector of key and value
// pairs with the rules of each operation written out). After every step the Array must
// hold exactly the model's keys, values and next automatic key; reads just outside the
// bounds must give the neutral results; and the sanitizers watch every access. Keyed
// lookups are checked against the model's plain search from index 0 up, and the lookup of
// every key runs often enough for the Array to index its keys, so that the following
// steps change an indexed Array.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"

namespace {

using mg::Array;
using mg::Dyn;
using mg::Text;

// Values are texts or small whole numbers, so equality and printing are exact.
struct Value {
  // The flag says which of the two members counts. The other keeps its default, so the defaulted
  // comparison is exact: two texts differ only in `text`, two numbers only in `number`.
  bool isText = true;
  std::string text;
  int number = 0;
  bool operator==(const Value&) const = default;
};

// Keys are held as text even when they are numbers, so "1", "01" and "" are three different keys.
struct Element {
  std::string key;
  Value value;
  bool operator==(const Element&) const = default;
};

// The expected state. Two elements may carry the same key, because some operations append without
// looking for it; searches by key then settle on the first.
struct Model {
  std::vector<Element> elements;
  // Wider than the 32-bit numbers fed in: a put under 2147483647 leaves 2147483648 here.
  int64_t nextKey = 0;
};

Dyn toDyn(const Value& v) { return v.isText ? Dyn(v.text.c_str()) : Dyn(v.number); }

// Builds an Array through appendKeyed, which keeps repeated keys apart where put would fold them.
// The model gives appendKeyed no effect on the next key, so that is handed over separately. The
// cast fits because the callers pass results of smallArray, whose next key is at most 4.
Array toArray(const Model& m) {
  Array a;
  for (const Element& e : m.elements) a.appendKeyed(Text(e.key.c_str()), toDyn(e.value));
  a.setNextKey(static_cast<int32_t>(m.nextKey));
  return a;
}

// Two pairs print as: next 2 (0:'a' 1:3 ). The quotes tell a text from a number.
std::string describe(const Model& m) {
  std::string s = "next " + std::to_string(m.nextKey) + " (";
  for (const Element& e : m.elements)
    s += e.key + ":" + (e.value.isText ? "'" + e.value.text + "'" : std::to_string(e.value.number)) + " ";
  return s + ")";
}

// Same layout as for the model, so that the two lines printed by fail can be compared by eye.
std::string describe(const Array& a) {
  std::string s = "next " + std::to_string(a.nextAutomaticKey()) + " (";
  for (int32_t i = 0; i < a.size(); ++i) {
    const Dyn& v = a.valueAt(i);
    s += std::string(a.keyAt(i).chars()) + ":" +
         (v.textPointer() ? "'" + std::string(v.textPointer()->chars()) + "'" : std::string(v.toChars())) + " ";
  }
  return s + ")";
}

// Aborting makes libFuzzer stop and report the input that led here, so the sequence can be
// replayed.
[[noreturn]] void fail(const char* what, const Model& m, const Array& a) {
  std::fprintf(stderr, "%s:\n  expected %s\n  got      %s\n", what, describe(m).c_str(), describe(a).c_str());
  std::abort();
}

// The kind must match as well as the content, so a number held as text does not pass for the
// number. Texts are compared over their stated length, which also catches a wrong length or a
// stray zero byte.
bool sameValue(const Value& v, const Dyn& d) {
  if (v.isText) {
    const Text* t = d.textPointer();
    return t != nullptr && std::string(t->chars(), static_cast<size_t>(t->length())) == v.text;
  }
  return d.kind() == mg::Kind::number && d.numberValue() == static_cast<double>(v.number);
}

void expectSame(const char* what, const Model& m, const Array& a) {
  // The sizes are compared first because the loop below indexes the model with the Array's
  // positions.
  if (a.size() != static_cast<int32_t>(m.elements.size()) || a.nextAutomaticKey() != m.nextKey) fail(what, m, a);
  for (int32_t i = 0; i < a.size(); ++i) {
    const Element& e = m.elements[static_cast<size_t>(i)];
    if (std::string(a.keyAt(i).chars()) != e.key || !sameValue(e.value, a.valueAt(i))) fail(what, m, a);
  }
  // Just outside the bounds: neutral results, nothing read.
  if (a.at(a.size()).kind() != mg::Kind::boolean || a.at(-1).kind() != mg::Kind::boolean ||
      !a.keyAt(a.size()).isEmpty() || !a.keyAt(-1).isEmpty())
    fail("reads out of bounds", m, a);
}

// Decimal digits and at most one lower-case 'e' that is not first; the empty key passes.
bool isAutomatic(const std::string& key) {
  int es = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    // For "1e2e" the second 'e' raises the count to 2, falls through to the digit test and fails
    // there. "e1" fails at once, its 'e' being first, while "12e" passes.
    if (c == 'e' && i > 0 && ++es == 1) continue;
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Numbers the automatic keys again from 0 in element order and leaves named keys alone: "7", "a",
// "01" become "0", "a", "1", with next key 2. The empty key counts as automatic and gets a number
// too.
void renumber(Model& m) {
  m.nextKey = 0;
  for (Element& e : m.elements)
    if (isAutomatic(e.key)) e.key = std::to_string(m.nextKey++);
}

void modelPush(Model& m, const Value& v) { m.elements.push_back({std::to_string(m.nextKey++), v}); }

// Gives the first match or end(). The iterator must be used before the vector is changed.
std::vector<Element>::iterator modelFind(Model& m, const std::string& key) {
  return std::find_if(m.elements.begin(), m.elements.end(), [&](const Element& e) { return e.key == key; });
}

// A store under a named key: the first element with that key takes the value, else the
// pair is added at the end.
void modelPut(Model& m, const std::string& key, const Value& v) {
  auto found = modelFind(m, key);
  if (found != m.elements.end()) found->value = v;
  else m.elements.push_back({key, v});
}

// The same search as modelFind, but as an index with -1 for a miss, the form in which indexOfKey
// answers.
int64_t modelFirst(const Model& m, const std::string& key) {
  for (size_t i = 0; i < m.elements.size(); ++i)
    if (m.elements[i].key == key) return static_cast<int64_t>(i);
  return -1;
}

// Texts and numbers are never equal here (the texts are letters), so equality is the
// model's own.
bool modelHasValue(const Model& m, const Value& v) {
  return std::any_of(m.elements.begin(), m.elements.end(), [&](const Element& e) { return e.value == v; });
}

// The elements `keep` accepts, each put under its own key (a later duplicate key replaces
// the value of the first); next key 0. `keep` sees what was kept so far.
template <class Keep>
void modelRebuildByPut(Model& m, Keep keep) {
  Model out;
  for (const Element& e : m.elements) {
    // A put can overwrite a value kept earlier, and `keep` then judges by the new one. With
    // unique, a:1 a:2 b:1 first keeps a:1, then turns it into a:2, so the 1 under b is new again
    // and stays.
    if (keep(e.value, out)) modelPut(out, e.key, e.value);
  }
  m = out;
  m.nextKey = 0;
}

// Named keys overwrite their first match or are appended; values under automatic keys are appended
// whatever their number. Merging (0:6 a:2) into (0:5 a:1) gives (0:5 a:2 1:6).
void modelMerge(Model& m, const Model& other) {
  for (const Element& e : other.elements) {
    if (!isAutomatic(e.key)) {
      auto found = std::find_if(m.elements.begin(), m.elements.end(), [&](const Element& x) { return x.key == e.key; });
      if (found != m.elements.end()) {
        found->value = e.value;
        continue;
      }
      m.elements.push_back(e);
    } else {
      // The key given here is provisional, since the renumbering at the end replaces it. It
      // consists of digits, so it cannot be mistaken for a named key later in the loop.
      modelPush(m, e.value);
    }
  }
  renumber(m);
}

// Needs 0 <= from <= to < size, which the callers establish. It does not renumber; callers do that
// where the operation calls for it.
void modelErase(Model& m, int64_t from, int64_t to) {  // from..to, both included
  m.elements.erase(m.elements.begin() + from, m.elements.begin() + to + 1);
}

// `inclusive` is 1 when the element at `end` goes too and 0 when the range stops before it; `e`
// becomes the last index removed. The 64-bit parameters keep the sums from overflowing when a
// position is the smallest or largest 32-bit number.
void modelRemoveRange(Model& m, int64_t start, int64_t end, int64_t inclusive) {
  const int64_t n = static_cast<int64_t>(m.elements.size());
  int64_t e = end + inclusive - 1;
  if (start < 0) start = std::max<int64_t>(0, start + n);
  // The count from the end is applied after `inclusive`. With 5 elements, end -1 exclusive gives
  // -2, hence index 3. End 0 exclusive gives -1, hence index 4, so the range then reaches the last
  // element.
  if (e < 0) {
    e += n;
    if (e < 0) return;
  }
  if (e >= n) e = n - 1;
  // Also covers an empty model and a start past the end, since `e` is at most n - 1 by now.
  // Nothing is renumbered when nothing is removed.
  if (e < start) return;
  modelErase(m, start, e);
  renumber(m);
}

void modelReplaceByArray(Model& m, int64_t start, int64_t end, const Model& source, int64_t inclusive) {
  const int64_t n = static_cast<int64_t>(m.elements.size());
  if (n == 0) {
    // An empty target takes the source as it is, with its keys and next key and without
    // renumbering.
    m = source;
    return;
  }
  if (start < 0) start = std::max<int64_t>(0, start + n);
  // Here a negative end is converted before `inclusive` is applied, unlike in modelRemoveRange.
  // With 5 elements, end 0 exclusive stays at -1 and selects nothing instead of running to the
  // last element.
  if (end < 0) end += n;
  int64_t e = end + inclusive - 1;
  if (e >= n) e = n - 1;
  // Must come before the empty-range test, which would otherwise return for each start past the
  // end and skip the merge.
  if (start >= n) {
    modelMerge(m, source);
    return;
  }
  if (e < start) return;
  // The source replaces start..e pair by pair. Its named keys are not looked up in the rest, so a
  // key may occur twice afterwards.
  std::vector<Element> out(m.elements.begin(), m.elements.begin() + start);
  out.insert(out.end(), source.elements.begin(), source.elements.end());
  out.insert(out.end(), m.elements.begin() + e + 1, m.elements.end());
  m.elements = out;
  renumber(m);
}

void modelReplaceByValue(Model& m, int64_t start, int64_t end, const Value& v, int64_t inclusive) {
  const int64_t n = static_cast<int64_t>(m.elements.size());
  if (start < 0) start = std::max<int64_t>(0, start + n);
  if (end < 0) end += n;
  int64_t e = std::min(end + inclusive - 1, n - 1);
  // An empty model and a start past the end both leave here, because `e` is at most n - 1. There
  // is no appending as in the array form.
  if (e < start) return;
  // "0" is a placeholder: being automatic, it gets its real number from the renumbering below. A
  // named key at this position is lost with the old value.
  m.elements[static_cast<size_t>(start)] = {"0", v};
  if (e > start) modelErase(m, start + 1, e);
  renumber(m);
}

// Reads its bounds as modelRemoveRange does, including end 0 exclusive running to the last
// element. The result has keys and a next key of its own; an empty result has next key 0.
Model modelSlice(const Model& m, int64_t start, int64_t end, int64_t inclusive) {
  Model out;
  const int64_t n = static_cast<int64_t>(m.elements.size());
  if (n == 0) return out;
  int64_t e = end + inclusive - 1;
  if (e < 0) {
    e += n;
    if (e < 0) return out;
  }
  if (e >= n) e = n - 1;
  if (start < 0) start = std::max<int64_t>(0, start + n);
  if (e >= start && start < n) {
    out.elements.assign(m.elements.begin() + start, m.elements.begin() + e + 1);
    renumber(out);
  }
  return out;
}

// Turns the fuzzer's bytes into arguments. The order of the draws fixes what an input means, so
// adding or moving one changes the sequence that a stored input replays. When the bytes run out,
// FuzzedDataProvider gives the lower bound of each range, so the last operation still gets valid
// arguments.
struct Input {
  FuzzedDataProvider& data;

  int32_t position(size_t n) {
    // Two draws in ten give the extreme 32-bit positions, where adding the size or `inclusive`
    // carelessly would overflow. The others stay within two places beyond either end: -5 to 5 for
    // 3 elements.
    switch (data.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        return std::numeric_limits<int32_t>::min();
      case 1:
        return std::numeric_limits<int32_t>::max();
      default: {
        int32_t span = static_cast<int32_t>(n) + 2;
        return data.ConsumeIntegralInRange<int32_t>(-span, span);
      }
    }
  }

  // A key number near the size, now and then the largest 32-bit key or the one below it,
  // after which the automatic keys go on past 32 bits and must still never repeat.
  int32_t keyNumber(size_t n) {
    switch (data.ConsumeIntegralInRange<int>(0, 15)) {
      case 0:
        return std::numeric_limits<int32_t>::max();
      case 1:
        return std::numeric_limits<int32_t>::max() - 1;
      default:
        // Negative numbers are wanted too: "-1" is a named key, since the minus sign is no digit.
        return data.ConsumeIntegralInRange<int32_t>(-2, static_cast<int32_t>(n) + 4);
    }
  }

  // Keys from a small set, so that automatic and named keys, repeats and hits all occur.
  std::string key() {
    // "", "01", "00", "1e5" and "12e" count as automatic though they are not plain decimal
    // numbers. "e1", "1e2e", "-1", " 1" and "E5" look similar but count as named.
    static const char* const keys[] = {"",    "0", "1", "2",  "7",    "10", "01", "00", "1e5",
                                       "12e", "a", "b", "e1", "1e2e", "-1", " 1", "E5"};
    return keys[data.ConsumeIntegralInRange<size_t>(0, std::size(keys) - 1)];
  }

  // Four texts and seven numbers are few enough for equal values to be frequent, which unique,
  // removeValue and addIfNew need in order to have any effect.
  Value value() {
    Value v;
    v.isText = data.ConsumeBool();
    if (v.isText) v.text = std::string(1, static_cast<char>('a' + data.ConsumeIntegralInRange<int>(0, 3)));
    else v.number = data.ConsumeIntegralInRange<int>(-3, 3);
    return v;
  }

  // A source of up to 4 elements for insert, merge and replaceElements. Pushed and freely keyed
  // elements are mixed, so keys may repeat or be out of sequence.
  Model smallArray() {
    Model m;
    size_t n = data.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < n; ++i) {
      if (data.ConsumeBool()) modelPush(m, value());
      else m.elements.push_back({key(), value()});
    }
    // Half of the sources stay as built, so the operations also meet automatic keys that do not
    // count up from 0.
    if (data.ConsumeBool()) renumber(m);
    return m;
  }
};

// Bounds the cost of the linear searches and of the full comparison after each step. The test
// comes before an operation, so an Array of 256 can still grow to 260 before both sides are
// emptied.
constexpr size_t kMaxSize = 256;

}  // namespace

// Each round draws one operation and its arguments, applies it to the model and to the Array, and
// compares the two. Both live through the whole input, so an operation meets whatever state the
// earlier ones left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Input in{data};
  Model model;
  Array array;

  // Ends because choosing the operation uses up at least one byte in each round.
  while (data.remaining_bytes() > 0) {
    if (model.elements.size() > kMaxSize) {
      model = Model();
      array.clear();
    }
    // Read after the model may have been emptied: every operation below indexes with it.
    const size_t n = model.elements.size();
    // 10 and 11 share one case, which makes that replacement twice as likely; 32 falls to the
    // default. A new case needs a larger upper bound here.
    const int op = data.ConsumeIntegralInRange<int>(0, 32);
    const char* name = "?";
    switch (op) {
      case 0: {
        name = "push";
        Value v = in.value();
        modelPush(model, v);
        array.push(toDyn(v));
        break;
      }
      case 1: {
        name = "push of a pair";
        std::string key = in.key();
        Value v = in.value();
        // Pushing a pair is a store by key: an existing key takes the value, and the next key does
        // not move even for a key such as "7".
        modelPut(model, key, v);
        array.push(Dyn::makePair(Text(key.c_str()), toDyn(v)));
        break;
      }
      case 2: {
        name = "insert";
        int32_t index = in.position(n);
        Value v = in.value();
        // A negative index counts from the end: with 3 elements -1 gives 2, just before the last
        // one. If the sum is still negative, nothing is inserted and nothing renumbered.
        int64_t at = index < 0 ? static_cast<int64_t>(index) + static_cast<int64_t>(n) : index;
        if (at >= 0) {
          if (at >= static_cast<int64_t>(n)) modelPush(model, v);
          else model.elements.insert(model.elements.begin() + at, {"0", v});
          renumber(model);
        }
        array.insert(index, toDyn(v));
        break;
      }
      case 3: {
        name = "insert of an array";
        int32_t index = in.position(n);
        Model other = in.smallArray();
        int64_t at = index < 0 ? static_cast<int64_t>(index) + static_cast<int64_t>(n) : index;
        // At or past the end the insertion is a merge, where named keys overwrite existing ones.
        // Inside, the elements go in as they are and may repeat a key.
        if (at >= static_cast<int64_t>(n)) {
          modelMerge(model, other);
        } else if (at >= 0) {
          model.elements.insert(model.elements.begin() + at, other.elements.begin(), other.elements.end());
          renumber(model);
        }
        array.insert(index, Dyn(toArray(other)));
        break;
      }
      case 4: {
        name = "unshift";
        Value v = in.value();
        model.elements.insert(model.elements.begin(), {"0", v});
        renumber(model);
        array.unshift(toDyn(v));
        break;
      }
      case 5: {
        name = "removeAt";
        int32_t index = in.position(n);
        // Negative positions do not count from the end here, unlike in insert; they leave the
        // Array unchanged.
        if (index >= 0 && index < static_cast<int64_t>(n)) {
          modelErase(model, index, index);
          renumber(model);
        }
        array.removeAt(index);
        break;
      }
      case 6: {
        name = "removeRange";
        int32_t start = in.position(n), end = in.position(n);
        int32_t inclusive = data.ConsumeBool() ? 1 : 0;
        modelRemoveRange(model, start, end, inclusive);
        array.removeRange(start, end, inclusive);
        break;
      }
      case 7: {
        name = "pop";
        Dyn got = array.pop();
        if (n == 0) {
          if (got.kind() != mg::Kind::boolean) fail("pop of an empty Array", model, array);
        } else {
          if (!sameValue(model.elements.back().value, got)) fail("value popped", model, array);
          // Removing the last element neither renumbers nor lowers the next key, whereas shift
          // below renumbers.
          model.elements.pop_back();
        }
        if (array.cursor() != 0) fail("cursor after pop", model, array);
        break;
      }
      case 8: {
        name = "shift";
        Dyn got = array.shift();
        if (n == 0) {
          if (got.kind() != mg::Kind::boolean) fail("shift of an empty Array", model, array);
        } else {
          if (!sameValue(model.elements.front().value, got)) fail("value shifted", model, array);
          model.elements.erase(model.elements.begin());
          renumber(model);
        }
        break;
      }
      case 9: {
        name = "removeKey";
        std::string key = in.key();
        auto found = modelFind(model, key);
        // Only the first match goes, and the remaining keys keep their numbers, gap included.
        if (found != model.elements.end()) model.elements.erase(found);
        array.removeKey(key.c_str());
        break;
      }
      case 10:
      case 11: {
        name = "replaceElements with an Array";
        int32_t start = in.position(n), end = in.position(n);
        int32_t inclusive = data.ConsumeBool() ? 1 : 0;
        Model source = in.smallArray();
        modelReplaceByArray(model, start, end, source, inclusive);
        array.replaceElements(start, end, toArray(source), inclusive);
        break;
      }
      case 12: {
        name = "replaceElements with a value";
        int32_t start = in.position(n), end = in.position(n);
        int32_t inclusive = data.ConsumeBool() ? 1 : 0;
        Value v = in.value();
        modelReplaceByValue(model, start, end, v, inclusive);
        array.replaceElements(start, end, toDyn(v), inclusive);
        break;
      }
      case 13: {
        name = "merge";
        Model other = in.smallArray();
        modelMerge(model, other);
        array.merge(toArray(other));
        break;
      }
      case 14: {
        name = "slice";
        int32_t start = in.position(n), end = in.position(n);
        int32_t inclusive = data.ConsumeBool() ? 1 : 0;
        Model part = modelSlice(model, start, end, inclusive);
        Array got = Array::slice(array, start, end, inclusive);
        // The slice is checked before it may replace the original, so a failure names the slice
        // and not a later step. Adopting it lets the following operations run on an Array that
        // slice produced.
        expectSame("slice", part, got);
        if (got.cursor() != 0) fail("cursor of a slice", part, got);
        if (data.ConsumeBool()) {
          model = part;
          array = got;
        }
        break;
      }
      case 15: {
        name = "put";
        std::string key = in.key();
        Value v = in.value();
        modelPut(model, key, v);
        array.put(Text(key.c_str()), toDyn(v));
        break;
      }
      case 16: {
        // Sorting reorders whole elements: the same elements must come back, and numbers
        // alone must come out ascending.
        name = "sort";
        const int which = data.ConsumeIntegralInRange<int>(0, 2);
        std::vector<Element> before = model.elements;
        if (which == 0) array.sortByValue();
        else if (which == 1) array.sortByKey();
        else array.sort();
        std::vector<Element> after;
        for (int32_t i = 0; i < array.size(); ++i) {
          Element e;
          e.key = array.keyAt(i).chars();
          const Dyn& d = array.valueAt(i);
          if (const Text* t = d.textPointer()) {
            e.value.text = t->chars();
          } else {
            e.value.isText = false;
            e.value.number = d.toInt();
          }
          after.push_back(e);
        }
        // Any total order over all the members would do: sorting both sides by it turns the
        // comparison into one that ignores positions.
        auto order = [](const Element& a, const Element& b) {
          return std::tie(a.key, a.value.isText, a.value.text, a.value.number) <
                 std::tie(b.key, b.value.isText, b.value.text, b.value.number);
        };
        std::vector<Element> a = before, b = after;
        if (which == 2) {
          // Keys are renumbered after the sort: compare values only.
          for (Element& e : a) e.key = isAutomatic(e.key) ? "" : e.key;
          // Named keys are still compared with their values; only the automatic ones are blanked.
          for (Element& e : b) e.key = isAutomatic(e.key) ? "" : e.key;
        }
        std::sort(a.begin(), a.end(), order);
        std::sort(b.begin(), b.end(), order);
        if (a != b) fail("sort lost or changed elements", model, array);
        bool numbersOnly = std::all_of(after.begin(), after.end(), [](const Element& e) { return !e.value.isText; });
        // After a sort by key the values may stand in any order, so they are not checked then.
        if (numbersOnly && which != 1) {
          for (size_t i = 1; i < after.size(); ++i)
            if (after[i - 1].value.number > after[i].value.number) fail("sort order", model, array);
        }
        // The order of equal values is the sort's own; the model takes it over, and after
        // `sort` the keys must read as a fresh renumbering would leave them.
        model.elements = after;
        // The other two sorts move the keys along with their values and leave the next key as it
        // was.
        if (which == 2) renumber(model);
        break;
      }
      case 18: {
        // Lookups by key: the first element whose key matches exactly, bytes compared, so
        // "01" never finds "1".
        name = "lookup by key";
        std::string key = in.key();
        int64_t first = -1;
        for (size_t i = 0; i < n && first < 0; ++i)
          if (model.elements[i].key == key) first = static_cast<int64_t>(i);
        const Text k(key.c_str());
        if (array.indexOfKey(k) != first || array.indexOfKey(key.c_str()) != first) fail("indexOfKey", model, array);
        // An automatic key counts as not found here, even when an element carries it.
        if (array.indexOfNamedKey(k) != (isAutomatic(key) ? -1 : first)) fail("indexOfNamedKey", model, array);
        Dyn found = array.valueOf(k);
        // Called for missing keys as well. The model stays unchanged, so the comparison after the
        // switch also shows that `item` added nothing.
        Dyn& item = array.item(key.c_str());
        if (first >= 0) {
          if (!sameValue(model.elements[static_cast<size_t>(first)].value, found) ||
              !sameValue(model.elements[static_cast<size_t>(first)].value, item))
            fail("valueOf / item", model, array);
        } else if (found.kind() != mg::Kind::boolean) {
          fail("valueOf of a missing key", model, array);
        }
        break;
      }
      case 19: {
        name = "lookup by number";
        int32_t number = data.ConsumeIntegralInRange<int32_t>(-2, static_cast<int32_t>(n) + 2);
        const std::string key = std::to_string(number);
        int64_t first = -1;
        for (size_t i = 0; i < n && first < 0; ++i)
          if (model.elements[i].key == key) first = static_cast<int64_t>(i);
        if (array.indexOfKey(number) != first) fail("indexOfKey of a number", model, array);
        Dyn found = array.valueOf(number);
        if (first >= 0 ? !sameValue(model.elements[static_cast<size_t>(first)].value, found)
                       : found.kind() != mg::Kind::boolean)
          fail("valueOf of a number", model, array);
        if (first >= 0 && !sameValue(model.elements[static_cast<size_t>(first)].value, array.item(number)))
          fail("item of a number", model, array);
        break;
      }
      case 20: {
        // A number key: an existing decimal key gets the value; otherwise the value goes in
        // under the larger of the number and the next key, which then moves past it.
        name = "put by number";
        int32_t number = in.keyNumber(n);
        Value v = in.value();
        const std::string key = std::to_string(number);
        auto found = modelFind(model, key);
        if (found != model.elements.end()) {
          found->value = v;
        } else {
          // With next key 5, number 3 goes in under "5" and number 9 under "9", leaving next keys
          // 6 and 10. The sum is 64 bits wide, so 2147483647 is followed by 2147483648.
          int64_t m = std::max<int64_t>(number, model.nextKey);
          model.elements.push_back({std::to_string(m), v});
          model.nextKey = m + 1;
        }
        array.put(number, toDyn(v));
        break;
      }
      case 21: {
        name = "slot";
        std::string key = in.key();
        Value v = in.value();
        modelPut(model, key, v);
        // The slot is created when the key is missing. Through a text key even "7" leaves the next
        // key alone, unlike the slot by number.
        array.slot(Text(key.c_str())) = toDyn(v);
        break;
      }
      case 17: {
        // Every key there is and a few that are not: enough lookups for the Array to index
        // its keys, each checked against the plain search.
        name = "lookup of every key";
        std::vector<std::string> keys;
        for (const Element& e : model.elements) keys.push_back(e.key);
        for (int k = 0; k < 4; ++k) keys.push_back(in.key());
        // For 10 elements this makes (10 + 4) * 5 = 70 lookups in a row with no change in between.
        for (int repeat = 0; repeat < 5; ++repeat) {
          for (const std::string& key : keys) {
            if (array.indexOfKey(Text(key.c_str())) != modelFirst(model, key))
              fail("indexOfKey of every key", model, array);
          }
        }
        break;
      }
      case 22: {
        name = "appendKeyed";
        std::string key = in.key();
        Value v = in.value();
        // No search and no change to the next key: the same key may be appended twice.
        model.elements.push_back({key, v});
        array.appendKeyed(Text(key.c_str()), toDyn(v));
        break;
      }
      case 23: {
        name = "addIfNew";
        std::string key = in.key();
        Value v = in.value();
        if (!modelHasValue(model, v)) {
          // The value decides whether anything is added, not the key. An automatic key is then
          // exchanged for the next one, so "7" with next key 2 goes in as "2", while a named key
          // is kept even if it is already there.
          if (isAutomatic(key)) modelPush(model, v);
          else model.elements.push_back({key, v});
        }
        array.addIfNew(Text(key.c_str()), toDyn(v));
        break;
      }
      case 24: {
        name = "removeValue";
        Value v = in.value();
        // The rebuild folds repeated keys even when no value matches: a:1 a:2 becomes a:2.
        // Remaining automatic keys keep their numbers.
        modelRebuildByPut(model, [&](const Value& x, const Model&) { return !(x == v); });
        array.removeValue(toDyn(v));
        if (array.cursor() != 0) fail("cursor after removeValue", model, array);
        break;
      }
      case 25: {
        name = "unique";
        modelRebuildByPut(model, [](const Value& x, const Model& kept) { return !modelHasValue(kept, x); });
        array.unique();
        break;
      }
      case 26: {
        name = "swapElements / swapValues";
        // The index draws below need a range of at least one element. The break leaves just the
        // switch, so the comparison still runs.
        if (n == 0) break;
        int32_t i = data.ConsumeIntegralInRange<int32_t>(0, static_cast<int32_t>(n) - 1);
        int32_t j = data.ConsumeIntegralInRange<int32_t>(0, static_cast<int32_t>(n) - 1);
        if (data.ConsumeBool()) {
          std::swap(model.elements[static_cast<size_t>(i)], model.elements[static_cast<size_t>(j)]);
          array.swapElements(i, j);
        } else {
          std::swap(model.elements[static_cast<size_t>(i)].value, model.elements[static_cast<size_t>(j)].value);
          array.swapValues(i, j);
        }
        break;
      }
      case 27: {
        // A missing decimal key is appended, and raises the next key past it.
        name = "slot by number";
        int32_t number = in.keyNumber(n);
        Value v = in.value();
        const std::string key = std::to_string(number);
        auto found = modelFind(model, key);
        if (found != model.elements.end()) {
          found->value = v;
        } else {
          model.elements.push_back({key, v});
          // Unlike put by number, a number below the next key is used as it is: with next key 5,
          // slot(3) appends "3" and the next key stays 5.
          model.nextKey = std::max<int64_t>(model.nextKey, static_cast<int64_t>(number) + 1);
        }
        array.slot(number) = toDyn(v);
        break;
      }
      case 28: {
        name = "reversed";
        bool withKeys = data.ConsumeBool();
        // Swapping pairs up to the middle leaves the middle element of an odd count in place. The
        // next key is expected to stay the same.
        for (size_t i = 0; i < n / 2; ++i) {
          Element& a = model.elements[i];
          Element& b = model.elements[n - 1 - i];
          if (withKeys) std::swap(a, b);
          else std::swap(a.value, b.value);
        }
        array = mg::reversed(array, withKeys);
        break;
      }
      case 29: {
        name = "valuesOf / reversedCopy";
        if (data.ConsumeBool()) {
          // Named keys are replaced by positions too, whereas reversedCopy below keeps each key in
          // its place and turns round the values alone.
          for (size_t i = 0; i < n; ++i) model.elements[i].key = std::to_string(i);
          array = Array::valuesOf(array);
        } else {
          // The copy is needed because the second half would otherwise read values already
          // overwritten by the first.
          std::vector<Element> before = model.elements;
          for (size_t i = 0; i < n; ++i) model.elements[i].value = before[n - 1 - i].value;
          array = Array::reversedCopy(array);
        }
        model.nextKey = 0;
        break;
      }
      case 30: {
        name = "copy";
        Array copy(array);
        expectSame("copy", model, copy);
        // Covers copy and move assignment. `copy` is destroyed at the end of this block, so the
        // comparison after the switch reads an Array that has to stand without it.
        if (data.ConsumeBool()) array = copy;
        else array = std::move(copy);
        break;
      }
      case 31: {
        name = "clear";
        // Clears in one of eight draws, so that Arrays get the chance to grow between clearings.
        if (data.ConsumeIntegralInRange<int>(0, 7) != 0) break;
        model = Model();
        array.clear();
        break;
      }
      default: {
        name = "renumber";
        renumber(model);
        // The result is the number of all elements, not of the automatic keys that were
        // renumbered.
        if (array.renumber() != static_cast<int32_t>(model.elements.size())) fail("renumber result", model, array);
        break;
      }
    }
    expectSame(name, model, array);
  }
  return 0;
}
