#include "tool/options.hpp"

#include <climits>
#include <string_view>

#include "runtime/version.hpp"

namespace mgraft {

namespace {

enum class Takes { nothing, exclude, jobs };

struct LongOptionEntry {
  std::string_view name;  // without the leading "--"
  Takes takes;
  bool LongOptions::*flag;  // set for Takes::nothing
  const char* help;         // the whole help line
};

// The order of this table is the order of the help lines.
const LongOptionEntry kOptions[] = {
    {"check", Takes::nothing, &LongOptions::check,
     "   --check            write nothing; list the pages that would change\n"},
    {"diff", Takes::nothing, &LongOptions::diff,
     "   --diff             write nothing; print the changes as a unified diff\n"},
    {"changed-only", Takes::nothing, &LongOptions::changedOnly,
     "   --changed-only     do not rewrite pages whose content stays the same\n"},
    {"quiet", Takes::nothing, &LongOptions::quiet,
     "   --quiet            print only the problems and the count line\n"},
    {"exclude", Takes::exclude, nullptr, "   --exclude=PATTERN  skip the folders and pages that match (repeatable)\n"},
    {"strict", Takes::nothing, &LongOptions::strict,
     "   --strict           exit status 2 when anything could not be done\n"},
    {"match-eol", Takes::nothing, &LongOptions::matchEol,
     "   --match-eol        give the block the line end of the page's marker line\n"},
    {"indent", Takes::nothing, &LongOptions::indent,
     "   --indent           give the block the indentation of the page's marker line\n"},
    {"jobs", Takes::jobs, nullptr, "   --jobs=N           pages handled at once (default: one per processor)\n"},
    {"json", Takes::nothing, &LongOptions::json,
     "   --json             print one JSON object per line instead of the text lines\n"},
    {"version", Takes::nothing, &LongOptions::version, "   --version          print the version and stop\n"},
    {"help", Takes::nothing, &LongOptions::help, "   --help             print this help and stop\n"},
};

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
    if (value > INT_MAX) return false;
  }
  if (value < 1) return false;
  jobs = static_cast<int>(value);
  return true;
}

}  // namespace

bool splitLongOptions(int argc, char** argv, LongOptions& out, std::vector<std::string>& rest) {
  out = LongOptions{};
  rest.clear();
  if (argc > 0) rest.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.size() <= 2 || argument.substr(0, 2) != "--") {
      rest.emplace_back(argument);
      continue;
    }
    std::string_view body = argument.substr(2);
    const std::string_view::size_type equals = body.find('=');
    const bool inlineValue = equals != std::string_view::npos;
    const LongOptionEntry* option = findOption(inlineValue ? body.substr(0, equals) : body);
    if (option == nullptr) return false;
    if (option->takes == Takes::nothing) {
      if (inlineValue) return false;
      out.*(option->flag) = true;
      continue;
    }
    std::string_view value;
    if (inlineValue) {
      value = body.substr(equals + 1);
    } else {
      if (i + 1 >= argc) return false;
      value = argv[++i];
    }
    if (value.empty()) return false;
    if (option->takes == Takes::exclude) {
      out.excludes.emplace_back(value);
    } else if (!parseJobs(value, out.jobs)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> markerModeOnlyOptions(const LongOptions& options) {
  std::vector<std::string> names;
  if (options.changedOnly) names.emplace_back("--changed-only");
  if (options.matchEol) names.emplace_back("--match-eol");
  if (options.indent) names.emplace_back("--indent");
  return names;
}

// A failed write to the stream fails only that call (a closed pipe): nothing
// is left to tell, so the results of these writes are not looked at.
void printLongOptionHelp(std::FILE* stream) {
  for (const LongOptionEntry& option : kOptions) (void)std::fputs(option.help, stream);
}

void printVersion(std::FILE* stream) { (void)std::fprintf(stream, "mgraft %s\n", mg::runtimeVersion()); }

}  // namespace mgraft
