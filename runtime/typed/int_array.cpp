#include "runtime/typed/int_array.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "runtime/util/convert.hpp"

namespace mg {
namespace {

using typed_detail::leadingInt;

constexpr int32_t kindInt = 1;
constexpr int32_t kindNumber = 2;
constexpr int32_t kindNatural = 3;
constexpr int32_t kindText = 16;
constexpr int32_t kindObject = 50;

const char* charsOf(IntArray::Slot slot) {
    return reinterpret_cast<const char*>(slot);
}

int32_t low32(IntArray::Slot slot) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(slot)));
}

bool isNumericKind(int32_t kind) {
    return kind == kindInt || kind == kindNumber || kind == kindNatural;
}

int orderOf(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

const char* wordOf(int32_t kind) {
    switch (kind) {
        case kindInt: return "int(";
        case kindNumber: return "number(";
        case kindNatural: return "natural(";
        case kindText: return "text(";
        default: return "object(";
    }
}

// The element in the long form. Numeric kinds other than int show their 32-bit value's bits
// as a pointer would be written; untyped elements show the whole slot.
std::string longElement(int32_t kind, IntArray::Slot slot) {
    char buffer[32];
    switch (kind) {
        case kindText: return slot == 0 ? std::string("nil") : std::string(charsOf(slot));
        case kindObject: return "Object";
        case kindInt:
            std::snprintf(buffer, sizeof buffer, "%" PRId32, low32(slot));
            return buffer;
        default: {
            uintptr_t bits = isNumericKind(kind) ? static_cast<uint32_t>(low32(slot))
                                                 : static_cast<uintptr_t>(slot);
            if (bits == 0) return "0";
            std::snprintf(buffer, sizeof buffer, "0x%" PRIxPTR, bits);
            return buffer;
        }
    }
}

}  // namespace

IntArray::IntArray(int32_t value) {
    kind_ = kindInt;
    push(value);
}

IntArray::IntArray(const char* s) {
    kind_ = kindText;
    push(s);
}

IntArray::IntArray(const char* const* list) {
    kind_ = kindText;
    if (list == nullptr) return;
    for (; *list != nullptr; ++list) push(*list);
}

IntArray IntArray::withKind(int32_t kind, int32_t capacity) {
    IntArray result;
    result.reinit(capacity);
    result.kind_ = kind;
    return result;
}

IntArray IntArray::withElement(Value value) {
    IntArray result;
    result.push(value);
    return result;
}

IntArray IntArray::withKindAndElement(int32_t kind, Value value) {
    return withKindAndElement(kind, defaultCapacity, value);
}

IntArray IntArray::withKindAndElement(int32_t kind, int32_t capacity, Value value) {
    IntArray result = withKind(kind, capacity);
    result.push(value);
    return result;
}

IntArray IntArray::withKindAndText(int32_t kind, int32_t capacity, const Text& first) {
    return withKindAndElement(kind, capacity, first.chars());
}

IntArray IntArray::indexesOf(const IntArray& other) {
    IntArray result = withKind(kindInt, other.size_);
    for (int32_t i = 0; i < other.size_; ++i) result.push(i);
    return result;
}

int IntArray::compareElements(Slot a, Slot b) const {
    switch (kind_) {
        case kindInt:
        case kindNumber:
        case kindNatural:
            return orderOf(low32(a), low32(b));
        case kindText: {
            const char* s = charsOf(a);
            const char* t = charsOf(b);
            // isNumericText rejects null, so nil never takes the numeric path.
            if (isNumericText(s) && isNumericText(t)) {
                return orderOf(toInt(realOf(s)), toInt(realOf(t)));
            }
            if (s == nullptr || t == nullptr) return orderOf(s != nullptr, t != nullptr);
            int c = std::strcmp(s, t);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        default:
            return 0;
    }
}

char* IntArray::copyChars(const Text& t) {
    auto length = static_cast<size_t>(t.length());
    char* copy = new char[length + 1];
    std::memcpy(copy, t.chars(), length + 1);
    return copy;
}

void IntArray::pushCopy(const Text& t) {
    push(copyChars(t));
}

IntArray IntArray::intersection(const IntArray& a, const Text& t) {
    IntArray result;
    result.kind_ = a.kind_;
    if (a.contains(t.chars())) result.push(copyChars(t));
    return result;
}

IntArray IntArray::unionWith(const IntArray& a, const Text& t) {
    IntArray result(a);
    if (!result.contains(t.chars())) result.push(copyChars(t));
    return result;
}

IntArray& IntArray::operator+=(const IntArray& other) {
    IntArray copy(other);
    appendAll(copy);
    return *this;
}

// ---- Aggregates ----

namespace {

int32_t readingOf(int32_t kind, IntArray::Slot slot) {
    if (isNumericKind(kind)) return low32(slot);
    if (kind == kindText) return leadingInt(charsOf(slot));
    return 0;
}

}  // namespace

int32_t IntArray::min() const {
    int32_t result = INT32_MAX;
    for (int32_t i = 0; i < size_; ++i) {
        int32_t reading = readingOf(kind_, elements_[static_cast<size_t>(i)]);
        if (reading < result) result = reading;
    }
    return result;
}

int32_t IntArray::max() const {
    int32_t result = INT32_MIN;
    for (int32_t i = 0; i < size_; ++i) {
        int32_t reading = readingOf(kind_, elements_[static_cast<size_t>(i)]);
        if (reading > result) result = reading;
    }
    return result;
}

int32_t IntArray::sum() const {
    uint32_t total = 0;
    for (int32_t i = 0; i < size_; ++i) {
        total += static_cast<uint32_t>(readingOf(kind_, elements_[static_cast<size_t>(i)]));
    }
    return static_cast<int32_t>(total);
}

// ---- Text forms, printing, files ----

Text IntArray::join(const char* separator) const {
    Text out;
    if (kind_ != kindText) return out;
    for (int32_t i = 0; i < size_; ++i) {
        if (!out.isEmpty()) out.append(separator);
        out.append(charsOf(elements_[static_cast<size_t>(i)]));
    }
    return out;
}

Text IntArray::shortText() const {
    Text out("(");
    char number[16];
    for (int32_t i = 0; i < size_; ++i) {
        if (i > 0) out.append(", ");
        std::snprintf(number, sizeof number, "%" PRId32 ":", i);
        out.append(number);
        Slot slot = elements_[static_cast<size_t>(i)];
        if (kind_ == kindInt) {
            std::snprintf(number, sizeof number, "%" PRId32, low32(slot));
            out.append(number);
        } else if (kind_ == kindText) {
            out.append(charsOf(slot));
        } else {
            out.append(" ");
        }
    }
    out.append(")");
    return out;
}

char* IntArray::shortChars() const {
    Text text = shortText();
    return copyChars(text);
}

std::ostream& operator<<(std::ostream& out, const IntArray& array) {
    return out << array.shortText();
}

void IntArray::print(int32_t level) const {
    std::string indent(static_cast<size_t>(level > 0 ? level : 0) * 5, ' ');
    std::cout << "Array of " << wordOf(kind_) << '\n';
    for (int32_t i = 0; i < size_; ++i) {
        std::cout << indent << "   " << i << " : "
                  << longElement(kind_, elements_[static_cast<size_t>(i)]) << std::endl;
    }
    std::cout << indent << ")\n";
}

void IntArray::readFile(const char* path) {
    std::FILE* file = typed_detail::openForReading(path);
    if (file == nullptr) return;
    reinit(defaultCapacity);
    constexpr int bufferSize = 65536;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    while (std::fgets(buffer.get(), bufferSize, file) != nullptr) {
        size_t length = std::strlen(buffer.get());
        char* piece = new char[length + 1];
        std::memcpy(piece, buffer.get(), length + 1);
        push(piece);
    }
    std::fclose(file);
}

bool IntArray::writeFile(const char* path) const {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    bool ok = true;
    for (int32_t i = 0; i < size_ && ok; ++i) {
        Slot slot = elements_[static_cast<size_t>(i)];
        if (isNumericKind(kind_)) {
            ok = std::fprintf(file, "%" PRId32 "\n", low32(slot)) >= 0;
        } else if (kind_ != kindObject && slot != 0) {
            ok = std::fputs(charsOf(slot), file) >= 0;
        }
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

void IntArray::reportOutOfBoundary(Text text) {
    std::cout << "Out of boundary " << text << std::endl;
}

char* IntArray::toChars(int32_t value) {
    char* out = new char[16];
    std::snprintf(out, 16, "%" PRId32, value);
    return out;
}

}  // namespace mg
