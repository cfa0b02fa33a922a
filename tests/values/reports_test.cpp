/*
 * Checks that a hook receives the same text that the default prints on standard output, and that
 * hooks can be swapped, restored or made to throw. A hook stays in force until it is replaced, so
 * each test here that sets one first makes a HookGuard, whose destructor restores the default even
 * when an ASSERT leaves the test early.
 */
#include "runtime/values/reports.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/values/dyn.hpp"
#include "values/value_test_support.hpp"

namespace mg {
namespace {

using mgtest::captured;

// Puts the default hook back, whatever the test did.
struct HookGuard {
  ~HookGuard() { setReportHook(ReportHook()); }
};

TEST(ReportHook, GetsEveryReportWithTheTextTheDefaultPrints) {
  struct Case {
    const char* name;
    std::function<void()> report;
    ReportKind kind;
    const char* text;
    char code;
    uint32_t kindCode;
  };
  const Case cases[] = {
      {"error", [] { reportError(); }, ReportKind::error, "Dyn error...\n", '\0', 0},
      {"message", [] { reportMessage("m"); }, ReportKind::message, "Dyn error, m\n", '\0', 0},
      {"not applicable", [] { reportNotApplicable(); }, ReportKind::message,
       "Dyn error, this method can't apply to the data\n", '\0', 0},
      {"kind mismatch", [] { reportKindMismatch('+', 16); }, ReportKind::kindMismatch,
       "Dyn error code +, type mismatch, current #16\n", '+', 16},
      {"operator mismatch", [] { reportOperatorMismatch("<<"); }, ReportKind::operatorMismatch,
       "Dyn error on operator << type mismatch.", '\0', 0},
      {"bad set type", [] { reportBadSetType(7); }, ReportKind::badSetType, "Dyn error in set, bad type #7\n", '\0', 7},
      {"out of boundary", [] { reportOutOfBoundary("x"); }, ReportKind::outOfBoundary, "Out of boundary x\n", '\0', 0},
  };
  HookGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(captured(c.report), c.text);  // the default

    std::vector<Report> seen;
    std::vector<std::string> texts;
    setReportHook([&](const Report& r) {
      seen.push_back(r);
      // The characters are copied during the call, so the check below doesn't depend on r.text
      // staying valid in the stored Report.
      texts.emplace_back(r.text);
    });
    // The hook replaces the default instead of adding to it, so nothing may reach standard output.
    EXPECT_EQ(captured(c.report), "");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, c.kind);
    EXPECT_EQ(texts[0], c.text);
    EXPECT_EQ(seen[0].code, c.code);
    EXPECT_EQ(seen[0].kindCode, c.kindCode);
    // An empty hook means the default, which the next row's first run needs in order to print.
    setReportHook(ReportHook());
  }
}

TEST(ReportHook, StandardErrorAndTheHookItReplaces) {
  HookGuard guard;
  EXPECT_FALSE(setReportHook(writeReportToStandardError));  // the default was in force
  testing::internal::CaptureStderr();
  std::string out = captured([] { Dyn(5).reportKindMismatch('*'); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Dyn error code *, type mismatch, current #2\n");
  // The call returns the hook it replaces, here the standard-error one, so the result isn't empty.
  EXPECT_TRUE(setReportHook(ReportHook()));
}

struct KindMismatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(ReportHook, AHookMayThrowItsOwnException) {
  HookGuard guard;
  setReportHook([](const Report& r) { throw KindMismatch(r.text); });
  Dyn text("a");
  Dyn array(Array(Dyn(1)));
  try {
    // The mismatch is reported from inside operator+, so the exception leaves before sum exists.
    Dyn sum = text + array;
    FAIL() << "no exception";
  } catch (const KindMismatch& e) {
    EXPECT_STREQ(e.what(), "Dyn error code +, type mismatch, current #16\n");
  }
  EXPECT_EQ(text.toText(), Text("a"));  // both operands as they were
  EXPECT_EQ(array.size(), 1);
}

}  // namespace
}  // namespace mg
