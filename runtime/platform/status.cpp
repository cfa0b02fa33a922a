/*
 * Builds failure values with their printable text, putting errno back afterwards because composing
 * strings may allocate and change it.
 */
#include "runtime/platform/status.hpp"

#include <cerrno>

namespace mg::platform {

Status Status::systemError(int error) {
  const int saved = errno;
  Status status(error, errorText(error));
  errno = saved;
  return status;
}

Status Status::systemError(int error, const char* action, const char* path) {
  const int saved = errno;
  std::string message(action);
  message += " '";
  message += path;
  message += "': ";
  message += errorText(error);
  errno = saved;
  return Status(error, std::move(message));
}

void Status::addNote(const std::string& note) {
  // A note on a success is dropped, so its message stays empty.
  if (failed_) message_ += "; " + note;
}

}  // namespace mg::platform
