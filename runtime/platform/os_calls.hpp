// The names the system calls had before the Env (env.hpp), kept for one
// release so that code written against them still builds. Deprecated: new
// code includes env.hpp (and env_wrapper.hpp), derives from EnvWrapper and
// puts its Env in force with EnvOverride. This header goes in the release
// after next.
//
// - OsCalls: an EnvWrapper over this system's Env, so a class derived from it
//   that calls OsCalls::openAt (...) for what it lets through works as before.
// - OsCallsOverride: EnvOverride.
#pragma once

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"

namespace mg::platform {

// A class rather than an alias, so that `OsCalls::openAt` names the base's call
// inside a class derived from mg::platform::OsCalls, as it always did.
class OsCalls : public EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
};

using OsCallsOverride = EnvOverride;

}  // namespace mg::platform
