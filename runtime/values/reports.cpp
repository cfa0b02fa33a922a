#include "runtime/values/reports.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace mg {
namespace {

// The hook in force; null for the default. Read under the lock and called outside it, so
// a hook may report, or set another hook, without a deadlock.
struct HookState {
  std::mutex lock;
  std::shared_ptr<const ReportHook> hook;
};

// Never destroyed: reports may come from the destructors of static values.
HookState& hookState() {
  static HookState* state = new HookState();  // NOLINT(cppcoreguidelines-owning-memory)
  return *state;
}

void deliver(ReportKind kind, const std::string& text, char code = '\0', uint32_t kindCode = 0) {
  std::shared_ptr<const ReportHook> hook;
  {
    HookState& state = hookState();
    std::lock_guard<std::mutex> held(state.lock);
    hook = state.hook;
  }
  Report report{kind, text.c_str(), code, kindCode};
  if (hook) {
    (*hook)(report);
  } else {
    writeReportToStandardOutput(report);
  }
}

std::string formatted(const char* format, auto... args) {
  int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) (void)std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

}  // namespace

ReportHook setReportHook(ReportHook hook) {
  std::shared_ptr<const ReportHook> fresh;
  if (hook) fresh = std::make_shared<const ReportHook>(std::move(hook));
  HookState& state = hookState();
  std::lock_guard<std::mutex> held(state.lock);
  std::swap(state.hook, fresh);
  return fresh ? *fresh : ReportHook();
}

// The report texts are built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) of
// literals assigned or inserted into a std::string.

// A report that cannot be written is lost: the operation that reports goes on
// with its neutral result either way, so no write's result here is looked at.

void writeReportToStandardOutput(const Report& report) {
  (void)std::fputs(report.text, stdout);
  if (report.kind == ReportKind::outOfBoundary) (void)std::fflush(stdout);
}

void writeReportToStandardError(const Report& report) { (void)std::fputs(report.text, stderr); }

void reportError() { deliver(ReportKind::error, "Dyn error...\n"); }

void reportMessage(const char* message) {
  std::string text;  // appended, not initialised from a literal: see the note below
  text.append("Dyn error, ");
  text.append(message ? message : "");
  text.append("\n");
  deliver(ReportKind::message, text);
}

void reportKindMismatch(char code, uint32_t kindCode) {
  deliver(ReportKind::kindMismatch, formatted("Dyn error code %c, type mismatch, current #%u\n", code, kindCode), code,
          kindCode);
}

void reportOperatorMismatch(const char* op) {
  std::string text;
  text.append("Dyn error on operator ");
  text.append(op ? op : "");
  text.append(" type mismatch.");
  deliver(ReportKind::operatorMismatch, text);
}

void reportNotImplemented() { reportMessage("not yet implemented"); }

void reportNotApplicable() { reportMessage("this method can't apply to the data"); }

void reportBadSetType(int kindCode) {
  deliver(ReportKind::badSetType, formatted("Dyn error in set, bad type #%d\n", kindCode), '\0',
          static_cast<uint32_t>(kindCode));
}

void reportOutOfBoundary(const char* text) {
  std::string line;
  line.append("Out of boundary ");
  line.append(text);
  line.append("\n");
  deliver(ReportKind::outOfBoundary, line);
}

}  // namespace mg
