// The tool's globals, defined in the order in which they are set up before the entry
// point runs.
#include "tool/mgraft.hpp"
#include "tool/report.hpp"

namespace mgraft {

namespace {

const char* const defaultStartMarker = "<!--XSTARTX-->";
const char* const defaultEndMarker = "<!--XENDX-->";

mg::Array defaultExtensions() {
  mg::Array list;
  for (const char* ext : {"htm", "html", "php", "php3", "php4", "php5", "xhtml", "dhtml", "asp"})
    list = mg::Array(list, mg::Dyn(ext));
  return list;
}

}  // namespace

mg::Array extensions = defaultExtensions();
mg::Text startMarker(defaultStartMarker);
mg::Text endMarker(defaultEndMarker);
mg::Array sourceBlock;
mg::Text sourcePath("");
bool prependMode = false;
bool recursive = false;
std::int32_t updatedCount = 0;
bool verbose = true;
LongOptions options;

void resetGlobals() {
  extensions = defaultExtensions();
  startMarker = defaultStartMarker;
  endMarker = defaultEndMarker;
  sourceBlock.clear();
  sourcePath = "";
  prependMode = false;
  recursive = false;
  updatedCount = 0;
  verbose = true;
  options = LongOptions{};
  resetReport();
}

}  // namespace mgraft
