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

void out(std::string_view line) { currentSink()(Stream::Out, line); }
void err(std::string_view line) { currentSink()(Stream::Err, line); }

ScopedSink::ScopedSink(Sink sink) : previous_(std::exchange(currentSink(), std::move(sink))) {}
ScopedSink::~ScopedSink() { currentSink() = std::move(previous_); }

}  // namespace console
