#include "runtime/values/globals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/fs/file_status.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/util/convert.hpp"
#include "runtime/values/dyn.hpp"
#include "support/temp_dir.hpp"

namespace mg {
namespace {

bool isFalse(const Dyn& v) { return v.kind() == Kind::boolean && !v.booleanValue(); }

template <class Work>
void onThreads(int count, Work work) {
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) threads.emplace_back(work, t);
  for (std::thread& t : threads) t.join();
}

// Each thread starts with its own named values as a program starts with them, whatever
// another thread did to its own; and what a thread does leaves the others' alone.
TEST(GlobalsTest, EveryThreadHasItsOwnNamedValues) {
  Array empty;
  runtimeStatus = Dyn(true);
  empty.item("missing") = Dyn("changed through a miss");
  (void)Dyn(12.5).toChars();
  const char* hex = toHex(255);
  fileStatus.size = 77;
  testing::internal::CaptureStdout();  // the report of the append below
  Dyn number(3.0);
  number << Dyn(1);  // an append to a number hands out nullArray, emptied
  nullArray.push(Dyn("left behind"));
  testing::internal::GetCapturedStdout();

  std::vector<std::string> seen(4);
  onThreads(4, [&](int t) {
    std::string& out = seen[static_cast<size_t>(t)];
    if (!isFalse(runtimeStatus)) out += " runtimeStatus";
    if (!isFalse(missingValue)) out += " missingValue";
    if (conversionBuffer.length() != 0) out += " conversionBuffer";
    if (fileStatus.size != 0 || fileStatus.modifyTime != 0) out += " fileStatus";
    if (nullArray.size() != 0) out += " nullArray";
    // Changed here, seen nowhere else.
    runtimeStatus = Dyn(false);
    Array none;
    none.item("missing") = Dyn(t);
    (void)Dyn(t).toChars();
    (void)toHex(t);
    fileStatus.size = t;
    nullArray.push(Dyn(t));
  });
  for (int t = 0; t < 4; ++t) EXPECT_EQ(seen[static_cast<size_t>(t)], "") << "thread " << t << " saw";

  EXPECT_TRUE(runtimeStatus.isTrue());
  EXPECT_STREQ(missingValue.toChars(), "changed through a miss");
  EXPECT_STREQ(conversionBuffer.chars(), "12.5");
  EXPECT_STREQ(hex, "ff");
  EXPECT_EQ(fileStatus.size, 77);
  EXPECT_EQ(nullArray.size(), 1);
  missingValue = Dyn(false);  // as the other tests expect it
  nullArray.clear();
  runtimeStatus = Dyn(false);
  fileStatus = FileStatus{};
}

// What a thread leaves in its thread_local objects is still there when they are destroyed
// at the thread's end (MinGW's emulated storage once freed it first: see globals.cpp).
thread_local int lastWords = 0;
std::atomic<int> heardAtTheEnd{0};
struct Witness {
  ~Witness() { heardAtTheEnd = lastWords; }
};
thread_local Witness witness;

TEST(GlobalsTest, ThreadLocalObjectsAreDestroyedBeforeTheirStorage) {
  std::thread([] {
    lastWords = 42;
    (void)&witness;  // made, so destroyed at the end
  }).join();
  EXPECT_EQ(heardAtTheEnd.load(), 42);
  // The runtime's own, used and destroyed on a thread of their own, many times over.
  for (int round = 0; round < 50; ++round) {
    std::thread([] {
      Array a;
      (void)a.item("absent");
      missingValue = Dyn("a text that needs the heap to be held");
      runtimeStatus = Dyn("another text that needs the heap to be held");
      for (int i = 0; i < 40; ++i) nullArray.push(Dyn(i));
      (void)Dyn(a).toChars();
      conversionBuffer.assign("a conversion long enough to need the heap");
    }).join();
  }
}

// Eight threads convert, print, look up and open files at once, each with values of its
// own; every result must be the one a single thread gets.
TEST(GlobalsTest, EightThreadsWithTheirOwnValuesGetExactResults) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok()) << dir.skipReason();
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(dir.put("file" + std::to_string(t), std::string(static_cast<size_t>(t) + 1, 'x')));
  }

  std::vector<std::string> wrong(kThreads);
  onThreads(kThreads, [&](int t) {
    std::string& fault = wrong[static_cast<size_t>(t)];
    auto expect = [&fault](bool ok, const char* what) {
      if (!ok && fault.empty()) fault = what;
    };
    const std::string file = dir.at("file" + std::to_string(t));
    const std::string missing = dir.at("missing" + std::to_string(t));
    char expected[64];
    for (int i = 0; i < kRounds; ++i) {
      double x = t * 1000003.0 + i * 0.25;
      std::snprintf(expected, sizeof expected, "%g", x);
      expect(std::strcmp(toText(Dyn(x)).chars(), expected) == 0, "toText of a number");
      expect(std::strcmp(Dyn(x).toChars(), expected) == 0, "toChars of a number");
      expect(std::strcmp(Dyn(i % 2 == 0).toChars(), i % 2 == 0 ? "true" : "false") == 0, "toChars of a boolean");

      Array a;
      a.push(Dyn(x));
      a.push(Dyn(true));
      a.push(Dyn(false));
      const std::string pairs = std::string("0:") + expected + ", 1:true, 2:";
      expect(std::string(a.shortText().chars()) == "(" + pairs + ")", "shortText");
      std::ostringstream printed;
      printed << a;
      expect(printed.str() == "(" + pairs + ")", "<< of an Array");
      char* flat = a.flatText();
      expect(std::string(flat) == pairs + "false", "flatText");
      delete[] flat;
      expect(std::strcmp(Dyn(a).toChars(), ("(" + pairs + ")").c_str()) == 0, "toChars of an array");

      std::snprintf(expected, sizeof expected, "%x", static_cast<unsigned>(t * 65536 + i));
      expect(std::strcmp(toHex(t * 65536 + i), expected) == 0, "toHex");

      // A keyed miss: this thread's missingValue, this thread's runtimeStatus.
      runtimeStatus = Dyn(false);
      Dyn& miss = a.item("absent");
      expect(&miss == &missingValue && isFalse(miss) && runtimeStatus.isTrue(), "keyed miss");

      expect(fileSize(file.c_str()) == t + 1 && fileStatus.size == t + 1, "fileSize");
      std::FILE* stream = openFile(file.c_str(), "rb");
      expect(stream != nullptr && runtimeStatus.isTrue(), "openFile of a file");
      if (stream != nullptr) std::fclose(stream);
      expect(openFile(missing.c_str(), "rb") == nullptr && isFalse(runtimeStatus), "openFile of a missing file");
    }
  });
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], "") << "thread " << t;
}

}  // namespace
}  // namespace mg
