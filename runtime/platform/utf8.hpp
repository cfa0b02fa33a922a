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

// The lower-case partner of `code` as Windows file names fold case, for the
// scripts that hold most names: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic ("É" gives "é", "Ж" gives "ж"). Every other character, and every
// stray byte (kStrayByte + the byte), is its own partner.
inline char32_t foldNameCase(char32_t code) {
  if (code >= U'A' && code <= U'Z') return code + 0x20;
  if (code < 0xC0) return code;
  if (code <= 0xDE) return code == 0xD7 ? code : code + 0x20;  // U+00D7 is the multiplication sign
  if (code >= 0x100 && code <= 0x17F) {
    // Latin Extended-A pairs capital and small letters, capital first on an
    // even number, except for the dotted and dotless i, kra, n preceded by
    // apostrophe and long s, which have no partner here, and the runs
    // U+0139..U+0148 and U+0179..U+017E, whose pairs start on odd numbers.
    if (code == 0x130 || code == 0x131 || code == 0x138 || code == 0x149 || code == 0x17F) return code;
    if (code == 0x178) return 0xFF;  // Y with diaeresis, whose small letter is in Latin-1
    const bool oddPairs = (code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E);
    const bool capital = oddPairs ? (code % 2 == 1) : (code % 2 == 0);
    return capital ? code + 1 : code;
  }
  if (code >= 0x391 && code <= 0x3A9 && code != 0x3A2) return code + 0x20;  // Greek capitals
  if (code >= 0x410 && code <= 0x42F) return code + 0x20;                   // Cyrillic capitals
  if (code >= 0x400 && code <= 0x40F) return code + 0x50;                   // Cyrillic capitals with marks
  return code;
}

}  // namespace mg::platform
