/*
 * Gathers text in a fixed block and passes it to the stream when the next piece would not fit.
 */
#include "io/TextBuffer.h"

TextBuffer& TextBuffer::operator<<(std::string_view text) {
    if (text.size() > kSize) {
        // What is already buffered goes first, so the output keeps its order.
        flush();
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return *this;
    }
    reserve(text.size());
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
    return *this;
}

void TextBuffer::flush() {
    if (used_ > 0) {
        out_.write(buffer_, static_cast<std::streamsize>(used_));
        used_ = 0;
    }
}
