// The settings reader on arbitrary file contents. Each input is written as the settings
// file of a scratch working directory and read with loadSettings; the markers and the
// extension list must then be exactly what a model of the line rules gives, and remain
// well-formed values (texts without stray bytes, a list of non-empty texts without commas).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/scratch.hpp"
#include "tool/mgraft.hpp"
#include "tool/settings.hpp"

namespace {

struct Settings {
  std::string start = "<!--XSTARTX-->";
  std::string end = "<!--XENDX-->";
  std::vector<std::string> extensions = {"htm", "html", "php", "php3", "php4", "php5", "xhtml", "dhtml", "asp"};
};

bool isTrimByte(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' '; }

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isTrimByte(s[a])) ++a;
  while (b > a && isTrimByte(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Items between commas; empty ones are dropped and none is trimmed.
std::vector<std::string> commaItems(const std::string& value) {
  std::vector<std::string> items;
  size_t at = 0;
  while (at <= value.size()) {
    size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    if (comma > at) items.push_back(value.substr(at, comma - at));
    at = comma + 1;
  }
  return items;
}

Settings model(const std::string& bytes) {
  Settings s;
  // A byte-order mark at the start of the file is not part of its first line.
  std::vector<std::string> pieces = fuzzsupport::linePieces(bytes);
  if (!pieces.empty() && pieces[0].compare(0, 3, "\xEF\xBB\xBF") == 0) pieces[0].erase(0, 3);
  for (const std::string& piece : pieces) {
    std::string line = trimmed(fuzzsupport::cutAtNul(piece));
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, equals));
    std::string value = trimmed(line.substr(equals + 1));
    if (key == "start") s.start = value;
    else if (key == "end") s.end = value;
    else if (key == "extensions" || key == "extension") s.extensions = commaItems(value);
  }
  return s;
}

[[noreturn]] void fail(const char* what, const std::string& expected, const std::string& got) {
  std::fprintf(stderr, "%s: expected '%s', got '%s'\n", what, expected.c_str(), got.c_str());
  std::abort();
}

// A Text is well-formed when its length matches its terminator.
std::string textBytes(const char* what, const mg::Text& t) {
  if (t.length() < 0 || std::strlen(t.chars()) != static_cast<size_t>(t.length()))
    fail(what, "a NUL-terminated text of its own length", "a broken text");
  return std::string(t.chars(), static_cast<size_t>(t.length()));
}

// An input that starts with 0xFF has every 0xFE byte after it widened to a run of 32768
// 'x' bytes, so that inputs of a few bytes reach lines longer than a read piece.
std::string expanded(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty() || static_cast<uint8_t>(bytes[0]) != 0xFF) return bytes;
  std::string out;
  for (size_t i = 1; i < bytes.size(); ++i) {
    if (static_cast<uint8_t>(bytes[i]) == 0xFE) out.append(32768, 'x');
    else out.push_back(bytes[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::enterScratchDirectory();
  fuzzsupport::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = expanded(data, size);
  mgraft::resetGlobals();
  fuzzsupport::writeWholeFile("graftcfg.ini", bytes);
  mgraft::loadSettings(mg::Text("graftcfg.ini"));

  const Settings expected = model(bytes);
  std::string start = textBytes("start marker", mgraft::startMarker);
  if (start != expected.start) fail("start marker", expected.start, start);
  std::string end = textBytes("end marker", mgraft::endMarker);
  if (end != expected.end) fail("end marker", expected.end, end);

  const mg::Array& list = mgraft::extensions;
  if (list.size() != static_cast<int32_t>(expected.extensions.size()))
    fail("extension count", std::to_string(expected.extensions.size()), std::to_string(list.size()));
  for (int32_t i = 0; i < list.size(); ++i) {
    const mg::Text* item = list.valueAt(i).textPointer();
    if (item == nullptr) fail("extension kind", "text", "another kind");
    std::string got = textBytes("extension", *item);
    if (got != expected.extensions[static_cast<size_t>(i)])
      fail("extension", expected.extensions[static_cast<size_t>(i)], got);
    if (list.keyAt(i) != mg::Text(static_cast<int>(i))) fail("extension key", std::to_string(i), list.keyAt(i).chars());
  }
  // The printed list must come out whole.
  std::string joined = textBytes("joined extensions", list.join(" "));
  (void)joined;
  return 0;
}
