#include "tool/target_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/fs/path_texts.hpp"
#include "runtime/platform/file_identity.hpp"
#include "runtime/platform/replace.hpp"
#include "runtime/util/process.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

namespace {

void reportNotUpdated(const mg::Text& name, const char* reason) {
  std::printf("%s not updated (%s)\n", name.chars(), reason);
}

bool writeTexts(mg::platform::FileReplacer& out, const mg::Array& texts) {
  const std::int32_t count = texts.size();
  for (std::int32_t i = 0; i < count; ++i) {
    const mg::Dyn& value = texts.valueAt(i);
    bool written;
    if (const mg::Text* text = value.textPointer()) {
      written = out.write(text->chars(), static_cast<std::size_t>(text->length()));
    } else {
      const char* chars = value.toChars();
      written = out.write(chars, std::strlen(chars));
    }
    if (!written) return false;
  }
  return true;
}

}  // namespace

mg::Array& targetLines() {
  static mg::Array* const lines = new mg::Array();
  return *lines;
}

bool holdsEveryByte(const mg::Array& lines, std::int64_t fileSize) {
  std::int64_t total = 0;
  const std::int32_t count = lines.size();
  for (std::int32_t i = 0; i < count; ++i) {
    const mg::Text* text = lines.valueAt(i).textPointer();
    total += text != nullptr ? text->length() : 0;
  }
  return total == fileSize;
}

void readSource(const mg::Text& path, mg::Array& lines) {
  lines.readFile(path);
  mg::platform::FileIdentity identity;
  if (lines.size() > 0 && mg::platform::readFileIdentity(path.chars(), identity) &&
      !holdsEveryByte(lines, identity.size)) {
    std::printf("%s not loaded (file holds a zero byte)\n", path.chars());
    mg::quit();
  }
}

bool isTarget(const mg::Text& name) {
  // The extension is tested before the file itself: it costs no system call,
  // and the outcome is the same either way.
  mg::Array parts = mg::splitExtension(name);
  if (!mg::inArray(parts.at(1), extensions)) return false;
  if (!mg::isFile(name)) return false;
  return !mg::samePath(sourcePath, name);
}

bool readTarget(const mg::Text& name, mg::Array& lines, mg::platform::FileReplacer& out) {
  if (!out.examine(name.chars())) {
    lines.clear();
    reportNotUpdated(name, out.reason().c_str());
    return false;
  }
  // The lines of the previous target lend their storage to this one's. A file
  // that cannot be opened leaves the list as it was, so it is then emptied: it
  // reads as empty, never as the previous target.
  const std::int64_t kept = lines.readFile(name);
  if (kept < 0) lines.clear();
  // An empty list is the caller's "empty" case. The line store ends a line at a
  // zero byte and drops the rest of that line, so the lines hold fewer bytes
  // than the file exactly when it holds one.
  if (lines.size() > 0 && kept != out.originalSize()) {
    out.abandon();
    reportNotUpdated(name, "file holds a zero byte");
    return false;
  }
  return true;
}

bool writeTarget(const mg::Text& name, mg::platform::FileReplacer& out, const mg::Array* head,
                 const mg::Array& lines) {
  if (!out.begin() || (head != nullptr && !writeTexts(out, *head)) || !writeTexts(out, lines) || !out.commit()) {
    reportNotUpdated(name, out.reason().c_str());
    return false;
  }
  return true;
}

}  // namespace mgraft
