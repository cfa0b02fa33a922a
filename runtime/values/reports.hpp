// The runtime's error reports. Each makes one fixed text and hands it to the report hook,
// and returns nothing useful; the operation that reports then goes on with a neutral
// result. Only `reportOperatorMismatch` ends without a line break.
//
// The hook: by default every report is written to standard output exactly as its text reads
// (`writeReportToStandardOutput`; "Out of boundary " reports are flushed after). A program
// sends them elsewhere with `setReportHook`: to standard error
// (`writeReportToStandardError`), to a log, or into an exception of its own. The hook is
// one for the whole process; setting it is safe from any thread, and a report made while
// another thread sets it goes to the old hook or the new one. A hook that throws ends the
// operation that reported with that exception: values stay valid and nothing leaks, but
// what the operation changed before it reported stays changed (most operations report
// before they change anything).
#pragma once

#include <cstdint>
#include <functional>

namespace mg {

// Which report function made a report.
enum class ReportKind {
  error,             // reportError
  message,           // reportMessage (and reportNotImplemented, reportNotApplicable)
  kindMismatch,      // reportKindMismatch
  operatorMismatch,  // reportOperatorMismatch
  badSetType,        // reportBadSetType
  outOfBoundary,     // reportOutOfBoundary
};

// One report, as the report hook receives it.
struct Report {
  // The report function that made it.
  ReportKind kind;
  // The exact characters of the report, line break included where it has one.
  const char* text;
  // The operation's code character of a kind mismatch, else '\0'.
  char code;
  // The kind code of a kind mismatch or of a bad set type, else 0.
  uint32_t kindCode;
};

// What receives the reports (see `setReportHook`).
using ReportHook = std::function<void(const Report&)>;

// Installs hook for every later report and gives back the one it replaces. An empty hook
// restores the default.
ReportHook setReportHook(ReportHook hook);
// The default: the text to standard output (flushed after an out-of-boundary report).
void writeReportToStandardOutput(const Report& report);
// The text to standard error.
void writeReportToStandardError(const Report& report);

// "Dyn error...\n"
void reportError();
// "Dyn error, " message "\n". REQUIRES: message is NUL-terminated.
void reportMessage(const char* message);
// "Dyn error code %c, type mismatch, current #%u\n" with the operation's code character and
// the kind code of the value the operation was applied to.
void reportKindMismatch(char code, uint32_t kindCode);
// "Dyn error on operator %s type mismatch." with no line break.
void reportOperatorMismatch(const char* op);
// reportMessage("not yet implemented")
void reportNotImplemented();
// reportMessage("this method can't apply to the data")
void reportNotApplicable();
// "Dyn error in set, bad type #%d\n"
void reportBadSetType(int kindCode);
// "Out of boundary ", the text and a line end, then a flush of standard output: the one
// report that the Array and the typed arrays share. REQUIRES: text is NUL-terminated.
void reportOutOfBoundary(const char* text);

}  // namespace mg
