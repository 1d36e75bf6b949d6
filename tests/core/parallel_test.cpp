#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "mesh/Parallel.h"

namespace {

// Every index of [0, n) is visited exactly once, whatever the split.
std::vector<int> visits(std::size_t n, std::size_t minPerThread) {
    std::vector<std::atomic<int>> seen(n);
    parallelFor(n, minPerThread, [&](std::size_t b, std::size_t e) {
        EXPECT_LE(b, e);
        EXPECT_LE(e, n);
        for (std::size_t i = b; i < e; ++i) ++seen[i];
    });
    std::vector<int> out;
    for (const auto& s : seen) out.push_back(s.load());
    return out;
}

}  // namespace

TEST(ParallelFor, VisitsEveryIndexOnceForAnyCount) {
    for (std::size_t n : {0u, 1u, 7u, 100u, 1000u, 65537u, 300001u}) {
        for (std::size_t minPerThread : {1u, 3u, 1000u}) {
            EXPECT_EQ(visits(n, minPerThread), std::vector<int>(n, 1)) << n << " / " << minPerThread;
        }
    }
}

TEST(ParallelFor, PassesInsidePassesAndFromSeveralThreadsAtOnce) {
    // A pass inside a pass, and passes started by several threads at once,
    // find the workers busy and still visit everything once.
    constexpr std::size_t kOuter = 16, kInner = 5000;
    auto nested = [&] {
        std::vector<std::atomic<int>> seen(kOuter * kInner);
        parallelFor(kOuter, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t o = b; o < e; ++o) {
                parallelFor(kInner, 100, [&](std::size_t ib, std::size_t ie) {
                    for (std::size_t i = ib; i < ie; ++i) ++seen[o * kInner + i];
                });
            }
        });
        for (const auto& s : seen) ASSERT_EQ(s.load(), 1);
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) callers.emplace_back(nested);
    nested();
    for (std::thread& t : callers) t.join();
}

TEST(ParallelFor, AnExceptionReachesTheCallerAfterTheOtherRangesStop) {
    std::atomic<int> ranges{0};
    EXPECT_THROW(parallelFor(100000, 100,
                             [&](std::size_t b, std::size_t) {
                                 ++ranges;
                                 if (b == 0) throw std::runtime_error("range 0");
                             }),
                 std::runtime_error);
    EXPECT_GE(ranges.load(), 1);
    // The workers are free again.
    EXPECT_EQ(visits(100000, 100), std::vector<int>(100000, 1));
}
