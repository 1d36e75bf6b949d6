#pragma once

#include <cstdint>
#include <functional>

// How far a long read or write has come. Readers and writers report `done`
// of `total` units (bytes of a file, elements of a mesh) now and then; the
// window shows it as a progress bar. Without a sink nothing happens.
//
// Work made of several steps (an open reads the file, builds the mesh, then
// checks it) is reported as one: a Work gives the whole its size in the
// units the sink judges it by, and each step reports inside a Phase, its
// share of the whole, in whatever units suit it. The sink then sees one
// count that never goes back and reaches the total only when the last step
// is done.
//
// Reports come from the thread that does the work (the one that created the
// Work), never from helper threads.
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

// While it lives, reports reach the sink as parts of `total` units: those
// made inside a Phase as that phase's share, the others as the whole. The
// count the sink gets never decreases. A Work inside another changes
// nothing: its reports fill the part of the outer one they are made in.
class Work {
public:
    explicit Work(std::uint64_t total);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

private:
    bool outermost_;
};

// The part from `from` to `to` (fractions, 0 to 1) of the enclosing phase, or
// of the Work: reports made while it lives, done of total, fill that part.
// When it ends, its end is reported, so that a step which reports little
// still moves the count on. Outside a Work it changes nothing.
class Phase {
public:
    Phase(double from, double to);
    ~Phase();
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

private:
    double from_;  // the enclosing part, restored at the end
    double to_;
};

}  // namespace progress
