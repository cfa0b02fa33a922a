// The pages of the fault and write-path tests: an old block, a new block, and pages of
// short filler lines after the block, so that one page keeps the tool busy a while.
#pragma once

#include <cstdio>
#include <string>

namespace tooltest {

inline const std::string kFaultSource = "<html>\n<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n</html>\n";
inline const std::string kFaultNewBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
inline const std::string kFaultOldBlock = "<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n";

struct Pages {
  std::string oldPage;
  std::string newPage;
};

// Pages with `fillerBytes` of short lines after the block; the new page holds `newBlock`.
inline Pages makePages(std::size_t fillerBytes, const std::string& newBlock = kFaultNewBlock) {
  std::string filler;
  filler.reserve(fillerBytes + 64);
  while (filler.size() < fillerBytes) filler += "<p>a line of filler text in the page</p>\n";
  return {"<p>top</p>\n" + kFaultOldBlock + filler, "<p>top</p>\n" + newBlock + filler};
}

// "p0000.html", "p0001.html", ...: names in listing order.
inline std::string pageName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "p%04d.html", i);
  return name;
}

}  // namespace tooltest
