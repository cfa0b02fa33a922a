#include "runtime/typed/real_array.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "runtime/util/convert.hpp"

namespace mg {
namespace {

constexpr int32_t kindInt = 1;
constexpr int32_t kindNumber = 2;
constexpr int32_t kindNatural = 3;
constexpr int32_t kindReal = 4;

const char* wordOf(int32_t kind) {
    switch (kind) {
        case kindNumber: return "number(";
        case kindNatural: return "natural(";
        case kindReal: return "real(";
        default: return "object(";
    }
}

void appendReal(Text& out, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    out.append(buffer);
}

}  // namespace

RealArray::RealArray(double value) {
    push(value);
}

RealArray::RealArray(uint64_t natural) {
    push(toReal(natural));
}

RealArray RealArray::withKind(int32_t kind, int32_t capacity) {
    RealArray result;
    result.reinit(capacity);
    result.kind_ = kind;
    return result;
}

RealArray RealArray::withKindAndElement(int32_t kind, int32_t capacity, double value) {
    RealArray result = withKind(kind, capacity);
    result.push(value);
    return result;
}

RealArray RealArray::indexesOf(const RealArray& other) {
    RealArray result = withKind(kindInt, other.size_);
    for (int32_t i = 0; i < other.size_; ++i) result.push(static_cast<double>(i));
    return result;
}

int RealArray::compareElements(double a, double b) const {
    if (kind_ != kindNumber && kind_ != kindNatural) return 0;
    // Both tests fail for a NaN, which therefore compares equal to everything.
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
}

double RealArray::min() const {
    bool found = false;
    double result = 2147483647.0;
    for (int32_t i = 0; i < size_; ++i) {
        double x = elements_[static_cast<size_t>(i)];
        if (std::isnan(x)) continue;
        if (!found || x < result) result = x;
        found = true;
    }
    return result;
}

double RealArray::max() const {
    bool found = false;
    double result = -2147483648.0;
    for (int32_t i = 0; i < size_; ++i) {
        double x = elements_[static_cast<size_t>(i)];
        if (std::isnan(x)) continue;
        if (!found || x > result) result = x;
        found = true;
    }
    return result;
}

double RealArray::sum() const {
    long double total = 0.0L;
    for (int32_t i = 0; i < size_; ++i) total += elements_[static_cast<size_t>(i)];
    return static_cast<double>(total);
}

Text RealArray::join(const char* separator) const {
    Text out;
    for (int32_t i = 0; i < size_; ++i) {
        if (i > 0) out.append(separator);
        appendReal(out, elements_[static_cast<size_t>(i)]);
    }
    return out;
}

Text RealArray::shortText() const {
    Text out("(");
    char number[16];
    for (int32_t i = 0; i < size_; ++i) {
        if (i > 0) out.append(", ");
        std::snprintf(number, sizeof number, "%" PRId32 ":", i);
        out.append(number);
        appendReal(out, elements_[static_cast<size_t>(i)]);
    }
    out.append(")");
    return out;
}

char* RealArray::shortChars() const {
    Text text = shortText();
    auto length = static_cast<size_t>(text.length());
    char* copy = new char[length + 1];
    std::memcpy(copy, text.chars(), length + 1);
    return copy;
}

std::ostream& operator<<(std::ostream& out, const RealArray& array) {
    return out << array.shortText();
}

void RealArray::print(int32_t level) const {
    std::string indent(static_cast<size_t>(level > 0 ? level : 0) * 5, ' ');
    std::cout << "Array of " << wordOf(kind_) << '\n';
    char buffer[64];
    for (int32_t i = 0; i < size_; ++i) {
        double x = elements_[static_cast<size_t>(i)];
        if (kind_ == kindNatural) {
            std::snprintf(buffer, sizeof buffer, "%" PRIu64, toNatural(x));
        } else {
            std::snprintf(buffer, sizeof buffer, "%g", x);
        }
        std::cout << indent << "   " << i << " : " << buffer << std::endl;
    }
    std::cout << indent << ")\n";
}

void RealArray::readFile(const char* path) {
    std::FILE* file = typed_detail::openForReading(path);
    if (file == nullptr) return;
    reinit(defaultCapacity);
    constexpr int bufferSize = 65536;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    while (std::fgets(buffer.get(), bufferSize, file) != nullptr) {
        push(std::strtod(buffer.get(), nullptr));
    }
    std::fclose(file);
}

bool RealArray::writeFile(const char* path) const {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    bool ok = true;
    for (int32_t i = 0; i < size_ && ok; ++i) {
        ok = std::fprintf(file, "%g\n", elements_[static_cast<size_t>(i)]) >= 0;
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

void RealArray::reportOutOfBoundary(Text text) {
    std::cout << "Out of boundary " << text << std::endl;
}

char* RealArray::toChars(int32_t value) {
    char* out = new char[32];
    std::snprintf(out, 32, "%" PRId32, value);
    return out;
}

}  // namespace mg
