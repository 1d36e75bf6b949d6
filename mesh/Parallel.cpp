#include "mesh/Parallel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>

namespace parallel {
namespace {

class Workers {
public:
    Workers() {
        const std::size_t want = std::min<std::size_t>(usableProcessors(), kMaxThreads) - 1;
        try {
            for (std::size_t i = 0; i < want; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those there are do the work.
        }
    }

    bool run(std::size_t count, const std::function<void(std::size_t)>& task) {
        if (threads_.empty()) return false;
        std::unique_lock<std::mutex> caller(use_, std::try_to_lock);
        if (!caller.owns_lock()) return false;
        {
            const std::lock_guard<std::mutex> lock(m_);
            task_ = &task;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            open_ = true;
            ++generation_;
        }
        wake_.notify_all();
        doTasks();
        // Every task is taken; no worker joins from now on, and those that
        // took some finish them. The tasks live on the caller's stack, so an
        // exception leaves only after that.
        std::unique_lock<std::mutex> lock(m_);
        open_ = false;
        idle_.wait(lock, [this] { return busy_ == 0; });
        task_ = nullptr;
        if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
        return true;
    }

private:
    // Takes tasks until none is left. The first exception a task throws
    // is kept for the caller, and the tasks not yet taken are dropped.
    void doTasks() {
        for (;;) {
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= count_) return;
            try {
                (*task_)(i);
            } catch (...) {
                next_.store(count_, std::memory_order_relaxed);
                const std::lock_guard<std::mutex> lock(failedLock_);
                if (!failed_) failed_ = std::current_exception();
            }
        }
    }

    void work() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            // A worker that wakes after the caller has closed the round (all
            // done by the others) leaves its task alone.
            if (!open_) continue;
            ++busy_;
            lock.unlock();
            doTasks();
            lock.lock();
            if (--busy_ == 0) idle_.notify_one();
        }
    }

    std::mutex use_;  // held by the caller whose tasks the workers do
    std::mutex m_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::uint64_t generation_ = 0;
    bool open_ = false;
    std::mutex failedLock_;
    std::exception_ptr failed_;
    int busy_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace

bool runOnWorkers(std::size_t count, const std::function<void(std::size_t)>& task) {
    // Made on first use and kept to the end of the process: the workers
    // wait for work until the process exits.
    static Workers* const workers = new Workers;
    return workers->run(count, task);
}

}  // namespace parallel
