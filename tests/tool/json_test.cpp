// --json against the text lines of the same run: on small generated trees every line of the
// records parses as one JSON object, the records name the same pages and folders with the same
// outcomes in the same order as the text lines, the summary agrees with them and with the exit
// status, a diff stays on standard output, and the records do not depend on --jobs.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

using testsupport::kSeparator;
using tooltest::RunAs;
using tooltest::RunResult;
using tooltest::runTool;
using tooltest::TempDir;

const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
const std::string kSource = "<html>\n" + kBlock + "</html>\n";
const std::string kOldPage = "<p>top</p>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n<p>end</p>\n";
const std::string kNewPage = "<p>top</p>\n" + kBlock + "<p>end</p>\n";

// One outcome, from a text line or from a record: "page", "folder" or "journal", the path
// from the start folder, the status and the reason ("" for none).
struct Outcome {
  std::string subject;
  std::string path;
  std::string status;
  std::string reason;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << o.subject << " " << o.path << " " << o.status << " (" << o.reason << ")";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A folder as its header shows it, from the start folder, with "/" between names.
std::string fromStart(const std::string& start, std::string path) {
  if (path == start) return "";
  EXPECT_EQ(path.compare(0, start.size() + 1, start + kSeparator), 0) << path;
  path = path.substr(start.size() + 1);
  for (char& c : path)
    if (c == kSeparator) c = '/';
  return path;
}

std::string in(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The text lines of a run, read back as outcomes; `count` gets the number of the count line.
std::vector<Outcome> fromText(const std::string& text, const std::string& start, int& count) {
  std::vector<Outcome> outcomes;
  std::string folder;
  const std::vector<std::string> lines = linesOf(text);
  count = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() && i + 2 < lines.size() && lines[i + 2] == std::string(lines[i + 1].size(), '-')) {
      folder = fromStart(start, lines[i + 1]);
      i += 2;
      continue;
    }
    if (line.rfind("Extensions: ", 0) == 0) continue;
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    const std::size_t open = rest.find(" (");
    const std::string said = open == std::string::npos ? rest : rest.substr(0, open);
    const std::string reason =
        open == std::string::npos || rest.back() != ')' ? "" : rest.substr(open + 2, rest.size() - open - 3);
    if (endsWith(line, " files updated...") || endsWith(line, " files out of date...")) {
      count = std::stoi(name);
    } else if (line.rfind("Nothing to replace in ", 0) == 0 && endsWith(line, ", skipped")) {
      outcomes.push_back({"page", in(folder, line.substr(22, line.size() - 22 - 9)), "skipped", "no block"});
    } else if (rest == "updated" || rest == "modified") {
      outcomes.push_back({"page", in(folder, name), "updated", ""});
    } else if (rest == "Target empty" || rest == "target empty") {
      outcomes.push_back({"page", in(folder, name), "skipped", "empty"});
    } else if (rest == "out of date" || rest == "current") {
      outcomes.push_back({"page", in(folder, name), rest == "current" ? "current" : "out-of-date", ""});
    } else if (said == "not updated") {
      outcomes.push_back({"page", in(folder, name), "not-updated", reason});
    } else if (said == "not entered") {
      outcomes.push_back({"folder", in(folder, name), "not-entered", reason});
    } else if (said == "not listed") {
      const std::string listed = fromStart(start, line.substr(0, line.size() - rest.size() - 1));
      outcomes.push_back({"folder", listed.empty() ? "." : listed, "not-listed", reason});
    } else {
      ADD_FAILURE() << "a text line of no known form: " << line;
    }
  }
  return outcomes;
}

// The records of a run: each line must parse as one object of a known form. The summary (the
// last line) goes to `summary`, the others to `outcomes`.
void fromRecords(const std::string& text, nlohmann::json& summary, std::vector<Outcome>& outcomes) {
  const std::vector<std::string> lines = linesOf(text);
  EXPECT_FALSE(lines.empty());
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    nlohmann::json record;
    try {
      record = nlohmann::json::parse(lines[i]);
    } catch (const nlohmann::json::parse_error& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_TRUE(record.is_object());
    if (record.contains("summary")) {
      EXPECT_EQ(i + 1, lines.size()) << "the summary is the last record";
      EXPECT_EQ(record.size(), 1u);
      summary = record["summary"];
      continue;
    }
    const char* subject = record.contains("page") ? "page" : record.contains("folder") ? "folder" : "";
    ASSERT_STRNE(subject, "") << "a record of no known form";
    ASSERT_TRUE(record[subject].is_string());
    ASSERT_TRUE(record["status"].is_string());
    Outcome o{subject, record[subject], record["status"], ""};
    if (record.contains("reason")) {
      ASSERT_TRUE(record["reason"].is_string());
      o.reason = record["reason"];
    }
    for (const auto& [key, value] : record.items())
      EXPECT_TRUE(key == subject || key == "status" || key == "reason") << "unknown key " << key;
    outcomes.push_back(o);
  }
}

#ifndef _WIN32
// Gives `root` and everything below it to the user `as` (a run as root only).
bool giveTo(const std::string& root, RunAs as) {
  if (!as.other()) return true;
  std::vector<std::string> todo{root};
  while (!todo.empty()) {
    const std::string path = todo.back();
    todo.pop_back();
    if (::lchown(path.c_str(), as.uid, as.gid) != 0) return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode))
      for (const std::string& name : testsupport::namesIn(path)) todo.push_back(path + "/" + name);
  }
  return true;
}
#endif

// A tree's shape: its folders below the start folder ("" is the start folder itself), and
// whether it has a folder that cannot be entered and one that can be entered but not listed.
struct Layout {
  const char* name;
  std::vector<std::string> folders;
  bool lockedFolders;
};

// The start folder "site" of a tree from `seed`: the source s.html, then in each folder pages
// of every kind in a random mix, each name telling its kind: out of date, current, without
// block, empty, not a target by extension or by case, and (where permission bits exist) one
// that cannot be written and one that cannot be read.
// `targets` gets the paths of the target pages from the start folder (those in the folders
// that can be listed).
void makeTree(const TempDir& dir, const Layout& layout, unsigned seed, RunAs as, std::vector<std::string>& targets) {
  std::mt19937 random(seed);
  dir.put("site/s.html", kSource);
  std::vector<std::pair<std::string, int>> modes;
  const int kinds = testsupport::kWindows ? 6 : 8;
  for (const std::string& folder : layout.folders) {
    const int pages = 2 + static_cast<int>(random() % 6);
    for (int p = 0; p < pages; ++p) {
      const int kind = static_cast<int>(random() % kinds);
      static const char* const kStems[] = {"old", "new", "plain", "empty", "note", "upper", "readonly", "writeonly"};
      static const char* const kExtensions[] = {".html", ".htm", ".php", ".html", ".txt", ".HTML", ".html", ".html"};
      static const std::string* const kBytes[] = {&kOldPage, &kNewPage, nullptr,   nullptr,
                                                  &kOldPage, &kOldPage, &kOldPage, &kOldPage};
      const std::string rel = "site/" + in(folder, std::string(kStems[kind]) + std::to_string(p) + kExtensions[kind]);
      if (kind != 4 && kind != 5) targets.push_back(rel.substr(5));
      dir.put(rel, kBytes[kind] != nullptr ? *kBytes[kind] : kind == 2 ? std::string("no block\n") : std::string());
      if (kind == 6) modes.push_back({rel, 0444});
      if (kind == 7) modes.push_back({rel, 0200});
    }
  }
  if (layout.lockedFolders) {
    dir.put("site/locked/t.html", kOldPage);
    dir.put("site/closed/t.html", kOldPage);
    modes.push_back({"site/locked", 0});
    modes.push_back({"site/closed", 0311});
  }
#ifdef _WIN32
  (void)as;
#else
  ASSERT_TRUE(giveTo(dir.at("site"), as));
  for (const auto& [rel, mode] : modes) ASSERT_EQ(::chmod(dir.at(rel).c_str(), static_cast<mode_t>(mode)), 0) << rel;
#endif
}

// One mode of running: the arguments, and whether the pages are compared with what they
// would become rather than written.
struct Mode {
  const char* name;
  std::vector<std::string> args;
  bool dryRun;
};

std::vector<std::string> plus(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(JsonLines, AgreeWithTheTextLinesOfTheSameRun) {
  const Layout layouts[] = {
      {"one folder", {""}, false},
      {"a chain of folders", {"", "a", "a/b", "a/b/c"}, false},
      {"wide, with folders that cannot be entered or listed", {"", "x", "y", "y/w", "z"}, !testsupport::kWindows},
  };
  const Mode modes[] = {
      {"writing", {"-r", "s.html"}, false},         {"--check", {"--check", "-r", "s.html"}, true},
      {"--diff", {"--diff", "-r", "s.html"}, true}, {"--changed-only", {"--changed-only", "-r", "s.html"}, false},
      {"prepend mode", {"-i", "s.html"}, false},
  };
  const RunAs as = tooltest::unprivileged();
  for (const Layout& layout : layouts) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
      for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string(layout.name) + ", seed " + std::to_string(seed) + ", " + mode.name);
        // Three copies of one tree: one for the text lines, one for the records of one job
        // at a time, one for the records of eight.
        TempDir text(as), one(as), eight(as);
        if (text.path().empty()) GTEST_SKIP() << text.skipReason();
        std::vector<std::string> targets;
        for (const TempDir* dir : {&text, &one, &eight}) {
          targets.clear();
          makeTree(*dir, layout, seed, as, targets);
        }
        const RunResult t = runTool(text.at("site"), mode.args, as);
        if (t.status == 126 && !t.launchFault.empty()) GTEST_SKIP() << t.launchFault;
        const RunResult j1 = runTool(one.at("site"), plus(mode.args, {"--json", "--jobs=1"}), as);
        const RunResult j8 = runTool(eight.at("site"), plus({"--jobs=8", "--json"}, mode.args), as);

        // With --diff the lines and the records go to standard error, the diff alone to
        // standard output.
        const bool diff = mode.args[0] == "--diff";
        const std::string& lines = diff ? t.err : t.out;
        const std::string& records = diff ? j1.err : j1.out;
        EXPECT_EQ(diff ? "" : t.err, "");
        EXPECT_EQ(diff ? j1.out : j1.err, diff ? t.out : "");
        int count = -1;
        const std::vector<Outcome> expected = fromText(lines, text.at("site"), count);
        nlohmann::json summary;
        std::vector<Outcome> got;
        fromRecords(records, summary, got);
        ASSERT_TRUE(summary.is_object());

        // A page --check or --diff finds current has no text line, only its record.
        std::vector<Outcome> shown;
        int currentUnshown = 0;
        for (const Outcome& o : got) {
          if (mode.dryRun && o.status == "current") {
            ++currentUnshown;
            continue;
          }
          shown.push_back(o);
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(j1.status, t.status);

        int updated = 0, outOfDate = 0, current = 0, skipped = 0, notUpdated = 0, problems = 0;
        for (const Outcome& o : got) {
          if (o.subject == "folder") ++problems;
          updated += o.status == "updated";
          outOfDate += o.status == "out-of-date";
          current += o.status == "current";
          skipped += o.status == "skipped";
          notUpdated += o.status == "not-updated";
        }
        EXPECT_EQ(summary["updated"], updated);
        EXPECT_EQ(summary["out_of_date"], outOfDate);
        EXPECT_EQ(summary["current"], current);
        EXPECT_EQ(summary["skipped"], skipped);
        EXPECT_EQ(summary["not_updated"], notUpdated);
        EXPECT_EQ(summary["problems"], problems);
        EXPECT_EQ(summary["exit_status"], j1.status);
        EXPECT_EQ(summary.size(), 7u);
        EXPECT_EQ(mode.dryRun ? outOfDate : updated, count);
        EXPECT_EQ(mode.dryRun ? current : 0, currentUnshown);
        // One record for each page looked at: every target (in the start folder alone
        // for the prepend mode), whether or not it has a text line.
        std::vector<std::string> looked;
        for (const Outcome& o : got)
          if (o.subject == "page") looked.push_back(o.path);
        if (mode.args[0] == "-i")
          std::erase_if(targets, [](const std::string& path) { return path.find('/') != std::string::npos; });
        std::sort(looked.begin(), looked.end());
        std::sort(targets.begin(), targets.end());
        EXPECT_EQ(looked, targets);
        // Each page's outcome as its kind (the start of its name) gives it.
        for (const Outcome& o : got) {
          if (o.subject != "page") continue;
          const std::string name = o.path.substr(o.path.rfind('/') + 1);
          const auto kind = [&](const char* stem) { return name.rfind(stem, 0) == 0; };
          std::string status;
          if (kind("old")) status = mode.dryRun ? "out-of-date" : "updated";
          if (kind("new")) status = mode.dryRun || mode.args[0] == "--changed-only" ? "current" : "updated";
          if (kind("plain")) status = mode.args[0] == "-i" ? "updated" : "skipped";
          if (kind("empty")) status = "skipped";
          if (kind("readonly")) status = mode.dryRun ? "out-of-date" : "not-updated";
          if (kind("writeonly")) status = "not-updated";
          EXPECT_EQ(o.status, status) << o;
        }

        // The pool prints the records of eight jobs in the order of one.
        EXPECT_EQ(j8.out, j1.out);
        EXPECT_EQ(j8.err, j1.err);
        EXPECT_EQ(j8.status, j1.status);
      }
    }
  }
}

// Journals, the other problem lines and the lines that end a run are records too; the summary
// closes every run, one that stops early included, and carries the exit status --check and
// --strict give.
TEST(JsonLines, JournalsStopsAndExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::vector<std::string> records;
    int status;
  };
  const Case cases[] = {
      {"no source",
       {},
       {"--json", "s.html"},
       {R"({"stop":"s.html source file not found..."})",
        R"({"summary":{"updated":0,"out_of_date":0,"current":0,"skipped":0,"not_updated":0,"problems":1,)"
        R"("exit_status":0}})"},
       0},
      {"no source under --check",
       {},
       {"--check", "--json", "s.html"},
       {R"({"stop":"s.html source file not found..."})",
        R"({"summary":{"updated":0,"out_of_date":0,"current":0,"skipped":0,"not_updated":0,"problems":1,)"
        R"("exit_status":1}})"},
       1},
      {"a page out of date",
       {{"s.html", kSource}, {"a.html", kOldPage}, {"b.html", kNewPage}},
       {"--check", "--json", "s.html"},
       {R"({"page":"a.html","status":"out-of-date"})", R"({"page":"b.html","status":"current"})",
        R"({"summary":{"updated":0,"out_of_date":1,"current":1,"skipped":0,"not_updated":0,"problems":0,)"
        R"("exit_status":1}})"},
       1},
      {"--quiet leaves out what went as asked",
       {{"s.html", kSource}, {"a.html", kOldPage}, {"b.html", "no block\n"}},
       {"--quiet", "--json", "s.html"},
       {R"({"page":"b.html","status":"skipped","reason":"no block"})",
        R"({"summary":{"updated":1,"out_of_date":0,"current":0,"skipped":1,"not_updated":0,"problems":0,)"
        R"("exit_status":0}})"},
       0},
      {"a journal that cannot be used, under --strict",
       {{"s.html", kSource}, {"sub/.mg-journal-1a2b", "garbage\n"}, {"sub/a.html", kOldPage}},
       {"--strict", "--json", "-r", "s.html"},
       {R"({"journal":"sub/.mg-journal-1a2b","status":"left-alone","reason":"incomplete or damaged"})",
        R"({"page":"sub/a.html","status":"updated"})",
        R"({"summary":{"updated":1,"out_of_date":0,"current":0,"skipped":0,"not_updated":0,"problems":1,)"
        R"("exit_status":2}})"},
       2},
      {"pages named after --, each with its record",
       {{"s.html", kSource}, {"a.html", kOldPage}, {"x.css", kOldPage}, {"sub/b.html", kOldPage}},
       {"--json", "s.html", "--", "a.html", "x.css", "s.html", "gone.html", "sub/b.html"},
       {R"({"page":"a.html","status":"updated"})", R"({"page":"x.css","status":"skipped","reason":"not a target"})",
        R"({"page":"s.html","status":"skipped","reason":"the source file"})",
        R"({"page":"gone.html","status":"not-updated","reason":"No such file or directory"})",
        R"({"page":"sub/b.html","status":"updated"})",
        R"({"summary":{"updated":2,"out_of_date":0,"current":0,"skipped":2,"not_updated":1,"problems":0,)"
        R"("exit_status":0}})"},
       0},
      {"a name that is not UTF-8",
       {{"s.html", kSource}, {"b\xff.html", kOldPage}},
       {"--json", "s.html"},
       {"{\"page\":\"b\xEF\xBF\xBD.html\",\"status\":\"updated\"}",
        R"({"summary":{"updated":1,"out_of_date":0,"current":0,"skipped":0,"not_updated":0,"problems":0,)"
        R"("exit_status":0}})"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (testsupport::kWindows && std::string(c.name) == "a name that is not UTF-8") continue;  // names are UTF-16
    TempDir dir;
    for (const auto& [rel, bytes] : c.files) dir.put(rel, bytes);
    const RunResult r = runTool(dir.path(), c.args);
    std::string expected;
    for (const std::string& record : c.records) expected += record + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

}  // namespace
