// The line-file format of Array: one text value per line, each keeping its line feed, written
// back value by value with nothing added.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/arrays/array.hpp"

namespace mg {

namespace {

// A line longer than this (line feed included) is stored as several pieces of exactly this
// many bytes, the last one holding the rest.
constexpr size_t maxPiece = 65535;
// Bytes taken from the file per read; pieces are cut from it without a copy.
constexpr size_t readChunk = size_t{1} << 18;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void Array::readFile(const char* path) {
    if (path == nullptr) return;
    File file(std::fopen(path, "rb"));
    if (!file) return;
    clear();

    std::unique_ptr<char[]> buffer(new char[readChunk]);
    // The start of a piece that a read cut off; it never reaches maxPiece bytes.
    std::string pending;
    for (;;) {
        size_t n = std::fread(buffer.get(), 1, readChunk, file.get());
        if (n == 0) break;
        const char* p = buffer.get();
        const char* end = p + n;
        while (p < end) {
            size_t room = maxPiece - pending.size();
            size_t available = static_cast<size_t>(end - p);
            size_t window = available < room ? available : room;
            const char* feed = static_cast<const char*>(std::memchr(p, '\n', window));
            size_t take;
            if (feed != nullptr) {
                take = static_cast<size_t>(feed - p) + 1;
            } else if (window == room) {
                take = room;  // a full piece without a line feed
            } else {
                pending.append(p, available);
                break;
            }
            if (pending.empty()) {
                appendTextPiece(p, static_cast<int32_t>(take));
            } else {
                pending.append(p, take);
                appendTextPiece(pending.data(), static_cast<int32_t>(pending.size()));
                pending.clear();
            }
            p += take;
        }
    }
    if (!pending.empty()) appendTextPiece(pending.data(), static_cast<int32_t>(pending.size()));
}

bool Array::writeFile(const char* path) const {
    if (path == nullptr) return false;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = true;
    for (const Dyn& value : values_) {
        const char* chars;
        size_t length;
        if (const Text* text = value.textPointer(); text != nullptr) {
            chars = text->chars();
            length = static_cast<size_t>(text->length());
        } else {
            chars = value.toChars();
            length = std::strlen(chars);
        }
        if (length > 0 && std::fwrite(chars, 1, length, file) != length) {
            ok = false;
            break;
        }
    }
    // A failed flush or close means the bytes may not be there: report it, never success.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

}  // namespace mg
