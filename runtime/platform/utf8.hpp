// One character of UTF-8 text, for the code that matches names and patterns
// character by character (wildcards of the command line, exclude patterns).
#pragma once

#include <cstddef>
#include <string_view>

namespace mg::platform {

// The value a byte that is not part of a UTF-8 sequence decodes to, plus the
// byte: past every code point, so it equals only the same byte.
inline constexpr char32_t kStrayByte = 0x110000;

// The code point of the UTF-8 sequence at `at` in `code`, and its length; 1
// and kStrayByte + the byte when the bytes there are not UTF-8 (overlong
// forms and surrogates included).
// REQUIRES: at < text.size().
inline std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  code = kStrayByte + lead;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  }
  if (length == 0 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 1;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  code = value;
  return length;
}

}  // namespace mg::platform
