// The stream loops of the C library, the same on every system: reads and
// writes that go on after an interrupted call. Each system's Env serves its
// stream calls (env.hpp) with these; nothing else calls them.
#pragma once

#include <cstddef>
#include <cstdio>

namespace mg::platform::stdio {

// As os.hpp's readStreamLine, readStream and writeStream.
int readLine(std::FILE* stream, char* buffer, int capacity);
std::size_t read(std::FILE* stream, char* buffer, std::size_t size);
bool write(std::FILE* stream, const char* data, std::size_t size);

}  // namespace mg::platform::stdio
