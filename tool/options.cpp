/*
 * Splits a command line into long options and the arguments left for the driver, led by one
 * constant table whose rows say either which flag an option sets or which kind of value it takes.
 * splitLongOptions() walks the arguments once, looks each name up in that table, and then sets the
 * flag or checks and stores the value; the first faulty argument ends the walk through refuse().
 * The value checks are also offered on their own, so that settings values can pass the same rules.
 * onCommandLine() reads the raw arguments without splitting them, so it can still answer after a
 * split has failed.
 */
#include "tool/options.hpp"

#include <climits>
#include <string_view>
#include <utility>

#include "runtime/version.hpp"

namespace mgraft {

namespace {

// Chooses the branch in splitLongOptions(): a new kind of value needs an enumerator here and a
// case in the switch there.
enum class Takes { nothing, exclude, jobs, filesFrom, block };

// Each row fills one of `flag` and `needs` and leaves the other null. The splitter uses them
// unchecked, so a `Takes::nothing` row must have a flag and every other row a message.
struct LongOptionEntry {
  std::string_view name;  // without the leading "--"
  Takes takes;
  bool LongOptions::*flag;  // set for Takes::nothing
  const char* needs;        // what a value-taking option says it needs
};

// The order of the rows has no effect, since the names are distinct. The help text is not built
// from this table, so a new row needs its own lines there.
const LongOptionEntry kOptions[] = {
    {"check", Takes::nothing, &LongOptions::check, nullptr},
    {"diff", Takes::nothing, &LongOptions::diff, nullptr},
    {"changed-only", Takes::nothing, &LongOptions::changedOnly, nullptr},
    {"quiet", Takes::nothing, &LongOptions::quiet, nullptr},
    {"exclude", Takes::exclude, nullptr, "--exclude needs a pattern"},
    {"exclude-vcs", Takes::nothing, &LongOptions::excludeVcs, nullptr},
    {"strict", Takes::nothing, &LongOptions::strict, nullptr},
    {"match-eol", Takes::nothing, &LongOptions::matchEol, nullptr},
    {"indent", Takes::nothing, &LongOptions::indent, nullptr},
    {"jobs", Takes::jobs, nullptr, "--jobs needs a whole number from 1"},
    {"json", Takes::nothing, &LongOptions::json, nullptr},
    {"files-from", Takes::filesFrom, nullptr, "--files-from needs a file name"},
    {"null", Takes::nothing, &LongOptions::null, nullptr},
    {"block", Takes::block, nullptr, "--block needs C:FILE (a marker character, a colon and a file name)"},
    {"version", Takes::nothing, &LongOptions::version, nullptr},
    {"help", Takes::nothing, &LongOptions::help, nullptr},
};

// What --help prints after the usage text, which still shows the options of
// an older program ("-a"): here they are as this one takes them.
const char kHelp[] =
    "\n"
    "Options as mgraft takes them:\n"
    "   -i                 write the whole source file in front of each page\n"
    "   -r                 also update every subfolder, depth first\n"
    "   #c                 a marker character: #1 selects <!--XSTART1-->\n"
    "\n"
    "Long options (anywhere before a lone --; --name=value or --name value):\n"
    "   --check            write nothing; list the pages that would change (exit\n"
    "                      status 1 when there are any, or when anything went wrong)\n"
    "   --diff             write nothing; print the changes as a unified diff\n"
    "   --changed-only     do not rewrite pages whose content stays the same\n"
    "   --quiet            print only what went wrong, the pages without the block\n"
    "                      or out of date, and the count line\n"
    "   --exclude=PATTERN  skip the folders and pages that match (repeatable)\n"
    "   --exclude-vcs      do not enter .git, .hg, .svn, .bzr, _darcs and CVS\n"
    "   --strict           exit status 2 when anything went wrong; report the\n"
    "                      lines of graftcfg.ini that are ignored\n"
    "   --match-eol        give the block the line end of the page's marker line\n"
    "   --indent           give the block the indentation of the page's marker line\n"
    "   --jobs=N           pages handled at once (default: one per processor, more\n"
    "                      on a network file system; never more than 64 or the\n"
    "                      processors)\n"
    "   --json             one JSON object per line for scripts (pages, problems,\n"
    "                      a summary) in place of the text lines\n"
    "   --files-from=FILE  update the pages named in FILE, one a line, instead of\n"
    "                      walking the folder ('-': standard input; repeatable)\n"
    "   --null             the names of --files-from end with a NUL byte, not a\n"
    "                      line end (as git ls-files -z writes them)\n"
    "   --block=C:FILE     also replace the block of the marker character C by the\n"
    "                      block of FILE (repeatable; the source is then optional)\n"
    "   -- PAGE...         after the source: update these pages, instead of\n"
    "                      walking the folder\n"
    "   --version          print the version and stop\n"
    "   --help             print this help and stop\n"
    "\n"
    "Settings file: graftcfg.ini in the working folder, with the keys start, end,\n"
    "extensions (or extension), exclude, block (C:FILE, repeatable), recursive,\n"
    "match-eol, indent, changed-only and exclude-vcs (each yes or no), and jobs\n"
    "(a number from 1); the command line wins over the file.\n";

// Compares whole names, so "che" finds nothing, and neither does the empty name of "--=x". The
// result points into the constant table and stays valid for the whole run.
const LongOptionEntry* findOption(std::string_view name) {
  for (const LongOptionEntry& option : kOptions)
    if (option.name == name) return &option;
  return nullptr;
}

// A positive decimal integer that fits an int; digits only.
bool parseJobs(std::string_view text, int& jobs) {
  if (text.empty()) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, so `value` is at most INT_MAX before the next multiplication and
    // cannot overflow however long the text is. With a 32-bit int, "2147483648" goes from
    // 214748364 to 2147483648 at its last digit and is refused.
    if (value > INT_MAX) return false;
  }
  // Refuses "0" and "000"; leading zeros are otherwise accepted, so "007" gives 7.
  if (value < 1) return false;
  jobs = static_cast<int>(value);
  return true;
}

// Always gives false, so a caller can store the message and fail in one return statement.
bool refuse(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

}  // namespace

bool parseJobsValue(std::string_view text, int& jobs) { return parseJobs(text, jobs); }

// The length test comes first so that text[1] exists. "F:a" is the shortest form accepted, and
// "F:" fails for want of a file name. The marker is a single byte, because the colon must be the
// second one.
bool isBlockValue(std::string_view text) { return text.size() >= 3 && text[1] == ':'; }

bool splitLongOptions(int argc, char** argv, LongOptions& out, std::vector<std::string>& rest, std::string* why) {
  // Cleared before anything is read, so options from an earlier call cannot leak into this one,
  // even when this one fails.
  out = LongOptions{};
  rest.clear();
  if (why != nullptr) why->clear();
  if (argc > 0) rest.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // Must come before the length test below, which would pass a lone "--" on to `rest`.
    if (argument == "--") {
      out.pagesGiven = true;
      for (++i; i < argc; ++i) out.pages.emplace_back(argv[i]);
      break;
    }
    if (argument.size() <= 2 || argument.substr(0, 2) != "--") {
      rest.emplace_back(argument);
      continue;
    }
    std::string_view body = argument.substr(2);
    // Only the first '=' separates name and value: "--exclude=a=b" gives the pattern "a=b".
    const std::string_view::size_type equals = body.find('=');
    const bool inlineValue = equals != std::string_view::npos;
    const std::string_view name = inlineValue ? body.substr(0, equals) : body;
    const LongOptionEntry* option = findOption(name);
    if (option == nullptr) return refuse(why, "unrecognized option '" + std::string(argument) + "'");
    if (option->takes == Takes::nothing) {
      // Tests for the '=' and not for a value, so "--check=" is refused as well.
      if (inlineValue) return refuse(why, "option '--" + std::string(name) + "' doesn't allow an argument");
      out.*(option->flag) = true;
      continue;
    }
    std::string_view value;
    if (inlineValue) {
      value = body.substr(equals + 1);
    } else {
      if (i + 1 >= argc) return refuse(why, option->needs);
      // Moving `i` on keeps the value from being read again as an argument. Even "--" is taken
      // here: "--exclude --" excludes the pattern "--" and does not start the page list.
      value = argv[++i];
    }
    // Covers both spellings, "--exclude=" and an empty next argument.
    if (value.empty()) return refuse(why, option->needs);
    switch (option->takes) {
      case Takes::exclude:
        out.excludes.emplace_back(value);
        break;
      case Takes::filesFrom:
        out.filesFrom.emplace_back(value);
        break;
      case Takes::jobs:
        // Writes straight into `out.jobs`, so "--jobs=2 --jobs=4" leaves 4.
        if (!parseJobs(value, out.jobs)) return refuse(why, option->needs);
        break;
      case Takes::block:
        if (!isBlockValue(value)) return refuse(why, option->needs);
        out.blocks.emplace_back(value);
        break;
      case Takes::nothing:
        break;
    }
  }
  return true;
}

bool onCommandLine(int argc, char** argv, const char* name) {
  const std::string_view wanted = name;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.substr(0, wanted.size()) != wanted) continue;
    // The name must end here or be followed by '=', so "--exclude-vcs" does not count as
    // "--exclude". The size comparison comes first and keeps the index inside the argument.
    if (argument.size() == wanted.size() || argument[wanted.size()] == '=') return true;
  }
  return false;
}

// A failed write to the stream fails only that call (a closed pipe): nothing
// is left to tell, so the results of these writes are not looked at.
void printLongOptionHelp(std::FILE* stream) { (void)std::fputs(kHelp, stream); }

void printVersion(std::FILE* stream) { (void)std::fprintf(stream, "mgraft %s\n", mg::runtimeVersion()); }

}  // namespace mgraft
