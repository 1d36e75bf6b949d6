#pragma once

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "mesh/Unfilled.h"

namespace parallel {

// When not 0, the most processors the work of this process counts on (the
// --threads N of the shell subcommands). Set it before any work starts: the
// worker threads are made on first use.
inline std::atomic<unsigned> processorLimit{0};

// The processors of this process's affinity mask (a process started with
// taskset or in a container gets fewer than the machine has), at least one.
// Read once, on first use: asking the kernel costs more than a small pass.
inline unsigned affinityProcessors() {
    static const unsigned count = [] {
        unsigned n = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int inMask = CPU_COUNT(&set);
            if (inMask > 0) n = static_cast<unsigned>(inMask);
        }
#endif
        return n;
    }();
    return count;
}

// Threads that parallelFor passes have started of their own (when the
// workers were busy), over the life of the process; tests read it.
inline std::atomic<std::size_t> ownThreadsStarted{0};

}  // namespace parallel

// The processors this process may run on: those of its affinity mask, and no
// more than parallel::processorLimit as it is at this call.
inline unsigned usableProcessors() {
    const unsigned n = parallel::affinityProcessors();
    const unsigned limit = parallel::processorLimit.load(std::memory_order_relaxed);
    return limit != 0 ? std::min(n, limit) : n;
}

namespace parallel {

// Threads kept waiting for work for the life of the process: starting
// threads for every pass costs milliseconds on some machines, more than a
// pass over a large mesh takes. Runs task(0) to task(count - 1), the calling
// thread taking part, and returns when all are done; false, with nothing
// run, when the threads are busy with another caller's tasks or there are
// none.
bool runOnWorkers(std::size_t count, const std::function<void(std::size_t)>& task);

// The most threads a pass uses, the calling thread included.
constexpr std::size_t kMaxThreads = 8;

}  // namespace parallel

// Runs body(begin, end) over [0, n) in ranges on several threads, for work
// whose result does not depend on the order the ranges are done in (each
// range writes only what belongs to it). Small counts, one processor, or no
// thread to be had: on the calling thread alone. Returns when all ranges are
// done; when a range throws, ranges not yet begun may be skipped, and the
// exception comes out here once no thread runs a range any more.
template <typename Body>
void parallelFor(std::size_t n, std::size_t minPerThread, Body&& body) {
    const std::size_t cores = usableProcessors();
    const std::size_t threads =
        std::min<std::size_t>({cores, parallel::kMaxThreads, n / std::max<std::size_t>(minPerThread, 1)});
    if (threads <= 1) {
        if (n > 0) body(std::size_t{0}, n);
        return;
    }
    // A few ranges per thread, so that threads that start late leave
    // theirs to those already running.
    const std::size_t perRange = std::max<std::size_t>(minPerThread, 1) / 2;
    const std::size_t step = std::max<std::size_t>({(n + 4 * threads - 1) / (4 * threads), perRange, 1});
    const std::size_t ranges = (n + step - 1) / step;
    const auto range = [&body, step, n](std::size_t r) { body(r * step, std::min(n, (r + 1) * step)); };
    if (parallel::runOnWorkers(ranges, range)) return;
    // The workers are busy (a pass inside a pass, or another thread's): up
    // to threads - 1 threads of this call's own, which with the calling
    // thread take the next range until none is left. After the first
    // exception no range is begun any more; it reaches the caller once all
    // threads are done.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failing{false};
    std::exception_ptr failed;  // written by the first range to throw only
    const auto take = [&range, &next, &failing, &failed, ranges] {
        for (;;) {
            const std::size_t r = next.fetch_add(1, std::memory_order_relaxed);
            if (r >= ranges) return;
            try {
                range(r);
            } catch (...) {
                next.store(ranges, std::memory_order_relaxed);
                if (!failing.exchange(true)) failed = std::current_exception();
            }
        }
    };
    const std::size_t want = std::min(threads, ranges) - 1;
    std::vector<std::thread> helpers;
    helpers.reserve(want);
    try {
        while (helpers.size() < want) {
            helpers.emplace_back(take);
            parallel::ownThreadsStarted.fetch_add(1, std::memory_order_relaxed);
        }
    } catch (const std::system_error&) {
        // No more threads: those started and the calling thread do the ranges.
    }
    take();
    for (std::thread& t : helpers) t.join();
    if (failed) std::rethrow_exception(failed);
}

// n copies of `value`, written on several threads (a fill on one thread
// would make the first, dearest writes to the fresh memory serially).
template <typename T>
UnfilledVector<T> filledInParallel(std::size_t n, T value) {
    UnfilledVector<T> out(n);
    parallelFor(n, 1 << 16, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) out[i] = value;
    });
    return out;
}

// The lists one after the other, copied on several threads into storage
// that each place is written to once (fresh memory written on one thread
// would cost a page fault per page in turn).
template <typename T>
UnfilledVector<T> joinInParallel(const std::vector<std::vector<T>>& lists) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<std::size_t> first(lists.size() + 1, 0);
    for (std::size_t k = 0; k < lists.size(); ++k) first[k + 1] = first[k] + lists[k].size();
    UnfilledVector<T> out(first.back());
    parallelFor(lists.size(), 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            if (!lists[k].empty()) std::memcpy(out.data() + first[k], lists[k].data(), lists[k].size() * sizeof(T));
    });
    return out;
}

// Raises `slot` to `value` unless it holds more already; any number of
// threads may raise one slot at once.
template <typename T>
    requires std::is_unsigned_v<T>
void raiseTo(T& slot, T value) {
    std::atomic_ref<T> a(slot);
    T was = a.load(std::memory_order_relaxed);
    while (was < value && !a.compare_exchange_weak(was, value, std::memory_order_relaxed)) {
    }
}

// The lists one after the other, in one allocation.
template <typename T>
std::vector<T> joinInOrder(const std::vector<std::vector<T>>& lists) {
    std::size_t total = 0;
    for (const std::vector<T>& part : lists) total += part.size();
    std::vector<T> out;
    out.reserve(total);
    for (const std::vector<T>& part : lists) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The values at(i), for i in [0, n) in order, that keep takes, looked for
// on several threads in fixed pieces whose finds are then joined in order.
template <typename At, typename Keep>
auto selectInOrder(std::size_t n, At&& at, Keep&& keep) {
    using T = std::decay_t<decltype(at(std::size_t{0}))>;
    constexpr std::size_t kPiece = 1 << 15;
    const std::size_t pieces = (n + kPiece - 1) / kPiece;
    std::vector<std::vector<T>> found(pieces);
    parallelFor(pieces, 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t c = b; c < e; ++c) {
            const std::size_t end = std::min(n, (c + 1) * kPiece);
            for (std::size_t i = c * kPiece; i < end; ++i) {
                T x = at(i);
                if (keep(x)) found[c].push_back(x);
            }
        }
    });
    return joinInOrder(found);
}
