#pragma once

#include <cstdint>
#include <functional>

// How far a long read or write has come. Readers and writers report `done`
// of `total` units (bytes of a file, elements of a mesh) now and then; the
// window shows it as a progress bar. Without a sink nothing happens.
namespace progress {

void report(std::uint64_t done, std::uint64_t total);

using Sink = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Replaces the sink for the lifetime of the object and restores the previous
// one afterwards.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    Sink previous_;
};

}  // namespace progress
