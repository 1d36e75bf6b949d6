#include "mesh/Progress.h"

#include <utility>

namespace progress {
namespace {

Sink& currentSink() {
    static Sink sink;
    return sink;
}

}  // namespace

void report(std::uint64_t done, std::uint64_t total) {
    if (const Sink& sink = currentSink()) sink(done, total);
}

ScopedSink::ScopedSink(Sink sink) : previous_(std::exchange(currentSink(), std::move(sink))) {}
ScopedSink::~ScopedSink() { currentSink() = std::move(previous_); }

}  // namespace progress
