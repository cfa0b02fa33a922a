#include "tool/settings.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/fs/path_texts.hpp"
#include "tool/exclude.hpp"
#include "tool/mgraft.hpp"
#include "tool/report.hpp"
#include "tool/target_file.hpp"

namespace mgraft {

namespace {

enum class Read { whole, unreadable, notRegular };

// Judges the open settings file by its descriptor and reads it into `lines`
// when it is a regular file; `fd` stays open.
// Reads the settings file into `lines`, one text per line as every line file
// is read. The file is opened once and judged by that open descriptor: opening
// does not wait (a FIFO would wait for a writer), and only a regular file is
// read (a FIFO could block the run and a device could feed it without end). A
// symbolic link is followed: the folder is the user's own. A directory, which
// the line reader cannot read, counts as unreadable; so does a read error, as
// half a file could apply some keys and not others. A leading UTF-8 byte-order
// mark is an editor's mark, not part of the first key: it is dropped.
Read readSettingsFile(const char* path, mg::Array& lines) {
  mg::Array::LineRead read;
  const FileLines found = readRegularFile(path, lines, read);
  const Read result = found == FileLines::notRegular                ? Read::notRegular
                      : found != FileLines::read || read.error != 0 ? Read::unreadable
                                                                    : Read::whole;
  if (result != Read::whole) {
    lines.clear();
    return result;
  }
  if (lines.size() > 0) {
    const mg::Text first = lines.valueAt(0).toText();
    if (first.length() >= 3 && std::memcmp(first.chars(), "\xEF\xBB\xBF", 3) == 0) {
      mg::Text rest(first.chars() + 3, first.length() - 3);
      if (rest.isEmpty() && lines.size() == 1) {
        lines.clear();
      } else {
        lines.replaceElements(0, 0, mg::Dyn(rest), 1);
      }
    }
  }
  return result;
}

// A "yes" or "no" value: true in `ok` for either, and the answer.
bool yesNo(const mg::Text& value, bool& ok) {
  ok = value.compare("yes") == 0 || value.compare("no") == 0;
  return value.compare("yes") == 0;
}

// The keys that stand for an option that needs no value: "yes" sets it (the
// command line can only set one, so it wins whatever the file says), "no"
// leaves it as the command line gave it.
bool* flagOfKey(const mg::Text& key) {
  if (key.compare("recursive") == 0) return &recursive;
  if (key.compare("match-eol") == 0) return &options.matchEol;
  if (key.compare("indent") == 0) return &options.indent;
  if (key.compare("changed-only") == 0) return &options.changedOnly;
  if (key.compare("exclude-vcs") == 0) return &options.excludeVcs;
  return nullptr;
}

}  // namespace

void loadSettings(const mg::Text& name) {
  mg::Text path = mg::changeExtension(name, mg::Text("ini"));
  if (!mg::fileExists(path)) return;

  mg::Array lines;
  if (readSettingsFile(path.chars(), lines) == Read::notRegular) {
    report(Line::problem, "%s is not a regular file, ignored", path.chars());
    return;
  }
  if (lines.size() == 0) {
    report(Line::problem, "%s file not loaded", path.chars());
    return;
  }

  // --jobs on the command line wins over the key.
  const bool jobsGiven = options.jobs != 0;
  std::int32_t lineNumber = 0;
  lines.reset();
  do {
    ++lineNumber;
    mg::Text line = mg::Text::trim(lines.current().toText());
    if (line.isEmpty() || line.charAt(0) == "#") continue;
    // The key ends at the first "="; the value may hold further ones.
    std::int32_t equals = line.find("=", 0);
    if (equals < 0) {
      // Ignored, as it always was; a check that must catch a typo says so.
      if (options.strict)
        report(Line::problem, "%s line %d ignored (not a key = value line)", path.chars(),
               static_cast<int>(lineNumber));
      continue;
    }
    mg::Text key = mg::Text::trim(mg::Text::slice(line, 0, equals, false));
    mg::Text value = mg::Text::trim(mg::Text::slice(line, equals + 1, -1, true));
    if (bool* flag = flagOfKey(key)) {
      bool ok = false;
      if (yesNo(value, ok)) *flag = true;
      if (!ok)
        report(Line::problem, "%s line %d ignored (%s takes yes or no)", path.chars(), static_cast<int>(lineNumber),
               key.chars());
    } else if (key.compare("jobs") == 0) {
      int jobs = 0;
      if (!parseJobsValue(std::string_view(value.chars(), static_cast<std::size_t>(value.length())), jobs)) {
        report(Line::problem, "%s line %d ignored (jobs takes a whole number from 1)", path.chars(),
               static_cast<int>(lineNumber));
      } else if (!jobsGiven) {
        options.jobs = jobs;
      }
    } else if (key.compare("start") == 0) {
      startMarker = value;
    } else if (key.compare("end") == 0) {
      endMarker = value;
    } else if (key.compare("extensions") == 0 || key.compare("extension") == 0) {
      // Items are not trimmed: "htm, html" gives " html", which no file matches.
      extensions = mg::split(value.chars(), ",");
    } else if (key.compare("block") == 0) {
      // One more block for every marker-mode run here, after those of the command line.
      if (isBlockValue(std::string_view(value.chars(), static_cast<std::size_t>(value.length())))) {
        options.blocks.emplace_back(value.chars(), static_cast<std::size_t>(value.length()));
      } else {
        report(Line::problem, "%s line %d ignored (block takes C:FILE)", path.chars(), static_cast<int>(lineNumber));
      }
    } else if (key.compare("exclude") == 0) {
      // Adds to the patterns of the command line; an older mgraft ignores the key.
      for (std::string& pattern : parseExcludeSetting(value.chars())) options.excludes.push_back(std::move(pattern));
    } else if (options.strict) {
      // Ignored, as unknown keys always were (a key written Start included).
      report(Line::problem, "%s line %d ignored (unknown key '%s')", path.chars(), static_cast<int>(lineNumber),
             key.chars());
    }
  } while (lines.advance());
}

}  // namespace mgraft
