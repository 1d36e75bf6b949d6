#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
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

// Runs `inner` once, from one range of a pass that holds the workers, so
// that the passes `inner` makes find them busy.
template <typename F>
void whileWorkersBusy(F&& inner) {
    std::atomic<bool> ran{false};
    parallelFor(64, 1, [&](std::size_t, std::size_t) {
        if (!ran.exchange(true)) inner();
    });
    ASSERT_TRUE(ran.load());
}

// Sets parallel::processorLimit for the life of the object.
class ScopedProcessorLimit {
public:
    explicit ScopedProcessorLimit(unsigned limit) : before_(parallel::processorLimit.load()) {
        parallel::processorLimit.store(limit);
    }
    ~ScopedProcessorLimit() { parallel::processorLimit.store(before_); }
    ScopedProcessorLimit(const ScopedProcessorLimit&) = delete;
    ScopedProcessorLimit& operator=(const ScopedProcessorLimit&) = delete;

private:
    unsigned before_;
};

// The most threads a pass may use with the current limit, the calling
// thread included.
std::size_t threadsAllowed() { return std::min<std::size_t>(usableProcessors(), parallel::kMaxThreads); }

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

TEST(ParallelFor, TheLimitCountsAtEveryCallAndTheMaskStaysRead) {
    const unsigned mask = parallel::affinityProcessors();
    ASSERT_GE(mask, 1u);
    {
        const ScopedProcessorLimit limit(1);
        EXPECT_EQ(usableProcessors(), 1u);
        // One processor: the whole count in one call on this thread.
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        const std::thread::id self = std::this_thread::get_id();
        parallelFor(100000, 1, [&](std::size_t b, std::size_t e) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            calls.emplace_back(b, e);
        });
        EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 100000}}));
    }
    {
        const ScopedProcessorLimit limit(2);
        EXPECT_EQ(usableProcessors(), std::min(mask, 2u));
    }
    {
        const ScopedProcessorLimit limit(100000);
        EXPECT_EQ(usableProcessors(), mask);
    }
    EXPECT_EQ(usableProcessors(), mask);
    EXPECT_EQ(parallel::affinityProcessors(), mask);
}

TEST(ParallelFor, WithTheWorkersBusyAPassUsesAtMostItsThreads) {
    // A pass that finds the workers busy starts at most threads - 1 threads
    // of its own, whatever the count, and with the calling thread they do
    // every range once.
    struct Case {
        unsigned limit;
        std::size_t n;
        std::size_t minPerThread;
    };
    const Case cases[] = {{0, 300001, 10}, {0, 1000, 1}, {2, 300001, 10}, {3, 65537, 1}, {0, 20, 3}};
    for (const Case& c : cases) {
        const ScopedProcessorLimit limit(c.limit);
        const std::size_t allowed = threadsAllowed();
        whileWorkersBusy([&] {
            std::vector<std::atomic<int>> seen(c.n);
            std::mutex idsLock;
            std::set<std::thread::id> ids;
            const std::size_t before = parallel::ownThreadsStarted.load();
            parallelFor(c.n, c.minPerThread, [&](std::size_t b, std::size_t e) {
                {
                    const std::lock_guard<std::mutex> lock(idsLock);
                    ids.insert(std::this_thread::get_id());
                }
                for (std::size_t i = b; i < e; ++i) ++seen[i];
            });
            const std::size_t started = parallel::ownThreadsStarted.load() - before;
            const std::string what = "limit " + std::to_string(c.limit) + ", n " + std::to_string(c.n);
            EXPECT_LE(started + 1, allowed) << what;
            EXPECT_LE(ids.size(), allowed) << what;
            if (allowed >= 2 && c.n / c.minPerThread >= 2) {
                EXPECT_GE(started, 1u) << what;
            }
            for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(seen[i].load(), 1) << what << ", index " << i;
        });
    }
}

TEST(ParallelFor, WithTheWorkersBusyAnExceptionComesOutOnce) {
    // Every range throws, on the calling thread and on the threads of the
    // pass: the caller gets one of them, and every thread has stopped.
    for (const std::size_t minPerThread : {1u, 100u}) {
        whileWorkersBusy([&] {
            std::atomic<std::size_t> begun{0};
            int caught = 0;
            try {
                parallelFor(100000, minPerThread, [&](std::size_t b, std::size_t) {
                    ++begun;
                    throw std::runtime_error("range at " + std::to_string(b));
                });
            } catch (const std::runtime_error& e) {
                ++caught;
                EXPECT_EQ(std::string(e.what()).rfind("range at ", 0), 0u);
            }
            EXPECT_EQ(caught, 1);
            // Each thread stops after its first throw.
            EXPECT_GE(begun.load(), 1u);
            EXPECT_LE(begun.load(), threadsAllowed());
            // Nothing is left running: the next pass does every index once.
            EXPECT_EQ(visits(100000, 100), std::vector<int>(100000, 1));
        });
    }
}
