#include "runtime/platform/status.hpp"

#include <cerrno>
#include <cstring>

namespace mg::platform {

Status Status::systemError(int error) {
  const int saved = errno;
  Status status(error, std::strerror(error));
  errno = saved;
  return status;
}

Status Status::systemError(int error, const char* action, const char* path) {
  const int saved = errno;
  std::string message(action);
  message += " '";
  message += path;
  message += "': ";
  message += std::strerror(error);
  errno = saved;
  return Status(error, std::move(message));
}

void Status::addNote(const std::string& note) {
  if (failed_) message_ += "; " + note;
}

}  // namespace mg::platform
