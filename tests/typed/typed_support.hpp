// Test helpers for the typed arrays: building arrays from lists, reading their elements
// back, a scratch file, and releasing the text copies an array does not own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/typed/int_array.hpp"
#include "runtime/typed/real_array.hpp"
#include "support/temp_dir.hpp"

namespace typedtest {

constexpr int32_t kNone = 0;
constexpr int32_t kInt = 1;
constexpr int32_t kNumber = 2;
constexpr int32_t kNatural = 3;
constexpr int32_t kReal = 4;
constexpr int32_t kText = 16;
constexpr int32_t kObject = 50;

inline mg::IntArray ints(std::initializer_list<int32_t> values, int32_t kind = kInt) {
  mg::IntArray a = mg::IntArray::withKind(kind);
  for (int32_t v : values) a.push(v);
  return a;
}

// A null entry becomes a nil element.
inline mg::IntArray texts(std::initializer_list<const char*> values) {
  mg::IntArray a = mg::IntArray::withKind(kText);
  for (const char* v : values) a.push(v);
  return a;
}

inline mg::RealArray reals(std::initializer_list<double> values, int32_t kind = kNumber) {
  mg::RealArray a = mg::RealArray::withKind(kind);
  for (double v : values) a.push(v);
  return a;
}

// The elements read as 32-bit integers.
inline std::vector<int32_t> intsOf(const mg::IntArray& a) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < a.size(); ++i) out.push_back(static_cast<int32_t>(a.at(i)));
  return out;
}

// The elements read as character strings; nil shows as "<nil>".
inline std::vector<std::string> textsOf(const mg::IntArray& a) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < a.size(); ++i) {
    const char* s = a.textAt(i);
    out.push_back(s != nullptr ? s : "<nil>");
  }
  return out;
}

inline std::vector<double> realsOf(const mg::RealArray& a) {
  return std::vector<double>(a.elements(), a.elements() + a.size());
}

// Releases every non-nil element: only for arrays whose texts were copied for them.
inline void releaseTexts(const mg::IntArray& a) {
  for (int32_t i = 0; i < a.size(); ++i) delete[] a.textAt(i);
}

inline std::string takeChars(char* s) {
  std::string out(s);
  delete[] s;
  return out;
}

// A file path in a fresh temporary directory, removed afterwards with the file.
class ScratchFile {
 public:
  ScratchFile() : path_(dir_.at("data.txt")) {}

  const char* path() const { return path_.c_str(); }
  const std::string& dir() const { return dir_.path(); }
  // Replaces the file's content; a failed write fails the test.
  void write(const std::string& bytes) const { dir_.put("data.txt", bytes); }
  std::string read() const { return dir_.get("data.txt"); }

 private:
  testsupport::TempDir dir_;
  std::string path_;
};

}  // namespace typedtest
