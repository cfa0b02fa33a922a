// The examples of README.md and of the manual page docs/mgraft.1, run as
// written. Each example is read out of its document (a command line, a
// settings file, a source block, the lists of output lines), run with the
// built mgraft on a small tree, and its promised result checked: an example
// that stops working, or a document whose example can no longer be found,
// fails here.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::markersMissing;
using tooltest::runTool;
using tooltest::TempDir;

namespace {

std::string counted(int n) { return std::to_string(n) + " files updated...\n"; }

std::string document(const std::string& rel) {
  return tooltest::readBytes(testsupport::join(testsupport::hostPath(MG_SOURCE_DIR), rel));
}

// Copies the folder `from` with everything in it into the existing folder `to`; true when it
// all went.
bool copyTree(const std::string& from, const std::string& to) {
#ifdef _WIN32
  std::error_code error;
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
  return !error;
#else
  return std::system(("cp -R '" + from + "/.' '" + to + "'").c_str()) == 0;
#endif
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type at = 0;
  while (at < text.size()) {
    std::string::size_type end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The text from the line `from` up to, not including, the first line after it
// that starts with `to`; empty when there is no line `from`.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  std::string::size_type start = text.find("\n" + from + "\n");
  if (start == std::string::npos) return "";
  ++start;
  std::string::size_type end = text.find("\n" + to, start + from.size());
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

std::string squeezeBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

// The first match of `pattern` in `text` with its groups, or nothing.
std::vector<std::string> match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return {};
  std::vector<std::string> groups;
  for (std::size_t i = 1; i < m.size(); ++i) groups.push_back(m[i].str());
  return groups;
}

// A command line split as the shell splits it: single quotes keep everything,
// double quotes keep all but a backslash escape, a backslash outside quotes
// keeps the next character.
std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      std::size_t close = line.find('\'', i + 1);
      word += line.substr(i + 1, close - i - 1);
      i = close == std::string::npos ? line.size() : close;
    } else if (c == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// ---- Markdown ------------------------------------------------------------

struct Fence {
  std::string info;  // the word after the opening backticks
  std::string body;  // the lines inside, each with its line feed
};

std::vector<Fence> fencesOf(const std::string& md) {
  std::vector<Fence> fences;
  bool inside = false;
  for (const std::string& line : linesOf(md)) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) fences.push_back({line.substr(3), ""});
      inside = !inside;
    } else if (inside) {
      fences.back().body += line + "\n";
    }
  }
  return fences;
}

// The text outside the fences, every run of white space made one blank, so a
// sentence or a code span broken over two lines reads whole.
std::string proseOf(const std::string& md) {
  std::string prose;
  bool inside = false;
  for (const std::string& line : linesOf(md)) {
    if (line.rfind("```", 0) == 0) inside = !inside;
    else if (!inside) prose += line + "\n";
  }
  return squeezeBlanks(prose);
}

std::vector<std::string> codeSpans(const std::string& text) {
  std::vector<std::string> spans;
  for (std::string::size_type at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
    std::string::size_type close = text.find('`', at + 1);
    if (close == std::string::npos) break;
    spans.push_back(text.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return spans;
}

// ---- Manual page ---------------------------------------------------------

std::string unescapeRoff(const std::string& s) {
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\-", "-"},  {"\\(aq", "'"}, {"\\(em", "\xE2\x80\x94"},
      {"\\e", "\\"}, {"\\&", ""},    {"\\fB", ""},
      {"\\fI", ""},  {"\\fR", ""},   {"\\fP", ""},
      {"\\ ", " "}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [from, to] : kEscapes) {
      if (s.compare(i, std::strlen(from), from) == 0) {
        out += to;
        i += std::strlen(from);
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

// The arguments of a request: words split at blanks, double quotes grouping.
std::vector<std::string> roffArguments(const std::string& rest) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
    } else if (rest[i] == '"') {
      std::size_t close = rest.find('"', i + 1);
      args.push_back(rest.substr(i + 1, close - i - 1));
      i = close == std::string::npos ? rest.size() : close + 1;
    } else {
      std::size_t end = rest.find(' ', i);
      args.push_back(rest.substr(i, end - i));
      i = end == std::string::npos ? rest.size() : end;
    }
  }
  return args;
}

// One source line as the reader sees it. The font requests give their
// arguments (.B and .I joined by blanks, the alternating ones such as .BR run
// together), other requests give nothing. With `markItalic`, the italic
// parts of a request come out as {word}: that is how the page writes a
// placeholder, such as the name in "name updated".
std::string roffLine(const std::string& line, bool markItalic) {
  if (line.empty() || line[0] != '.') return unescapeRoff(line);
  std::string::size_type space = line.find(' ');
  std::string request = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  std::vector<std::string> args =
      space == std::string::npos ? std::vector<std::string>{} : roffArguments(line.substr(space + 1));
  auto part = [&](const std::string& arg, char font) {
    std::string text = unescapeRoff(arg);
    return markItalic && font == 'I' ? "{" + text + "}" : text;
  };
  std::string out;
  if (request == "B" || request == "I") {
    for (std::size_t i = 0; i < args.size(); ++i) out += (i ? " " : "") + part(args[i], request[0]);
  } else if (request.size() == 2 && std::strchr("BIR", request[0]) && std::strchr("BIR", request[1])) {
    for (std::size_t i = 0; i < args.size(); ++i) out += part(args[i], request[i % 2]);
  }
  return out;
}

// The lines of the section `.SH title`, up to the next section.
std::vector<std::string> manSection(const std::string& man, const std::string& title) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : linesOf(man)) {
    if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + title;
    else if (inside) lines.push_back(line);
  }
  return lines;
}

std::string plainText(const std::vector<std::string>& section) {
  std::string text;
  for (const std::string& line : section) text += roffLine(line, false) + "\n";
  return squeezeBlanks(text);
}

// The displays (.nf to .fi) of a section, line by line.
std::vector<std::vector<std::string>> displaysOf(const std::vector<std::string>& section) {
  std::vector<std::vector<std::string>> displays;
  bool inside = false;
  for (const std::string& line : section) {
    if (line == ".nf") {
      displays.emplace_back();
      inside = true;
    } else if (line == ".fi") {
      inside = false;
    } else if (inside) {
      displays.back().push_back(unescapeRoff(line));
    }
  }
  return displays;
}

// The tags of the tagged paragraphs (the line after each .TP), italic parts marked.
std::vector<std::string> tagsOf(const std::vector<std::string>& section) {
  std::vector<std::string> tags;
  for (std::size_t i = 0; i + 1 < section.size(); ++i)
    if (section[i] == ".TP") tags.push_back(roffLine(section[i + 1], true));
  return tags;
}

// ---- Running an example -------------------------------------------------

// The value of `key` in a settings text: the last line "key = value", as the
// settings file is read.
std::string settingOf(const std::string& ini, const std::string& key) {
  std::string value;
  for (const std::string& line : linesOf(ini)) {
    std::vector<std::string> kv = match(line, "^\\s*([^#=\\s][^=]*?)\\s*=\\s*(.*?)\\s*$");
    if (!kv.empty() && kv[0] == key) value = kv[1];
  }
  return value;
}

// The extension list of a settings text, empty items dropped.
std::vector<std::string> extensionsOf(const std::string& ini) {
  std::string list = settingOf(ini, "extensions");
  std::vector<std::string> items;
  for (std::string::size_type at = 0; at <= list.size();) {
    std::string::size_type comma = std::min(list.find(',', at), list.size());
    if (comma > at) items.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return items;
}

// The first line of a run: the settings text's extensions, or the default ones.
std::string extensionsLine(const std::string& ini) {
  std::vector<std::string> items = extensionsOf(ini);
  if (items.empty()) return kDefaultExtensions;
  std::string line = "Extensions:";
  for (const std::string& item : items) line += " " + item;
  return line + "\n";
}

// A command example as the documents write it: the command line (after an
// optional "cd folder" line, which stands for the tree), the markers of the
// block it selects, and the settings file it assumes.
struct CommandExample {
  std::string where;  // the document and the example, for the trace
  std::string command;
  std::string start;
  std::string end;
  std::string ini;  // empty: no settings file
};

// Runs the command in a tree of two pages, index.html and news/index.html,
// whose block between the example's markers is old. Besides, each page holds a
// second block whose start marker has another character at position 10 (where
// the marker character stands): the example's block is replaced, in the
// subfolder only with -r, and the second block is kept.
void expectCommandWorks(const CommandExample& example) {
  SCOPED_TRACE(example.where + ": " + example.command);
  std::vector<std::string> words = shellWords(example.command);
  ASSERT_GE(words.size(), 2u);
  ASSERT_EQ(words[0], "mgraft");
  ASSERT_GT(example.start.size(), 10u) << example.start;
  std::vector<std::string> args(words.begin() + 1, words.end());
  const std::string source = args.back();
  const bool recursive = std::find(args.begin(), args.end(), "-r") != args.end();

  std::string otherStart = example.start;
  otherStart[10] = otherStart[10] == 'X' ? 'Q' : 'X';
  const std::string other = otherStart + "\n<nav>other</nav>\n" + example.end + "\n";
  const std::string sourceText = "<body>\n" + example.start + "\n<nav>new</nav>\n" + example.end + "\n</body>\n";
  auto page = [&](const std::string& nav) {
    return "<p>top</p>\n" + other + example.start + "\n" + nav + "\n" + example.end + "\n<p>end</p>\n";
  };
  const std::string oldPage = page("<nav>old</nav>");
  const std::string newPage = page("<nav>new</nav>");

  TempDir dir;
  dir.put(source, sourceText);
  dir.put("index.html", oldPage);
  dir.put("news/index.html", oldPage);
  if (!example.ini.empty()) dir.put("graftcfg.ini", example.ini);
  tooltest::RunResult r = runTool(dir.path(), args);
  std::string expected = extensionsLine(example.ini) + header(dir.path()) + "index.html updated\n";
  if (recursive) expected += header(dir.at("news")) + "index.html updated\n";
  EXPECT_EQ(r.out, expected + counted(recursive ? 2 : 1));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.get("index.html"), newPage);
  EXPECT_EQ(dir.get("news/index.html"), recursive ? newPage : oldPage);
  EXPECT_EQ(dir.get(source), sourceText);
}

// ---- README.md -----------------------------------------------------------

// The part of the README that explains the program.
std::string readmeUsage() { return between(document("README.md"), "## Using mgraft", "### Safe writes"); }

const Fence* fenceWith(const std::vector<Fence>& fences, const std::string& info) {
  for (const Fence& f : fences)
    if (f.info == info) return &f;
  return nullptr;
}

TEST(ReadmeExamples, SourceBlockGoesIntoThePagesAsShown) {
  std::string usage = readmeUsage();
  ASSERT_NE(usage, "") << "README.md has no section \"## Using mgraft\"";
  std::vector<Fence> fences = fencesOf(usage);
  const Fence* block = fenceWith(fences, "html");
  ASSERT_NE(block, nullptr) << "the source block example is gone";
  std::vector<std::string> lines = linesOf(block->body);
  ASSERT_GE(lines.size(), 2u);
  // The example's first and last lines are the default markers, written in
  // the pages too.
  const std::string oldPage = "<p>top</p>\n" + lines.front() + "\n<nav>old</nav>\n" + lines.back() + "\n<p>end</p>\n";
  TempDir dir;
  dir.put("menu.html", block->body);
  dir.put("index.html", oldPage);
  dir.put("news.html", oldPage);
  tooltest::RunResult r = runTool(dir.path(), {"menu.html"});
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "index.html updated\nnews.html updated\n" + counted(2));
  for (const char* page : {"index.html", "news.html"})
    EXPECT_EQ(dir.get(page), "<p>top</p>\n" + block->body + "<p>end</p>\n") << page;
}

TEST(ReadmeExamples, CommandLines) {
  std::string usage = readmeUsage();
  ASSERT_NE(usage, "") << "README.md has no section \"## Using mgraft\"";
  std::string prose = proseOf(usage);
  const std::vector<Fence> fences = fencesOf(usage);
  const Fence* ini = fenceWith(fences, "ini");
  ASSERT_NE(ini, nullptr) << "the settings file example is gone";

  // The options table: "#1 selects <!--XSTART1--> (the end marker stays
  // <!--XENDX-->)", with the argument quoted for the shell as shown there.
  std::vector<std::string> option = match(
      prose, "`#(.)` selects `([^`]+)` \\(the end marker stays `([^`]+)`\\).*?Quote it in the shell \\(`([^`]+)`\\)");
  ASSERT_EQ(option.size(), 4u) << "the #c example of the options table is gone";
  EXPECT_EQ(shellWords(option[3]), std::vector<std::string>{"#" + option[0]});
  expectCommandWorks({"README options table", "mgraft " + option[3] + " menu.html", option[1], option[2], ""});

  std::vector<std::string> tree =
      match(prose,
            "For example, `(mgraft [^`]+)` puts the block between `([^`]+)` and `([^`]+)` of `([^`]+)` into every page "
            "of the tree below the current folder");
  ASSERT_EQ(tree.size(), 4u) << "the example for a whole tree is gone";
  EXPECT_EQ(shellWords(tree[0]).back(), tree[3]);
  expectCommandWorks({"README tree example", tree[0], tree[1], tree[2], ""});

  // After the settings file example: "With the settings above, `mgraft
  // menu.html` looks for `S1` and `mgraft '#2' menu.html` for `S2`, both
  // ending at `E`." The settings file's own start marker is the first one.
  std::vector<std::string> settings =
      match(prose,
            "With the settings above, `(mgraft [^`]+)` looks for `([^`]+)` and `(mgraft [^`]+)` for `([^`]+)`, both "
            "ending at `([^`]+)`");
  ASSERT_EQ(settings.size(), 5u) << "the commands after the settings file example are gone";
  EXPECT_EQ(settings[1], settingOf(ini->body, "start"));
  EXPECT_EQ(settings[4], settingOf(ini->body, "end"));
  expectCommandWorks({"README settings example", settings[0], settings[1], settings[4], ini->body});
  expectCommandWorks({"README settings example", settings[2], settings[3], settings[4], ini->body});
}

// The CI example: the check fails on the example site until a real run has been made,
// and the pre-commit hook runs that same command.
TEST(ReadmeExamples, CiCheckRunsAsWritten) {
  std::vector<Fence> fences = fencesOf(readmeUsage());
  const Fence* ci = fenceWith(fences, "sh");
  ASSERT_NE(ci, nullptr) << "the CI example is gone";
  std::vector<std::string> words = shellWords(linesOf(ci->body).at(0));
  ASSERT_GE(words.size(), 2u);
  ASSERT_EQ(words[0], "mgraft");
  ASSERT_EQ(words[1], "--check");
  const std::vector<std::string> check(words.begin() + 1, words.end());
  std::vector<std::string> update;
  for (const std::string& w : check)
    if (w != "--check") update.push_back(w);

  TempDir dir;
  ASSERT_TRUE(copyTree(testsupport::join(testsupport::hostPath(MG_SOURCE_DIR), "examples/site"), dir.path()));
  tooltest::RunResult before = runTool(dir.path(), check);
  EXPECT_EQ(before.status, 1) << before.out;
  EXPECT_NE(before.out.find(" out of date\n"), std::string::npos) << before.out;
  EXPECT_EQ(runTool(dir.path(), update).status, 0);
  tooltest::RunResult after = runTool(dir.path(), check);
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("\n0 files out of date...\n"), std::string::npos) << after.out;

  // The hook's entry and the arguments the README gives it make that command.
  const std::string hooks = document(".pre-commit-hooks.yaml");
  EXPECT_NE(hooks.find("entry: mgraft --check"), std::string::npos);
  EXPECT_NE(hooks.find("pass_filenames: false"), std::string::npos);
  const Fence* config = fenceWith(fences, "yaml");
  ASSERT_NE(config, nullptr) << "the pre-commit example is gone";
  std::string args = "args: [";
  for (std::size_t i = 1; i < check.size(); ++i) args += (i > 1 ? ", " : "") + check[i];
  EXPECT_NE(config->body.find(args + "]"), std::string::npos) << "the hook's arguments differ from the CI example";
}

// The settings file example as it stands, with its markers written in the
// source and the pages exactly as the file gives them: every page whose
// extension is in its list is updated, and a page of another extension is not
// looked at.
TEST(ReadmeExamples, SettingsFileWorksAsWritten) {
  std::string usage = readmeUsage();
  const std::vector<Fence> fences = fencesOf(usage);
  const Fence* iniFence = fenceWith(fences, "ini");
  ASSERT_NE(iniFence, nullptr) << "the settings file example is gone";
  const std::string& ini = iniFence->body;
  const std::string start = settingOf(ini, "start");
  const std::string end = settingOf(ini, "end");
  ASSERT_NE(start, "");
  ASSERT_NE(end, "");
  std::vector<std::string> extensions = extensionsOf(ini);
  ASSERT_FALSE(extensions.empty());
  const std::string block = start + "\n<nav>new</nav>\n" + end + "\n";
  const std::string oldPage = "<p>top</p>\n" + start + "\n<nav>old</nav>\n" + end + "\n";

  TempDir dir;
  dir.put("graftcfg.ini", ini);
  dir.put("menu.html", "<body>\n" + block + "</body>\n");
  std::set<std::string> pages;
  for (const std::string& ext : extensions) pages.insert("page." + ext);
  for (const std::string& page : pages) dir.put(page, oldPage);
  // An extension of the default list that the example's list leaves out.
  std::string left;
  for (const char* ext : {"php", "asp", "xhtml"})
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) left = std::string("page.") + ext;
  ASSERT_NE(left, "");
  dir.put(left, oldPage);

  tooltest::RunResult r = runTool(dir.path(), {"menu.html"});
  std::string updated;
  for (const std::string& page : pages) updated += page + " updated\n";
  EXPECT_EQ(r.out, extensionsLine(ini) + header(dir.path()) + updated + counted(static_cast<int>(pages.size())));
  for (const std::string& page : pages) EXPECT_EQ(dir.get(page), "<p>top</p>\n" + block) << page;
  EXPECT_EQ(dir.get(left), oldPage);
}

// ---- docs/mgraft.1 --------------------------------------------------------

TEST(ManualExamples, CommandLines) {
  std::string man = document("docs/mgraft.1");
  ASSERT_NE(man, "") << "docs/mgraft.1 cannot be read";
  std::vector<std::string> defaults =
      match(plainText(manSection(man, "DESCRIPTION")), "By default the markers are (<!--\\S+?-->) and (<!--\\S+?-->)");
  ASSERT_EQ(defaults.size(), 2u) << "the default markers are no longer named";

  std::vector<std::string> examples = manSection(man, "EXAMPLES");
  std::vector<std::vector<std::string>> displays = displaysOf(examples);
  ASSERT_EQ(displays.size(), 2u) << "the EXAMPLES section holds other displays now";
  // "cd /srv/www/site" stands for the folder of the site, the tree here.
  ASSERT_EQ(displays[0].size(), 2u);
  EXPECT_EQ(displays[0][0].rfind("cd ", 0), 0u);
  expectCommandWorks({"manual EXAMPLES, first", displays[0][1], defaults[0], defaults[1], ""});

  std::vector<std::string> second =
      match(plainText(examples), "marked with (<!--\\S+?-->) and (<!--\\S+?-->), from (\\S+?):");
  ASSERT_EQ(second.size(), 3u) << "the second example no longer names its markers";
  ASSERT_EQ(displays[1].size(), 1u);
  EXPECT_EQ(shellWords(displays[1][0]).back(), second[2]);
  expectCommandWorks({"manual EXAMPLES, second", displays[1][0], second[0], second[1], ""});

  // OPTIONS: "so #1 selects <!--XSTART1-->. The end marker does not change."
  std::vector<std::string> option = match(plainText(manSection(man, "OPTIONS")),
                                          "so (#\\S) selects (<!--\\S+?-->)\\. The end marker does not change");
  ASSERT_EQ(option.size(), 2u) << "the #c example of OPTIONS is gone";
  expectCommandWorks({"manual OPTIONS", "mgraft '" + option[0] + "' menu.html", option[1], defaults[1], ""});

  // SETTINGS FILE: a display of settings, then "mgraft menu.html looks for the
  // block from S1 to E, and mgraft '#2' menu.html for the block from S2 to E."
  std::vector<std::string> settingsSection = manSection(man, "SETTINGS FILE");
  std::vector<std::vector<std::string>> settingsDisplays = displaysOf(settingsSection);
  ASSERT_EQ(settingsDisplays.size(), 1u) << "the settings example of SETTINGS FILE is gone";
  std::string ini;
  for (const std::string& line : settingsDisplays[0]) ini += line + "\n";
  std::vector<std::string> runs = match(plainText(settingsSection),
                                        "(mgraft .+?) looks for the block from (\\S+) to (<!--\\S+?-->), "
                                        "and (mgraft .+?) for the block from (\\S+) to (<!--\\S+?-->)\\.");
  ASSERT_EQ(runs.size(), 6u) << "the commands after the settings example are gone";
  EXPECT_EQ(runs[1], settingOf(ini, "start"));
  EXPECT_EQ(runs[2], settingOf(ini, "end"));
  expectCommandWorks({"manual SETTINGS FILE", runs[0], runs[1], runs[2], ini});
  expectCommandWorks({"manual SETTINGS FILE", runs[3], runs[4], runs[5], ini});
}

// What the manual page says about marker lines and long lines, on pages that
// show it. The piece size is read from the page.
TEST(ManualExamples, MarkerLinesAndLongLines) {
  std::string description = plainText(manSection(document("docs/mgraft.1"), "DESCRIPTION"));
  std::vector<std::string> size =
      match(description, "A line longer than ([0-9,]+) bytes \\(line feed included\\) is stored as several pieces");
  ASSERT_EQ(size.size(), 1u) << "the manual page no longer tells how long lines are stored";
  std::string digits;
  for (char c : size[0])
    if (c != ',') digits += c;
  const std::size_t piece = std::stoul(digits);
  ASSERT_NE(description.find("When the markers stand on separate lines, both lines belong to the block whole"),
            std::string::npos)
      << "the manual page no longer tells what becomes of the text beside the markers";

  const std::string block = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
  struct Case {
    const char* name;
    std::string source;
    std::string page;
    std::string expected;  // the page afterwards
    std::string message;
  };
  const std::string tail = "tail <!--XSTARTX--> rest\n<nav>new</nav>\nlead <!--XENDX--> trail\n";
  const Case cases[] = {
      {"text around the markers is replaced with the marker lines", "<body>\n" + block + "</body>\n",
       "a\nbefore <!--XSTARTX--> after\nold\nbefore <!--XENDX--> after\nz\n", "a\n" + block + "z\n",
       "t.html updated\n"},
      {"text around the source's markers is copied with them", tail, "a\n<!--XSTARTX-->\n<!--XENDX-->\nz\n",
       "a\n" + tail + "z\n", "t.html updated\n"},
      {"a marker split across two pieces is not seen", "<body>\n" + block + "</body>\n",
       std::string(piece - 5, 'a') + "<!--XSTARTX-->\nold\n<!--XENDX-->\n",
       std::string(piece - 5, 'a') + "<!--XSTARTX-->\nold\n<!--XENDX-->\n", "Nothing to replace in t.html, skipped\n"},
      // Only whether a marker is seen goes by pieces: its line belongs to the block whole.
      {"a long marker line belongs to the block whole", "<body>\n" + block + "</body>\n",
       std::string(piece + 5, 'b') + "<!--XSTARTX--> x\nold\n<!--XENDX-->" + std::string(piece, 'e') + "\nz\n",
       block + "z\n", "t.html updated\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", c.source);
    dir.put("t.html", c.page);
    tooltest::RunResult r = runTool(dir.path(), {"s.html"});
    EXPECT_EQ(r.out,
              kDefaultExtensions + header(dir.path()) + c.message + counted(c.message == "t.html updated\n" ? 1 : 0));
    EXPECT_EQ(dir.get("t.html"), c.expected);
  }
}

// ---- The output lines ----------------------------------------------------

// A documented line as a pattern: a placeholder stands for any text.
bool fitsTemplate(const std::string& line, const std::string& templ) {
  std::string pattern;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '{') {
      i = templ.find('}', i);
      pattern += ".+";
    } else {
      if (std::strchr("\\^$.|?*+()[]{}", templ[i])) pattern += '\\';
      pattern += templ[i];
    }
  }
  return std::regex_match(line, std::regex(pattern));
}

// A documented line with its placeholders written {name}, {folder}, {reason}
// (the README writes them page.html, news and reason; the manual page in
// italics), and how it is documented.
struct DocumentedLine {
  std::string line;
  std::string where;
};

// The README's table of lines: the first column gives the lines, the second
// column may give a concrete line of the same shape as an example.
void readmeLines(std::vector<DocumentedLine>& templates, std::vector<DocumentedLine>& concrete) {
  bool inTable = false;
  for (const std::string& row : linesOf(readmeUsage())) {
    if (row == "| line | meaning |") {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (row.empty() || row[0] != '|') break;
    std::string::size_type second = row.find(" | ");
    if (second == std::string::npos) continue;
    std::vector<std::string> rowTemplates;
    for (std::string span : codeSpans(row.substr(0, second))) {
      span = std::regex_replace(span, std::regex("\\(reason\\)"), "({reason})");
      span = std::regex_replace(span, std::regex("page\\.(html|txt)"), "{name}");
      span = std::regex_replace(span, std::regex("^news "), "{folder} ");
      span = std::regex_replace(span, std::regex("(^| )\\.mg-journal-1a2b "), "$1{journal} ");
      templates.push_back({span, "README table"});
      rowTemplates.push_back(span);
    }
    for (const std::string& span : codeSpans(row.substr(second)))
      if (std::any_of(rowTemplates.begin(), rowTemplates.end(),
                      [&](const std::string& t) { return fitsTemplate(span, t); }))
        concrete.push_back({span, "README table"});
  }
}

// The manual page's tagged lines of OUTPUT, and the concrete lines its
// descriptions quote in italics.
void manualLines(std::vector<DocumentedLine>& templates, std::vector<DocumentedLine>& concrete) {
  std::vector<std::string> output = manSection(document("docs/mgraft.1"), "OUTPUT");
  std::vector<std::string> tags = tagsOf(output);
  for (const std::string& tag : tags) templates.push_back({tag, "manual OUTPUT"});
  for (const std::string& line : output) {
    std::vector<std::string> quoted = match(line, "^\\.IR \"([^\"]+)\"");
    if (quoted.empty()) continue;
    std::string text = unescapeRoff(quoted[0]);
    if (std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return fitsTemplate(text, t); }))
      concrete.push_back({text, "manual OUTPUT"});
  }
}

enum class Frame {
  walk,     // the extension line, the folder's header, the line, the count
  prepend,  // the extension line, the line, the count
  stop,     // the extension line, the line, and `after`
  check,    // the extension line, the folder's header, the line, the count of --check
};

// One way to make mgraft print a documented line for a page named page.html,
// a folder named news or the source s.html.
// A FIFO at `path`; nothing on Windows, which has none (the scenario is not run there).
void makeFifo(const std::string& path) {
#ifdef _WIN32
  (void)path;
#else
  ::mkfifo(path.c_str(), 0644);
#endif
}

// A symbolic link at `path` to `target`; nothing on Windows (the scenario is not run there).
void makeSymlink(const std::string& target, const std::string& path) {
#ifdef _WIN32
  (void)target;
  (void)path;
#else
  (void)::symlink(target.c_str(), path.c_str());
#endif
}

struct Scenario {
  const char* line;  // the documented line it gives
  const char* name;
  void (*build)(const TempDir&);
  std::vector<std::string> args;
  std::string printed;  // the exact line
  Frame frame;
  int count = 0;
  bool unprivileged = false;  // run by a user who is refused what root is not
  std::string after = "";
  bool posixOnly = false;    // its tree needs what only POSIX systems have (a FIFO)
  int status = 0;            // the exit status
  std::string folder = "";   // walk and check: the folder of the header, below the tree ("": the tree)
  std::string earlier = "";  // walk: the lines printed before it, after the header
};

const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
const std::string kSource = "<body>\n" + kBlock + "</body>\n";
const std::string kPage = "<p>top</p>\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kZeroByte = std::string("a\0b\n", 4) + kPage;

void sourceAnd(const TempDir& dir, const std::string& page) {
  dir.put("s.html", kSource);
  dir.put("page.html", page);
}

// The source, a second block's file for --block=2:b.txt (not a target), and the page.
void twoBlocksAnd(const TempDir& dir, const std::string& page) {
  sourceAnd(dir, page);
  dir.put("b.txt", "<!--XSTART2-->\n<nav>two</nav>\n<!--XENDX-->\n");
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"{name} updated",
       "a page with the block",
       [](const TempDir& d) { sourceAnd(d, kPage); },
       {"s.html"},
       "page.html updated",
       Frame::walk,
       1},
      {"{name} updated",
       "a page already current",
       [](const TempDir& d) { sourceAnd(d, kSource); },
       {"s.html"},
       "page.html updated",
       Frame::walk,
       1},
      {"{name} out of date",
       "a page --check finds out of date",
       [](const TempDir& d) { sourceAnd(d, kPage); },
       {"--check", "s.html"},
       "page.html out of date",
       Frame::check,
       1,
       false,
       "",
       false,
       1},
      {"{name} current",
       "a current page under --changed-only",
       [](const TempDir& d) { sourceAnd(d, kSource); },
       {"--changed-only", "s.html"},
       "page.html current",
       Frame::walk},
      {"{name} skipped (not a target)",
       "a named page of another extension",
       [](const TempDir& d) {
         d.put("s.html", kSource);
         d.put("page.txt", kPage);
       },
       {"s.html", "--", "page.txt"},
       "page.txt skipped (not a target)",
       Frame::walk},
      {"{name} skipped (the source file)",
       "the source, named as a page",
       [](const TempDir& d) { sourceAnd(d, kPage); },
       {"s.html", "--", "s.html"},
       "s.html skipped (the source file)",
       Frame::walk},
      {"{name} skipped (excluded)",
       "a named page an exclusion matches",
       [](const TempDir& d) { sourceAnd(d, kPage); },
       {"--exclude=page.html", "s.html", "--", "page.html"},
       "page.html skipped (excluded)",
       Frame::walk},
      {"{name} not updated ({reason})",
       "a named page that does not exist",
       [](const TempDir& d) { d.put("s.html", kSource); },
       {"s.html", "--", "gone.html"},
       "gone.html not updated (No such file or directory)",
       Frame::walk},
      {"{name} not updated ({reason})",
       "a named page whose folder is a symbolic link",
       [](const TempDir& d) {
         d.put("s.html", kSource);
         d.put("real/c.html", kPage);
         makeSymlink("real", d.at("lnk"));
       },
       {"s.html", "--", "lnk/c.html"},
       "c.html not updated (folder lnk is a symbolic link, not followed)",
       Frame::walk,
       0,
       false,
       "",
       true,
       0,
       "lnk"},
      {"{name} no found",
       "prepend mode, a named page that does not exist",
       [](const TempDir& d) { d.put("s.html", kSource); },
       {"-i", "s.html", "--", "page.html"},
       "page.html no found",
       Frame::walk},
      {"Nothing to replace in {name}, skipped",
       "a page without markers",
       [](const TempDir& d) { sourceAnd(d, "<p>plain</p>\n"); },
       {"s.html"},
       "Nothing to replace in page.html, skipped",
       Frame::walk},
      {"Nothing to replace in {name}, skipped",
       "a page whose end marker stands above its start marker",
       [](const TempDir& d) { sourceAnd(d, "<!--XENDX-->\n<!--XSTARTX-->\n"); },
       {"s.html"},
       "Nothing to replace in page.html, skipped",
       Frame::walk},
      {"{name} Target empty",
       "an empty page",
       [](const TempDir& d) { sourceAnd(d, ""); },
       {"s.html"},
       "page.html Target empty",
       Frame::walk},
      {"{name} not updated ({reason})",
       "a page that cannot be read",
       [](const TempDir& d) {
         sourceAnd(d, kPage);
         ::chmod(d.at("page.html").c_str(), 0);
       },
       {"s.html"},
       "page.html not updated (Permission denied)",
       Frame::walk,
       0,
       true},
      {"{name} not updated ({reason})",
       "a page holding a zero byte",
       [](const TempDir& d) { sourceAnd(d, kZeroByte); },
       {"s.html"},
       "page.html not updated (file holds a zero byte)",
       Frame::walk},
      {"{name} not updated ({reason})",
       "a page holding a zero byte, prepend mode",
       [](const TempDir& d) { sourceAnd(d, kZeroByte); },
       {"-i", "s.html"},
       "page.html not updated (file holds a zero byte)",
       Frame::prepend},
      {"{folder} not entered ({reason})",
       "a subfolder that cannot be listed",
       [](const TempDir& d) {
         d.put("s.html", kSource);
         d.put("news/page.html", kPage);
         ::chmod(d.at("news").c_str(), 0);
       },
       {"-r", "s.html"},
       "news not entered (Permission denied)",
       Frame::walk,
       0,
       true},
      {"{name} not updated ({reason})",
       "a minified page",
       [](const TempDir& d) { sourceAnd(d, "<html><!--XSTARTX-->old<!--XENDX--><p>x</p></html>\n"); },
       {"s.html"},
       "page.html not updated (both markers on one line with other content)",
       Frame::walk},
      {"{journal} left alone ({reason})",
       "a journal that proves nothing",
       [](const TempDir& d) {
         d.put("s.html", kSource);
         d.put(".mg-journal-1a2b", "not a journal\n");
       },
       {"s.html"},
       ".mg-journal-1a2b left alone (incomplete or damaged)",
       Frame::walk},
      {"{name} modified",
       "prepend mode",
       [](const TempDir& d) { sourceAnd(d, "<p>body</p>\n"); },
       {"-i", "s.html"},
       "page.html modified",
       Frame::prepend,
       1},
      {"{name} target empty",
       "prepend mode, an empty page",
       [](const TempDir& d) { sourceAnd(d, ""); },
       {"-i", "s.html"},
       "page.html target empty",
       Frame::prepend},
      {"{name} source file not found...",
       "a missing source",
       [](const TempDir& d) { d.put("page.html", kPage); },
       {"s.html"},
       "s.html source file not found...",
       Frame::stop},
      {"{name} source empty",
       "an empty source",
       [](const TempDir& d) {
         d.put("s.html", "");
         d.put("page.html", kPage);
       },
       {"s.html"},
       "s.html source empty",
       Frame::stop},
      {"{name} not loaded (file holds a zero byte)",
       "a source holding a zero byte",
       [](const TempDir& d) {
         d.put("s.html", kZeroByte);
         d.put("page.html", kPage);
       },
       {"s.html"},
       "s.html not loaded (file holds a zero byte)",
       Frame::stop},
      {"{name} not loaded (not a regular file)",
       "a source that is a FIFO",
       [](const TempDir& d) {
         makeFifo(d.at("s.html"));
         d.put("page.html", kPage);
       },
       {"s.html"},
       "s.html not loaded (not a regular file)",
       Frame::stop,
       0,
       false,
       "",
       true},
      {"First marker '{start}' not found...",
       "a source without its start marker",
       [](const TempDir& d) {
         d.put("s.html", "<!--XENDX-->\n");
         d.put("page.html", kPage);
       },
       {"s.html"},
       "First marker '<!--XSTARTX-->' not found...",
       Frame::stop,
       0,
       false,
       markersMissing("s.html", "<!--XSTARTX-->", "<!--XENDX-->")},
      {"Closing marker '{end}' not found...",
       "a source without an end marker after its start marker",
       [](const TempDir& d) {
         d.put("s.html", "<!--XENDX-->\n<!--XSTARTX-->\n");
         d.put("page.html", kPage);
       },
       {"s.html"},
       "Closing marker '<!--XENDX-->' not found...",
       Frame::stop,
       0,
       false,
       markersMissing("s.html", "<!--XSTARTX-->", "<!--XENDX-->")},
      {"{name} updated (no <!--XSTART2-->)",
       "a page that holds one of two blocks",
       [](const TempDir& d) { twoBlocksAnd(d, kPage); },
       {"--block=2:b.txt", "s.html"},
       "page.html updated (no <!--XSTART2-->)",
       Frame::walk,
       1},
      {"{name} updated (no {markers})",
       "a page that holds one of two blocks",
       [](const TempDir& d) { twoBlocksAnd(d, kPage); },
       {"--block=2:b.txt", "s.html"},
       "page.html updated (no <!--XSTART2-->)",
       Frame::walk,
       1},
      {"{name} not updated ({reason})",
       "a page whose two blocks overlap",
       [](const TempDir& d) { twoBlocksAnd(d, "<!--XSTARTX-->\n<!--XSTART2-->\nold\n<!--XENDX-->\n"); },
       {"--block=2:b.txt", "s.html"},
       "page.html not updated (the blocks of <!--XSTARTX--> and <!--XSTART2--> overlap)",
       Frame::walk},
      {"{name} holds a second '<!--XSTARTX-->' block, left as it is",
       "a current page with a second block, under --check",
       [](const TempDir& d) { sourceAnd(d, kBlock + kBlock); },
       {"--check", "s.html"},
       "page.html holds a second '<!--XSTARTX-->' block, left as it is",
       Frame::check,
       0,
       false,
       "",
       false,
       1},
      {"{name} holds a second '{start}' block, left as it is",
       "a current page with a second block, under --check",
       [](const TempDir& d) { sourceAnd(d, kBlock + kBlock); },
       {"--check", "s.html"},
       "page.html holds a second '<!--XSTARTX-->' block, left as it is",
       Frame::check,
       0,
       false,
       "",
       false,
       1},
      {"{name} has '<!--XSTARTX-->' without '<!--XENDX-->' after it",
       "a page with a start marker and no end marker, under --strict",
       [](const TempDir& d) { sourceAnd(d, "<p>top</p>\n<!--XSTARTX-->\nold\n"); },
       {"--strict", "s.html"},
       "page.html has '<!--XSTARTX-->' without '<!--XENDX-->' after it",
       Frame::walk,
       0,
       false,
       "",
       false,
       2,
       "",
       "Nothing to replace in page.html, skipped\n"},
      {"{name} has '{start}' without '{end}' after it",
       "a page with a start marker and no end marker, under --strict",
       [](const TempDir& d) { sourceAnd(d, "<p>top</p>\n<!--XSTARTX-->\nold\n"); },
       {"--strict", "s.html"},
       "page.html has '<!--XSTARTX-->' without '<!--XENDX-->' after it",
       Frame::walk,
       0,
       false,
       "",
       false,
       2,
       "",
       "Nothing to replace in page.html, skipped\n"},
      {"The start marker '{start}' and the end marker '{end}' are the same text",
       "settings whose markers are one text, under --check",
       [](const TempDir& d) {
         d.put("graftcfg.ini", "start = <!--XSTARTX-->\nend = <!--XSTARTX-->\n");
         d.put("s.html", "<!--XSTARTX-->\n<nav>new</nav>\n");
         d.put("page.html", kPage);
       },
       {"--check", "s.html"},
       "The start marker '<!--XSTARTX-->' and the end marker '<!--XSTARTX-->' are the same text",
       Frame::stop,
       0,
       false,
       "",
       false,
       1},
      {"{name} not found",
       "a --block file that does not exist",
       [](const TempDir& d) { sourceAnd(d, kPage); },
       {"--block=2:b.txt", "s.html"},
       "b.txt not found",
       Frame::stop},
  };
  return all;
}

// Documented lines that no small tree gives on demand: each needs the tree to
// change in the middle of a run (the fault injection tests do that).
// Others need two names of one page or a folder's own full path (everyday_test,
// walk_faults_test and write_path_test pin them).
const std::set<std::string> kNotRunHere = {
    "{folder} cannot be reached again, skipped",  // a folder moved while the walk is below it
    "{name} removed (left by an interrupted run)",
    ".mg-Ab3dE_f9-xYz removed (left by an interrupted run)",  // the same, as the README shows it    // a run killed between a temporary's name and its rename
    "{name} not restored from {journal} ({reason})",  // a journal that proves itself failing to be put back
    "{name} restored from an interrupted run",        // a run killed while it rewrote a page in place
    "{folder} not listed ({reason})",                 // the start folder, named by its full path
    "{name} same file as index.html",                 // two names of one page
    "{name} same file as {other}",
};

#ifndef _WIN32
// Hands the whole tree to the user `uid`, links not followed.
void giveTree(const std::string& root, uid_t uid) {
  static uid_t owner;
  owner = uid;
  ::nftw(
      root.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        ::lchown(p, owner, owner);
        return 0;
      },
      32, FTW_PHYS);
}
#endif

TEST(OutputLines, EveryDocumentedLineIsPrintedAsDocumented) {
  std::vector<DocumentedLine> templates, concrete;
  readmeLines(templates, concrete);
  manualLines(templates, concrete);
  ASSERT_FALSE(templates.empty());

  std::set<std::string> documented;
  for (const DocumentedLine& t : templates) {
    SCOPED_TRACE(t.where + ": " + t.line);
    documented.insert(t.line);
    bool runs =
        std::any_of(scenarios().begin(), scenarios().end(), [&](const Scenario& s) { return t.line == s.line; });
    EXPECT_TRUE(runs || kNotRunHere.count(t.line) != 0) << "no scenario gives this documented line";
  }
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(documented.count(s.line) != 0) << "\"" << s.line << "\" is documented nowhere";
    EXPECT_TRUE(fitsTemplate(s.printed, s.line)) << s.printed;
  }
  for (const DocumentedLine& c : concrete) {
    SCOPED_TRACE(c.where + ": " + c.line);
    EXPECT_TRUE(std::any_of(scenarios().begin(), scenarios().end(), [&](const Scenario& s) {
      return c.line == s.printed;
    })) << "no scenario prints this example line";
  }

  // Every page looked at gets exactly one line: each tree holds one page (or
  // one folder), so the run prints exactly the frame around the one line.
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(std::string(s.line) + ", " + s.name);
    // Windows has no permission bits to refuse a page or folder with, and no FIFOs: those
    // lines are not run there.
    if (testsupport::kWindows && (s.unprivileged || s.posixOnly)) continue;
    const tooltest::RunAs as = s.unprivileged ? tooltest::unprivileged() : tooltest::RunAs{};
    TempDir dir(as);
    if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
    s.build(dir);
#ifndef _WIN32
    if (as.other()) giveTree(dir.path(), as.uid);
#endif
    tooltest::RunResult r = runTool(dir.path(), s.args, as);
    if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
    ASSERT_EQ(r.launchFault, "");
    std::string expected = kDefaultExtensions;
    const std::string folder = s.folder.empty() ? dir.path() : dir.at(s.folder);
    switch (s.frame) {
      case Frame::walk:
        expected += header(folder) + s.earlier + s.printed + "\n" + counted(s.count);
        break;
      case Frame::check:
        expected += header(folder) + s.printed + "\n" + std::to_string(s.count) + " files out of date...\n";
        break;
      case Frame::prepend:
        expected += s.printed + "\n" + counted(s.count);
        break;
      case Frame::stop:
        expected += s.printed + "\n" + s.after;
        break;
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, s.status);
  }
}

// ---- The options --------------------------------------------------------

// An option's name as a document writes it: "--jobs=N", "--exclude={pattern}" and "-- PAGE..."
// give "--jobs", "--exclude" and "--"; "#c" gives "#".
std::string optionName(const std::string& written) {
  if (written.rfind("#", 0) == 0) return "#";
  return written.substr(0, written.find_first_of("={ ["));
}

// Every option --help lists (after the usage text, whose "-a" is no option) is described
// exactly once in the README's option tables and once among the manual page's OPTIONS, and
// every option described there is one --help lists, once.
TEST(OptionDocs, EveryOptionOfTheHelpIsDescribedOnceInTheReadmeAndTheManual) {
  TempDir dir;
  tooltest::RunResult help = runTool(dir.path(), {"--help"});
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> lines = linesOf(help.out);
  const std::size_t usageLines = 16;
  ASSERT_GT(lines.size(), usageLines);
  std::vector<std::string> listed;
  for (std::size_t i = usageLines; i < lines.size(); ++i) {
    std::vector<std::string> option = match(lines[i], "^   ([-#]\\S*)");
    if (!option.empty()) listed.push_back(optionName(option[0]));
  }
  ASSERT_FALSE(listed.empty()) << help.out;

  std::vector<std::string> readme;
  bool inTable = false;
  for (const std::string& row : linesOf(document("README.md"))) {
    if (row == "| option | effect |") inTable = true;
    else if (row.empty() || row[0] != '|') inTable = false;
    else if (inTable && row.rfind("|---", 0) != 0)
      for (const std::string& span : codeSpans(row.substr(0, row.find(" | ", 1)))) readme.push_back(optionName(span));
  }
  std::vector<std::string> manual;
  for (const std::string& tag : tagsOf(manSection(document("docs/mgraft.1"), "OPTIONS")))
    manual.push_back(optionName(tag));

  for (const std::string& name : listed) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::count(readme.begin(), readme.end(), name), 1) << "in the README's option tables";
    EXPECT_EQ(std::count(manual.begin(), manual.end(), name), 1) << "among the manual page's OPTIONS";
  }
  ASSERT_FALSE(readme.empty()) << "the README's option tables are gone";
  ASSERT_FALSE(manual.empty()) << "the manual page's OPTIONS are gone";
  struct Described {
    const char* where;
    const std::vector<std::string>& names;
  };
  for (const Described& described : {Described{"README option tables", readme}, Described{"manual OPTIONS", manual}})
    for (const std::string& name : described.names) {
      SCOPED_TRACE(std::string(described.where) + ": " + name);
      EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << "--help lists it once";
    }
}

// The settings keys: the manual page's SETTINGS FILE names each once among its tags, --help
// names each, and the README's settings section shows each, in an example file or in a code
// span; and every key of the README's example files is one the manual page names.
TEST(OptionDocs, EverySettingsKeyIsNamedByTheHelpTheReadmeAndTheManual) {
  // A tag is a key ("start") or a list of keys ("extensions or extension", "recursive, match-eol, ...").
  std::vector<std::string> keys;
  const std::regex word("[a-z-]+");
  for (const std::string& tag : tagsOf(manSection(document("docs/mgraft.1"), "SETTINGS FILE")))
    for (std::sregex_iterator it(tag.begin(), tag.end(), word), end; it != end; ++it)
      if (it->str() != "or") keys.push_back(it->str());
  ASSERT_FALSE(keys.empty()) << "the manual page's SETTINGS FILE names no key";

  TempDir dir;
  tooltest::RunResult help = runTool(dir.path(), {"--help"});
  const std::string settings = between(document("README.md"), "### The settings file", "### ");
  ASSERT_NE(settings, "") << "README.md has no section \"### The settings file\"";
  std::set<std::string> shown;
  for (const Fence& fence : fencesOf(settings))
    for (const std::string& line : linesOf(fence.body)) {
      std::vector<std::string> key = match(line, "^([a-z-]+) *=");
      if (!key.empty()) shown.insert(key[0]);
    }
  const std::vector<std::string> spans = codeSpans(proseOf(settings));

  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << "the manual page names it more than once";
    EXPECT_TRUE(std::regex_search(help.out, std::regex("[ (\n]" + key + "[,; )\n]"))) << "--help does not name it";
    EXPECT_TRUE(shown.count(key) != 0 || std::count(spans.begin(), spans.end(), key) != 0)
        << "the README's settings section does not show it";
  }
  for (const std::string& key : shown) {
    SCOPED_TRACE(key);
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << "the manual page does not name it";
  }
}

}  // namespace
