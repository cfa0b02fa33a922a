// Status: the outcome of one platform operation, success or a failure that
// says what went wrong.
//
// Contract:
// - A default-constructed Status is success: ok() is true, code() is 0 and
//   message() is empty.
// - A failure always has a message. code() is the system's error number
//   (errno) when a system call failed, and 0 for a refusal that no system call
//   gave ("not a regular file", "link to a file of another owner").
// - An operation that names its path itself gives the message with that
//   context, "<action> '<path>': <system message>" ("cannot remove directory
//   'old': Directory not empty"); one whose caller already names the file
//   (FileReplacer, whose user prints "<file>: <reason>") gives the system's
//   message alone ("No space left on device").
// - Making a Status never changes errno.
#pragma once

#include <string>
#include <utility>

namespace mg::platform {

// The system's message for the error number `error` ("No such file or
// directory"): the same text for the same error on every platform, so a run
// reports alike wherever it runs. Never null.
const char* errorText(int error);

class [[nodiscard]] Status {
 public:
  Status() = default;

  // errno `error`, described by the system's message alone.
  static Status systemError(int error);
  // errno `error` of the operation `action` on `path`, with that context.
  // REQUIRES: action and path are not null.
  static Status systemError(int error, const char* action, const char* path);
  // errno `error` with a message of the caller's own ("file replaced during
  // the run"); `error` may be 0 for a refusal.
  // REQUIRES: message is not empty.
  static Status failure(int error, std::string message) { return Status(error, std::move(message)); }
  static Status refusal(std::string message) { return Status(0, std::move(message)); }

  bool ok() const { return !failed_; }
  int code() const { return code_; }
  const std::string& message() const { return message_; }

  // Adds "; <note>" to the message of a failure ("temporary file .mg-x left
  // behind"); success stays success.
  void addNote(const std::string& note);

 private:
  Status(int code, std::string message) : failed_(true), code_(code), message_(std::move(message)) {}

  bool failed_ = false;
  int code_ = 0;
  std::string message_;
};

}  // namespace mg::platform
