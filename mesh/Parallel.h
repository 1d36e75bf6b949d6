#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Runs body(begin, end) over [0, n) in ranges on several threads, for work
// whose result does not depend on the order the ranges are done in (each
// range writes only what belongs to it). Small counts, one processor, or no
// thread to be had: on the calling thread alone. Returns when all ranges are
// done.
template <typename Body>
void parallelFor(std::size_t n, std::size_t minPerThread, Body&& body) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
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
