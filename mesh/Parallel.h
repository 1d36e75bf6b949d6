#pragma once

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// The processors this process may run on: those of its affinity mask (a
// process started with taskset or in a container gets fewer than the
// machine has), at least one.
inline unsigned usableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs body(begin, end) over [0, n) in ranges on several threads, for work
// whose result does not depend on the order the ranges are done in (each
// range writes only what belongs to it). Small counts, one processor, or no
// thread to be had: on the calling thread alone. Returns when all ranges are
// done.
template <typename Body>
void parallelFor(std::size_t n, std::size_t minPerThread, Body&& body) {
    const std::size_t cores = usableProcessors();
    const std::size_t threads = std::min<std::size_t>({cores, 8, n / std::max<std::size_t>(minPerThread, 1)});
    if (threads <= 1) {
        if (n > 0) body(std::size_t{0}, n);
        return;
    }
    const std::size_t step = (n + threads - 1) / threads;
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    std::size_t begin = step;  // the calling thread takes the first range
    try {
        for (; begin < n; begin += step) {
            const std::size_t end = std::min(n, begin + step);
            helpers.emplace_back([&body, begin, end] { body(begin, end); });
        }
    } catch (const std::system_error&) {
        // No more threads: the calling thread does the ranges not handed out.
        for (; begin < n; begin += step) body(begin, std::min(n, begin + step));
    }
    body(std::size_t{0}, std::min(n, step));
    for (std::thread& t : helpers) t.join();
}
