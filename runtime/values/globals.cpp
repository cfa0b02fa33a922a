#include "runtime/values/globals.hpp"

namespace mg {

constinit thread_local Dyn runtimeStatus{false};
// A Text points into itself while short, and the address of a thread's own object is no
// constant: this one is made on the thread's first use, as thread_local objects are.
thread_local Text conversionBuffer;

#if defined(__MINGW32__)
// MinGW emulates thread_local storage: a thread's objects live in blocks that one key
// destructor of the thread library frees when the thread ends, while the objects'
// destructors run from another key's destructor, and the key made first runs first. The
// storage key is made by the first touch of any thread_local, so without this every
// thread but the main one would destroy its thread_local objects in freed memory (heap
// corruption). Registering one destructor before anything touches a thread_local makes
// the destructors' key first, so they run while the storage is still there.
extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);

namespace {

void destroysNothing(void*) {}
int anchor;

struct DestructorsBeforeStorage {
  DestructorsBeforeStorage() { (void)__cxa_thread_atexit(destroysNothing, &anchor, nullptr); }
};
// Before every constructor of the program, none of which may touch a thread_local first.
__attribute__((init_priority(101))) DestructorsBeforeStorage destructorsBeforeStorage;

}  // namespace
#endif

}  // namespace mg
