#pragma once

#include <memory>
#include <system_error>
#include <thread>
#include <vector>

// Lets go of a replaced document's memory on a thread of its own: freeing a
// mesh of millions of faces takes a while, and opening the next one need
// not wait for it. One release at a time; the next one, wait() and the
// destructor wait for the one under way.
class BackgroundRelease {
public:
    BackgroundRelease() = default;
    ~BackgroundRelease() { wait(); }
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;

    // Drops the owners on the release thread. What they own must be reached
    // by nothing else any more.
    void release(std::vector<std::shared_ptr<void>> owners) {
        wait();
        try {
            thread_ = std::thread([held = std::move(owners)]() mutable { held.clear(); });
        } catch (const std::system_error&) {
            // No thread to be had: the owners (still held by the lambda that
            // was never started) go here and now.
        }
    }

    void wait() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};
