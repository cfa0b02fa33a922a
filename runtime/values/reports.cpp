#include "runtime/values/reports.hpp"

#include <cstdio>

namespace mg {

// A report that cannot be written is lost: the operation that reports goes on
// with its neutral result either way, so no write's result here is looked at.

void reportError() { (void)std::fputs("Dyn error...\n", stdout); }

void reportMessage(const char* message) { std::printf("Dyn error, %s\n", message ? message : ""); }

void reportKindMismatch(char code, uint32_t kindCode) {
  std::printf("Dyn error code %c, type mismatch, current #%u\n", code, kindCode);
}

void reportOperatorMismatch(const char* op) { std::printf("Dyn error on operator %s type mismatch.", op ? op : ""); }

void reportNotImplemented() { reportMessage("not yet implemented"); }

void reportNotApplicable() { reportMessage("this method can't apply to the data"); }

void reportBadSetType(int kindCode) { std::printf("Dyn error in set, bad type #%d\n", kindCode); }

void reportOutOfBoundary(const char* text) {
  (void)std::fputs("Out of boundary ", stdout);
  (void)std::fputs(text, stdout);
  (void)std::fputs("\n", stdout);
  (void)std::fflush(stdout);
}

}  // namespace mg
