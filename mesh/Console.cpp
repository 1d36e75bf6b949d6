#include "mesh/Console.h"

#include <iostream>
#include <utility>

namespace console {
namespace {

void writeToStdStreams(Stream s, std::string_view line) {
    std::ostream& os = (s == Stream::Out) ? std::cout : std::cerr;
    os << line << std::endl;  // endl: every line is flushed at once
}

Sink& currentSink() {
    static Sink sink = writeToStdStreams;
    return sink;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7f) {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

void out(std::string_view line) { currentSink()(Stream::Out, line); }
void err(std::string_view line) { currentSink()(Stream::Err, line); }

ScopedSink::ScopedSink(Sink sink) : previous_(std::exchange(currentSink(), std::move(sink))) {}
ScopedSink::~ScopedSink() { currentSink() = std::move(previous_); }

}  // namespace console
