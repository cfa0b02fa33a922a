// The runtime's version, as a text for banners and diagnostics.
#pragma once

namespace mg {
// The version of this runtime library, "major.minor.patch".
const char* runtimeVersion();
}  // namespace mg
