// ArrayTestPeer: how the tests reach the Array's private element primitives, which break
// the Array's invariants when misused and are therefore not public.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace mg {

class ArrayTestPeer {
 public:
  static void setKey(Array& a, int32_t index, const Text& key) { a.setKey(index, key); }
  static void insertElement(Array& a, int32_t position, const Text& key, const Dyn& value) {
    a.insertElement(position, key, value);
  }
  static void reorder(Array& a, const std::vector<int32_t>& order) { a.reorder(order); }
  // Stores the key texts, so that the paths for keys other than 0..n-1 run.
  static void storeKeys(Array& a) { a.mutableKeys(); }
  // True while the Array's stored keys are indexed and the index is current.
  static bool keyIndexed(const Array& a) { return a.keys_.indexed(); }
};

}  // namespace mg
