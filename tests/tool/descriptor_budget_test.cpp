// The run inside a low open-file limit: with eight workers, the walk's folders, the queued
// jobs' folders and pages opened ahead of their jobs, and the running jobs' files all fit,
// so no page fails for descriptors the run itself holds ("Too many open files").
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using tooltest::TempDir;

const std::string kOld = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kNew = "top\n<!--XSTARTX-->\nnew\n<!--XENDX-->\n";

#ifndef _WIN32

TEST(DescriptorBudget, EightWorkersCompleteATreeUnderALowLimit) {
  struct Case {
    const char* name;
    rlim_t openFiles;
    int pages;
    // Makes page `i` below `dir` (the run starts in site/); gives the file that must end
    // as `done` ("site/..." or a file outside the tree that a link leads to).
    std::function<std::string(const TempDir& dir, int i)> make;
    std::vector<std::string> args;
    std::string done;
    bool named = false;  // the pages are named after `--`, in the order made
  };
  const Case cases[] = {
      {"800 small folders",
       32,
       800,
       [](const TempDir& dir, int i) {
         const std::string page = "site/f" + std::to_string(i) + "/page.html";
         dir.put(page, kOld);
         return page;
       },
       {"-r", "s.html"},
       kNew},
      // Each link is opened by the walk, ahead of its job, with the folder of its target.
      {"300 folders of one link each",
       32,
       300,
       [](const TempDir& dir, int i) {
         const std::string target = "store/p" + std::to_string(i) + ".html";
         dir.put(target, kOld);
         dir.mkdirs("site/f" + std::to_string(i));
         const std::string link = dir.at("site/f" + std::to_string(i) + "/page.html");
         if (::symlink(("../../" + target).c_str(), link.c_str()) != 0) ADD_FAILURE() << "cannot make " << link;
         return target;
       },
       {"-r", "s.html"},
       kNew},
      // A page with a second name is rewritten in place behind a journal: its job holds the
      // most descriptors.
      {"400 folders of one hard-linked page each",
       32,
       400,
       [](const TempDir& dir, int i) {
         const std::string page = "site/f" + std::to_string(i) + "/page.html";
         dir.put(page, kOld);
         const std::string second = dir.at("store/p" + std::to_string(i) + ".html");
         dir.mkdirs("store");
         if (::link(dir.at(page).c_str(), second.c_str()) != 0) ADD_FAILURE() << "cannot make " << second;
         return page;
       },
       {"-r", "s.html"},
       kNew},
      // Prepend mode opens every page before its job.
      {"prepend mode, 400 pages in one folder",
       32,
       400,
       [](const TempDir& dir, int i) {
         const std::string page = "site/p" + std::to_string(i) + ".html";
         dir.put(page, "a\n");
         return page;
       },
       {"-i", "s.html"},
       "<!--XSTARTX-->\nnew\n<!--XENDX-->\na\n"},
      // Named pages: each page is opened before its job, through its folder, and the names
      // take turns between folders, so the queued jobs hold many folders too.
      {"400 pages named in 100 folders, each in turn",
       32,
       400,
       [](const TempDir& dir, int i) {
         const std::string page = "site/f" + std::to_string(i % 100) + "/p" + std::to_string(i) + ".html";
         dir.put(page, kOld);
         return page;
       },
       {"s.html", "--"},
       kNew,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("site/s.html", "<!--XSTARTX-->\nnew\n<!--XENDX-->\n");
    std::vector<std::string> pages;
    for (int i = 0; i < c.pages; ++i) pages.push_back(c.make(dir, i));
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--jobs=8");
    if (c.named)
      for (const std::string& page : pages) args.push_back(page.substr(std::string("site/").size()));
    tooltest::RunResult r;
    {
      tooltest::FewDescriptors few(c.openFiles);
      int outFd = -1, errFd = -1;
      const pid_t pid = tooltest::startTool(dir.at("site"), args, &outFd, &errFd);
      ASSERT_GE(pid, 0);
      r = tooltest::finishTool(pid, outFd, errFd);
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Too many open files"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::to_string(c.pages) + " files updated"), std::string::npos) << r.out;
    int done = 0;
    for (const std::string& page : pages) done += dir.get(page) == c.done;
    EXPECT_EQ(done, c.pages);
  }
}

#else

TEST(DescriptorBudget, EightWorkersCompleteATreeUnderALowLimit) {
  GTEST_SKIP() << "needs a lower rlimit of open files";
}

#endif

}  // namespace
