// Formatting of Text and Dyn with `std::format` and with the {fmt} library.
//
// Include this header (it is not part of runtime.hpp) to format values:
//
//     #include <markgraft/runtime/values/format.hpp>
//     std::string line = fmt::format("{:>8}|{}", mg::Text("abc"), mg::Dyn(2.5));
//
// - A Text formats as its characters; a Dyn as `operator<<` writes it to a fresh stream (a
//   number as a stream writes a double, a boolean as "true" or "false", an array's short
//   form), reports included. Both take the format options of a string: fill,
//   alignment, width and precision (`{:*^10}`, `{:.3}`).
// - The `std::formatter` specialisations exist when the standard library has `<format>`
//   (`__cpp_lib_format`); without it they compile away and nothing else changes.
// - The `fmt::formatter` specialisations exist when `<fmt/format.h>` can be included; define
//   `MG_FORMAT_NO_FMT` before including this header to leave them out. A program that uses
//   them links {fmt} itself (the runtime does not depend on it).
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <version>

#include "dyn.hpp"
#include "text.hpp"

namespace mg {

// The characters `operator<<` writes for value, as a std::string.
inline std::string printedForm(const Dyn& value) {
  std::ostringstream out;
  out << value;
  return std::move(out).str();
}

}  // namespace mg

// 1 when the std::formatter specialisations below exist, else 0.
#if defined(__cpp_lib_format) && __cpp_lib_format >= 201907L
#define MG_FORMAT_HAS_STD 1
#else
#define MG_FORMAT_HAS_STD 0
#endif
// 1 when the fmt::formatter specialisations below exist, else 0.
#if !defined(MG_FORMAT_NO_FMT) && __has_include(<fmt/format.h>)
#define MG_FORMAT_HAS_FMT 1
#else
#define MG_FORMAT_HAS_FMT 0
#endif

#if MG_FORMAT_HAS_STD
#include <format>

// `std::format` of a Text: its characters, under a string's format options.
template <>
struct std::formatter<mg::Text, char> : std::formatter<std::string_view, char> {
  // Writes the characters of text.
  template <class Context>
  auto format(const mg::Text& text, Context& context) const {
    return std::formatter<std::string_view, char>::format(text.view(), context);
  }
};

// `std::format` of a Dyn: what `operator<<` writes, under a string's format options.
template <>
struct std::formatter<mg::Dyn, char> : std::formatter<std::string_view, char> {
  // Writes the printed form of value.
  template <class Context>
  auto format(const mg::Dyn& value, Context& context) const {
    const std::string printed = mg::printedForm(value);
    return std::formatter<std::string_view, char>::format(printed, context);
  }
};
#endif

#if MG_FORMAT_HAS_FMT
#include <fmt/format.h>

// `fmt::format` of a Text: its characters, under a string's format options.
template <>
struct fmt::formatter<mg::Text> : fmt::formatter<fmt::string_view> {
  // Writes the characters of text.
  template <class Context>
  auto format(const mg::Text& text, Context& context) const {
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(text.chars(), text.view().size()), context);
  }
};

// `fmt::format` of a Dyn: what `operator<<` writes, under a string's format options.
template <>
struct fmt::formatter<mg::Dyn> : fmt::formatter<fmt::string_view> {
  // Writes the printed form of value.
  template <class Context>
  auto format(const mg::Dyn& value, Context& context) const {
    const std::string printed = mg::printedForm(value);
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(printed), context);
  }
};
#endif
