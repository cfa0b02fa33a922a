// The runtime's error reports. Each writes one fixed text to standard output and returns
// nothing useful; the operation that reports then goes on with a neutral result. Only
// `reportOperatorMismatch` ends without a line break.
#pragma once

#include <cstdint>

namespace mg {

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
