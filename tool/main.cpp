// mgraft: inserts or updates one marked block of text in a set of files.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/platform/startup.hpp"
#include "runtime/platform/stop_signals.hpp"
#include "runtime/util/process.hpp"
#include "tool/exclude.hpp"
#include "tool/mgraft.hpp"
#include "tool/named_pages.hpp"
#include "tool/options.hpp"
#include "tool/page_edit.hpp"
#include "tool/prepend.hpp"
#include "tool/report.hpp"
#include "tool/settings.hpp"
#include "tool/source_block.hpp"
#include "tool/target_file.hpp"
#include "tool/walk.hpp"

namespace mgraft {

// A write to the output that fails (a closed pipe, a full disk) fails only
// that call and the run goes on: no write's result in this file is looked at.
void printUsageText(std::FILE* stream) {
  (void)std::fputs(
      "\n"
      "Markgraft 3.0 - https://markgraft.example/\n"
      "---------------------------------- \n"
      "Insert or update a text into a set of files.\n"
      "Usage:\n"
      "   mgraft [options] sourcefile\n"
      "Options:\n"
      "   #n      digit or letter to select the marker (default is X)\n"
      "   -a      addthe whole source file at top of each page (no marker required)\n"
      "   -r      recursively update content of subdirectories.\n"
      "\n"
      "The code to insert/replace is recognized by markers in source file,\n"
      "and the location in target files is recognized by same markers.\n"
      "A digit or letter may be given as parameter to select a marker.\n"
      "Example:  #1 for the marker <!--XSTART1--> while default is <!--XSTARTX-->\n"
      "The default marker could be changed in mgraft.ini.\n",
      stream);
}

namespace {

// Set from the raw command line before anything is judged, so that a line
// that does not even split still fails a check.
bool usageFails = false;     // --check or --strict: a usage stop exits with 2
bool usageOnStderr = false;  // --diff: standard output carries diffs only, and a stop exits with 2

// A command line that cannot run: the usage text on standard output (on
// standard error under --diff), then one line on standard error that names
// what was wrong and one that points to --help. Exit status 0, as the usage
// text always had, unless --check, --strict or --diff stands on the line:
// then 2, so that a check with a typo never passes and a pipe into patch
// fails visibly.
[[noreturn]] void usageStop(const std::string& why) {
  printUsageText(usageOnStderr ? stderr : stdout);
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, "mgraft: %s\nTry 'mgraft --help' for more information.\n", why.c_str());
  (void)std::fflush(stderr);
  std::exit(usageFails || usageOnStderr ? 2 : 0);
}

// A block of --block or of the settings file: the start marker with the
// block's character, and its source file.
struct BlockSource {
  mg::Text marker;
  mg::Text path;
};

std::vector<BlockSource> givenBlocks(const mg::Text& baseStart) {
  std::vector<BlockSource> blocks;
  for (const std::string& given : options.blocks) {
    mg::Text marker = baseStart;
    marker.setCharAt(10, mg::Text(given.substr(0, 1).c_str()));
    blocks.push_back({marker, mg::Text(given.substr(2).c_str())});
  }
  return blocks;
}

// Equal markers make every start line a one-line block that holds only its
// markers: each page is "updated" and nothing ever changes. A run that checks
// says so before any page; a plain run goes on as it always did.
void stopOnEqualMarkers(const std::vector<mg::Text>& starts) {
  const std::string_view end(endMarker.chars(), static_cast<std::size_t>(endMarker.length()));
  for (const mg::Text& start : starts) {
    if (std::string_view(start.chars(), static_cast<std::size_t>(start.length())) != end) continue;
    report(Line::stop, "The start marker '%s' and the end marker '%s' are the same text", start.chars(),
           endMarker.chars());
    endRun();
  }
}

// The words the usage rule has always seen (`rest`, the program name
// first): -i, -r, "#c" (its character into `markerChar`) and the source. A
// line that cannot run stops with the usage text. Returns whether a source
// was given.
bool readShortArguments(std::vector<std::string>& rest, mg::Text& markerChar) {
  std::vector<char*> plain;
  plain.reserve(rest.size() + 1);
  for (std::string& argument : rest) plain.push_back(argument.data());
  plain.push_back(nullptr);
  const int count = static_cast<int>(rest.size());

  mg::Array arguments(plain.data());
  // A run takes one to three arguments after the program name; with --block
  // the source may be left out.
  if (count < 2 && options.blocks.empty()) usageStop("no source file given");
  if (count > 4) usageStop("extra argument '" + rest[4] + "'");
  if (options.null && options.filesFrom.empty()) usageStop("--null needs --files-from");

  bool sourceSeen = false;
  mg::Array words(arguments, 1, -1, 1);
  words.reset();
  // The words after the program name, when there are any.
  if (count >= 2) {
    do {
      mg::Text argument = words.current().toText();
      if (argument.charAt(0) == "-") {
        // Options are whole, case-sensitive words: "-ir" or "-R" is not one.
        if (argument.compare("-i") == 0) {
          prependMode = true;
        } else if (argument.compare("-r") == 0) {
          recursive = true;
        } else {
          usageStop("unrecognized option '" + std::string(argument.chars(), argument.length()) + "'");
        }
      } else if (argument.charAt(0) == "#") {
        // Only the character right after "#" counts; "#" alone gives no character.
        markerChar = argument.charAt(1);
      } else {
        if (sourceSeen) usageStop("a second source '" + std::string(argument.chars(), argument.length()) + "'");
        sourcePath = argument;
        sourceSeen = true;
      }
    } while (words.advance());
  }
  return sourceSeen;
}

// Loads the positional source (when `positional`) and every block of
// `blocks`, stopping the run on the first that is missing, empty or without
// its markers: every source is checked before any page is looked at. Gives
// the blocks of `blocks`; the positional one goes to `sourceBlock`.
std::vector<PageRun::Block> loadSources(const std::vector<BlockSource>& blocks, bool positional) {
  if (positional && !mg::fileExists(sourcePath)) {
    report(Line::stop, "%s source file not found...", sourcePath.chars());
    endRun();
  }

  updatedCount = 0;
  if (prependMode) {
    readSource(sourcePath, sourceBlock);
  } else if (positional) {
    loadSourceBlock();
  }
  std::vector<PageRun::Block> more;
  more.reserve(blocks.size());
  for (const BlockSource& block : blocks) {
    if (!mg::fileExists(block.path)) {
      report(Line::stop, "%s not found", block.path.chars());
      endRun();
    }
    more.push_back({std::string(block.marker.chars(), static_cast<std::size_t>(block.marker.length())),
                    loadBlock(block.path, block.marker)});
  }
  return more;
}

}  // namespace

}  // namespace mgraft

int main(int argc, char** argv) {
  using namespace mgraft;
  mg::platform::prepareConsole();
  // An interrupt, hang-up or termination ends the run at the next page
  // boundary, with every line written so far; a closed output pipe or the
  // file-size limit only fails the call that meets it.
  mg::platform::installStopSignals();

  // The arguments as a shell that expands wildcards gives them; where the
  // shell leaves wildcards alone, they are expanded here.
  std::vector<std::string> given = mg::platform::programArguments(argc, argv);
  std::vector<char*> givenVector;
  givenVector.reserve(given.size() + 1);
  for (std::string& argument : given) givenVector.push_back(argument.data());
  givenVector.push_back(nullptr);

  const int givenCount = static_cast<int>(given.size());
  usageFails = onCommandLine(givenCount, givenVector.data(), "--check") ||
               onCommandLine(givenCount, givenVector.data(), "--strict");
  usageOnStderr = onCommandLine(givenCount, givenVector.data(), "--diff");

  // Long options stand anywhere and are taken out first, and so are the
  // pages after "--": the rest is the command line the usage rule has always
  // seen.
  std::vector<std::string> rest;
  std::string why;
  if (!splitLongOptions(givenCount, givenVector.data(), options, rest, &why)) usageStop(why);
  if (options.help) {
    printUsageText(stdout);
    printLongOptionHelp(stdout);
    return 0;
  }
  if (options.version) {
    printVersion(stdout);
    return 0;
  }
  mg::Text markerChar("X");
  const bool sourceSeen = readShortArguments(rest, markerChar);
  if (prependMode && !options.blocks.empty()) usageStop("--block works in marker mode only, not with -i");
  const std::size_t commandLineBlocks = options.blocks.size();

  loadSettings(mg::Text("graftcfg.ini"));
  // The settings file's blocks are for marker-mode runs only.
  if (prependMode) options.blocks.resize(commandLineBlocks);
  const mg::Text baseStart = startMarker;
  if (options.excludeVcs) addVcsExcludes(options.excludes);
  // Also applied to a start marker from the settings file, and also when no
  // "#" argument was given (the character is then "X").
  startMarker.setCharAt(10, markerChar);

  report(Line::note, "Extensions: %s", extensions.join(" ").chars());
  const std::vector<BlockSource> blocks = givenBlocks(baseStart);
  const bool positional = sourceSeen || blocks.empty();
  if (options.check || options.strict) {
    std::vector<mg::Text> starts;
    if (positional) starts.push_back(startMarker);
    for (const BlockSource& block : blocks) starts.push_back(block.marker);
    if (!prependMode) stopOnEqualMarkers(starts);
  }
  std::vector<PageRun::Block> more = loadSources(blocks, positional);
  verbose = false;
  // Everything below the driver takes the run from here, not from the globals.
  PageRun run = PageRun::fromGlobals();
  for (PageRun::Block& block : more) run.blocks.push_back(std::move(block));
  if (pagesNamed()) {
    // Named pages are the target list of either mode, in place of the
    // working folder's targets.
    updateNamedPages(namedPages(), run);
  } else if (prependMode) {
    prependSource(run);
  } else {
    updateDirectory(run);
  }
  if (mg::platform::stopRequested()) mg::platform::stopBySignal();
  // The count line stands in every output, --quiet too.
  const bool dryRun = options.check || options.diff;
  reportCount(static_cast<int>(updatedCount), dryRun);
  endRun();
}
