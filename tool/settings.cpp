#include "tool/settings.hpp"

#include <cstdio>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/fs/path_texts.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

void loadSettings(const mg::Text& name) {
  mg::Text path = mg::changeExtension(name, mg::Text("ini"));
  if (!mg::fileExists(path)) return;

  mg::Array lines;
  lines.readFile(path);
  if (lines.size() == 0) {
    std::printf("%s file not loaded\n", path.chars());
    return;
  }

  lines.reset();
  do {
    mg::Text line = mg::Text::trim(lines.current().toText());
    if (line.isEmpty() || line.charAt(0) == "#") continue;
    // The key ends at the first "="; the value may hold further ones.
    std::int32_t equals = line.find("=", 0);
    if (equals < 0) continue;
    mg::Text key = mg::Text::trim(mg::Text::slice(line, 0, equals, false));
    mg::Text value = mg::Text::trim(mg::Text::slice(line, equals + 1, -1, true));
    if (key.compare("start") == 0) {
      startMarker = value;
    } else if (key.compare("end") == 0) {
      endMarker = value;
    } else if (key.compare("extensions") == 0 || key.compare("extension") == 0) {
      // Items are not trimmed: "htm, html" gives " html", which no file matches.
      extensions = mg::split(value.chars(), ",");
    }
  } while (lines.advance());
}

}  // namespace mgraft
