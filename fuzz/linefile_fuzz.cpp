// A target page of arbitrary bytes goes the whole road of the marker mode: read as a line
// file, markers found, the block put in place of the marked lines, written back both with
// writeFile and with the tool's safe write, then once more with the block in front of the
// page as the prepend mode writes it. Every byte outside the replaced lines must come back
// exactly; a page holding a NUL byte must be refused before anything is written.
//
// Input: a flag byte, the start marker, the end marker, the block, then the page. Flag bit 0
// picks the default markers; bit 1 puts a run of about 65535 bytes into the page, so lines
// are cut into pieces and markers may straddle a cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/scratch.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "tool/mgraft.hpp"
#include "tool/source_block.hpp"
#include "tool/target_file.hpp"

namespace {

std::string scratch;

[[noreturn]] void fail(const char* what, const std::string& expected, const std::string& got) {
  std::fprintf(stderr, "%s:\n  expected %zu bytes '%s'\n  got      %zu bytes '%s'\n", what, expected.size(),
               expected.c_str(), got.size(), got.c_str());
  std::abort();
}

void expectEqual(const char* what, const std::string& expected, const std::string& got) {
  if (expected != got) fail(what, expected, got);
}

std::string textOf(const mg::Dyn& value) {
  const mg::Text* text = value.textPointer();
  if (text == nullptr) fail("line kind", "a text value", "another kind");
  return std::string(text->chars(), static_cast<size_t>(text->length()));
}

// The lines must be texts under the keys 0..size-1, in order.
void expectLines(const char* what, const std::vector<std::string>& expected, const mg::Array& lines) {
  if (lines.size() != static_cast<int32_t>(expected.size()))
    fail(what, std::to_string(expected.size()) + " lines", std::to_string(lines.size()) + " lines");
  for (int32_t i = 0; i < lines.size(); ++i) {
    expectEqual(what, expected[static_cast<size_t>(i)], textOf(lines.valueAt(i)));
    expectEqual("line key", std::to_string(i), lines.keyAt(i).chars());
  }
}

std::string joined(const std::vector<std::string>& pieces, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < pieces.size(); ++i) out += pieces[i];
  return out;
}

// The index of the first piece at or after `from` that holds the marker, or -1.
int32_t holding(const std::vector<std::string>& texts, const std::string& marker, size_t from) {
  for (size_t i = from; i < texts.size(); ++i)
    if (texts[i].find(marker) != std::string::npos) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = fuzzsupport::enterScratchDirectory();
  fuzzsupport::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  mgraft::resetGlobals();
  mgraft::verbose = false;

  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  std::string start = fuzzsupport::cutAtNul(in.ConsumeRandomLengthString(16));
  std::string end = fuzzsupport::cutAtNul(in.ConsumeRandomLengthString(16));
  if (flags & 1) {
    start = "<!--XSTARTX-->";
    end = "<!--XENDX-->";
  }
  const std::string blockBytes = in.ConsumeRandomLengthString(256);
  std::string page;
  if (flags & 2) {
    size_t runLength = 65535 + static_cast<size_t>(in.ConsumeIntegralInRange<int>(-2, 2));
    std::string head = in.ConsumeRandomLengthString(64);
    page = head + std::string(runLength, 'a');
  }
  page += in.ConsumeRemainingBytesAsString();

  // The block as the tool keeps it: lines of texts under automatic keys. With flag bit 2
  // the block bytes are a source file and the block is cut from it as the tool cuts it,
  // from its start-marker line to its end-marker line; a source without both markers gives
  // its lines whole.
  std::vector<std::string> block;
  for (const std::string& piece : fuzzsupport::linePieces(blockBytes)) block.push_back(fuzzsupport::cutAtNul(piece));
  mg::Array blockLines;
  for (const std::string& line : block) blockLines.pushText(line.c_str());
  if (flags & 4) {
    fuzzsupport::writeWholeFile("source.txt", blockBytes);
    mg::Array source;
    source.readFile("source.txt");
    expectLines("source lines", block, source);
    int32_t from = holding(block, start, 0);
    int32_t to = from < 0 ? -1 : holding(block, end, static_cast<size_t>(from));
    if (to >= 0) {
      mg::Array pair = mgraft::findMarkers(source, mg::Text(start.c_str()), mg::Text(end.c_str()));
      blockLines = mg::Array(source, pair.at(0).toInt(), pair.at(1).toInt(), 1);
      block = std::vector<std::string>(block.begin() + from, block.begin() + to + 1);
      expectLines("block cut from the source", block, blockLines);
    }
    ::unlink("source.txt");
  }

  const std::vector<std::string> pieces = fuzzsupport::linePieces(page);
  std::vector<std::string> texts;
  for (const std::string& piece : pieces) texts.push_back(fuzzsupport::cutAtNul(piece));
  const bool clean = page.find('\0') == std::string::npos;

  fuzzsupport::writeWholeFile("page.html", page);
  mg::Array lines;
  mg::platform::FileReplacer replacer;
  const bool read = mgraft::readTarget(mg::platform::kWorkingDirectory, mg::Text("page.html"), lines, replacer) ==
                    mgraft::TargetRead::read;
  if (read != clean) fail("refusal of a page with a NUL byte", clean ? "read" : "refused", clean ? "refused" : "read");
  lines.clear();
  lines.readFile("page.html");
  expectLines("lines read", texts, lines);

  mg::Array found = mgraft::findMarkers(lines, mg::Text(start.c_str()), mg::Text(end.c_str()));
  int32_t first = holding(texts, start, 0);
  int32_t last = first < 0 ? -1 : holding(texts, end, static_cast<size_t>(first));
  if (last < 0) first = -1;
  if (found.size() != 2) fail("marker pair", "2 values", std::to_string(found.size()) + " values");
  expectEqual("start line", std::to_string(first), std::to_string(found.at(0).toInt()));
  expectEqual("end line", std::to_string(last), std::to_string(found.at(1).toInt()));

  std::vector<std::string> expectedLines = texts;
  std::string expected = joined(texts, 0, texts.size());
  if (first >= 0) {
    lines.replaceElements(first, last, blockLines, 1);
    expectedLines.assign(texts.begin(), texts.begin() + first);
    expectedLines.insert(expectedLines.end(), block.begin(), block.end());
    expectedLines.insert(expectedLines.end(), texts.begin() + last + 1, texts.end());
    expected = joined(texts, 0, static_cast<size_t>(first)) + joined(block, 0, block.size()) +
               joined(texts, static_cast<size_t>(last) + 1, texts.size());
    if (clean) {
      // Against the page's own bytes: the stretch before the start line and the one after
      // the end line are untouched.
      size_t before = joined(pieces, 0, static_cast<size_t>(first)).size();
      size_t after = joined(pieces, 0, static_cast<size_t>(last) + 1).size();
      expectEqual("page with its block replaced",
                  page.substr(0, before) + joined(block, 0, block.size()) + page.substr(after), expected);
    }
  } else if (clean) {
    expectEqual("page without a block", page, expected);
  }
  expectLines("lines after the replacement", expectedLines, lines);

  if (!lines.writeFile("out.html")) fail("writeFile", "true", "false");
  expectEqual("bytes written by writeFile", expected, fuzzsupport::readWholeFile("out.html"));

  if (clean) {
    if (!mgraft::writeTarget(mg::Text("page.html"), replacer, lines)) fail("writeTarget", "true", "false");
    expectEqual("bytes written by the safe write", expected, fuzzsupport::readWholeFile("page.html"));
    // The prepend mode's write: the block's lines in front of the page's.
    mg::platform::FileReplacer again;
    mg::Array reread;
    if (mgraft::readTarget(mg::platform::kWorkingDirectory, mg::Text("page.html"), reread, again) !=
        mgraft::TargetRead::read)
      fail("second readTarget", "true", "false");
    mg::Array withHead(blockLines);
    for (int32_t i = 0; i < reread.size(); ++i) withHead.push(reread.valueAt(i));
    if (!mgraft::writeTarget(mg::Text("page.html"), again, withHead)) fail("writeTarget with a head", "true", "false");
    expectEqual("bytes written with a head", joined(block, 0, block.size()) + expected,
                fuzzsupport::readWholeFile("page.html"));
    std::vector<std::string> names = fuzzsupport::namesIn(scratch);
    if (names != std::vector<std::string>{"out.html", "page.html"}) {
      std::string all;
      for (const std::string& n : names) all += n + " ";
      fail("files left in the directory", "out.html page.html ", all);
    }
  }
  return 0;
}
