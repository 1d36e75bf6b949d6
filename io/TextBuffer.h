#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "io/NumberText.h"

// Text for the writers, collected in a buffer and handed to a stream in
// large blocks: a stream's own number output, number by number, is several
// times slower than the disk for meshes of millions of faces. Numbers come
// out as io/NumberText writes them. flush() (also run by the destructor)
// hands over the rest; failures stay in the stream's state.
class TextBuffer {
public:
    explicit TextBuffer(std::ostream& out) : out_(out) {}
    ~TextBuffer() { flush(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    TextBuffer& operator<<(std::string_view text);
    TextBuffer& operator<<(char c) {
        reserve(1);
        buffer_[used_++] = c;
        return *this;
    }
    // A number as a stream writes it by default: six significant digits (a
    // float is widened to double, as the stream does).
    TextBuffer& operator<<(double value) { return general(value, 6); }
    TextBuffer& operator<<(int value) { return integer(value); }

    // Numbers separated by single spaces, with a space before the first.
    template <typename... T>
    TextBuffer& spaced(T... values) {
        ((*this << ' ' << static_cast<double>(values)), ...);
        return *this;
    }

    TextBuffer& general(double value, int precision) {
        done(numtext::general(room(kNumberRoom), value, precision));
        return *this;
    }
    TextBuffer& roundTrip(double value) {
        done(numtext::roundTrip(room(kNumberRoom), value));
        return *this;
    }
    TextBuffer& integer(std::int64_t value) {
        done(numtext::integer(room(kNumberRoom), value));
        return *this;
    }

    // Direct writing of a piece of at most n bytes: room(n) gives where it
    // goes, done(end) keeps the bytes up to `end`. A number needs at most
    // kNumberRoom bytes.
    char* room(std::size_t n) {
        reserve(n);
        return buffer_ + used_;
    }
    void done(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    void flush();

    static constexpr std::size_t kNumberRoom = numtext::kNumberTextMax;

private:
    static constexpr std::size_t kSize = 1 << 16;

    void reserve(std::size_t n) {
        if (used_ + n > kSize) flush();
    }

    std::ostream& out_;
    std::size_t used_ = 0;
    char buffer_[kSize];
};
