#include "mesh/Progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace progress {
namespace {

Sink& currentSink() {
    static Sink sink;
    return sink;
}

// The Work under way: its total, the count last given to the sink, and the
// part of it (fractions of the whole) that reports fill now.
struct State {
    bool active = false;
    std::uint64_t total = 0;
    std::uint64_t reported = 0;
    double from = 0.0;
    double to = 1.0;
};

State& state() {
    static State s;
    return s;
}

// `fraction` of the whole Work to the sink, never less than before. Short of
// the end (the last phase done) the count stays below the total, so the bar
// is full only when the work is.
void reportFraction(double fraction) {
    State& s = state();
    const Sink& sink = currentSink();
    if (!sink) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    std::uint64_t units = s.total;
    if (fraction < 1.0) {
        const double scaled = std::floor(fraction * static_cast<double>(s.total));
        units = std::min<std::uint64_t>(static_cast<std::uint64_t>(scaled), s.total > 0 ? s.total - 1 : 0);
    }
    s.reported = std::max(s.reported, units);
    sink(s.reported, s.total);
}

}  // namespace

void report(std::uint64_t done, std::uint64_t total) {
    const State& s = state();
    if (!s.active) {
        if (const Sink& sink = currentSink()) sink(done, total);
        return;
    }
    const double part = total == 0 ? 1.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    reportFraction(s.from + (s.to - s.from) * part);
}

ScopedSink::ScopedSink(Sink sink) : previous_(std::exchange(currentSink(), std::move(sink))) {}
ScopedSink::~ScopedSink() { currentSink() = std::move(previous_); }

Work::Work(std::uint64_t total) : outermost_(!state().active) {
    if (outermost_) state() = State{true, total, 0, 0.0, 1.0};
}

Work::~Work() {
    if (outermost_) state() = State{};
}

Phase::Phase(double from, double to) {
    State& s = state();
    from_ = s.from;
    to_ = s.to;
    const double width = s.to - s.from;
    const double a = std::clamp(from, 0.0, 1.0);
    const double b = std::clamp(to, a, 1.0);
    s.from = from_ + width * a;
    s.to = from_ + width * b;
}

Phase::~Phase() {
    State& s = state();
    if (s.active) reportFraction(s.to);
    s.from = from_;
    s.to = to_;
}

}  // namespace progress
