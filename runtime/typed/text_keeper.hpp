// TextKeeper: owns the characters that the elements of text IntArrays point to.
//
// Contract:
// - An IntArray never releases the characters of its text elements (int_array.hpp). A
//   TextKeeper is the owning form: `keep` makes a copy that the keeper owns, `adopt` takes
//   over a `new[]` buffer the runtime handed out (a line of `readFile`, a copy made by
//   `pushCopy` or an operator with a Text operand). Everything it holds is released when
//   the keeper is destroyed, so the keeper must outlive every use of those elements.
// - The pointers it hands out stay valid, unchanged, for the keeper's whole life.
// - One keeper is used by one thread at a time (the runtime's rule for every value).
// - Nothing throws but memory exhaustion (std::bad_alloc).
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "../values/text.hpp"

namespace mg {

// Owns the characters that the elements of a text IntArray point to (see the contract at the
// top of this file).
class TextKeeper {
 public:
  TextKeeper() = default;
  // Moves take the kept texts along; a keeper is never copied.
  TextKeeper(TextKeeper&&) noexcept = default;
  TextKeeper& operator=(TextKeeper&&) noexcept = default;
  TextKeeper(const TextKeeper&) = delete;
  TextKeeper& operator=(const TextKeeper&) = delete;

  // A copy of t's characters with their terminator, owned by the keeper.
  const char* keep(const Text& t) {
    auto length = static_cast<std::size_t>(t.length());
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), t.chars(), length + 1);
    buffers_.push_back(std::move(copy));
    return buffers_.back().get();
  }
  // Takes over a buffer made with `new[]`; a null one is ignored. Returns it.
  // REQUIRES: buffer came from `new[]`, is owned by nothing else and is adopted once.
  const char* adopt(const char* buffer) {
    if (buffer == nullptr) return nullptr;
    buffers_.reserve(buffers_.size() + 1);             // so that the push cannot fail after the take
    buffers_.emplace_back(const_cast<char*>(buffer));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    return buffer;
  }
  std::size_t size() const noexcept { return buffers_.size(); }

 private:
  std::vector<std::unique_ptr<char[]>> buffers_;
};

}  // namespace mg
