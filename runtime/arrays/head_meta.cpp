// The reader of the meta tags in the head of an HTML page, and the attribute reader it uses.
#include "runtime/arrays/array_utils.hpp"

#include <cstring>

#include "runtime/util/strings.hpp"

namespace mg {

char* attributeValue(const char* tag, const char* name) {
  Text text(tag);
  int32_t at = text.findNoCase(name, 0);
  if (at < 0) return substring(tag, 0, 0);
  const char* p = tag + at + static_cast<int32_t>(std::strlen(name));
  while (*p == ' ' || *p == '"' || *p == '=' || *p == '\'') ++p;
  const char* end = p;
  while (*end != '\0' && *end != '"' && *end != '\'' && *end != '>') ++end;
  return substring(tag, static_cast<int32_t>(p - tag), static_cast<int32_t>(end - p));
}

Array headMeta(const char* path) {
  Array lines = readLines(path);

  // The head text: every line from the one holding "<head>" (only what follows it) to the
  // one holding "</head>" (only what precedes it, untrimmed), joined without separator.
  // The other lines are trimmed, so line breaks inside the head are gone. The walk stops
  // at the first empty value, as every cursor walk does.
  Text head;
  bool headStarted = false;
  for (Dyn value = lines.first(); !value.isEmpty(); value = lines.next()) {
    Text line = value.toText();
    if (!headStarted) {
      int32_t start = line.findNoCase("<head>", 0);
      if (start < 0) continue;
      line = line.charsFrom(start + 6);
    }
    int32_t end = line.findNoCase("</head>", 0);
    if (end >= 0) {
      head.append(line.chars(), end);
      break;
    }
    head.append(Text::trim(line));
    headStarted = true;
  }

  Array result;
  int32_t position = 0;
  for (;;) {
    int32_t open = head.findNoCase("<meta", position);
    if (open < 0) break;
    int32_t close = head.find(">", open + 5);
    if (close < 0) break;
    Text tag = head.rangeChars(open, close);
    position = close;

    char* name = attributeValue(tag.chars(), "name");
    if (name[0] != '\0') {
      char* content = attributeValue(tag.chars(), "content");
      result.slot(Text(name)) = Dyn(Text(content));
      delete[] content;
    }
    delete[] name;
  }
  return result;
}

}  // namespace mg
