#pragma once

// Reading a text file in chunks, parsed ahead on worker threads.
//
// A file is cut into chunks at line starts where no statement can go on
// from the line before: lines that start with something other than a
// number. A statement that reads numbers and meets such a line fails there
// exactly as it fails at the end of a chunk, and comments and ignored lines
// end at the line end; so a reader whose statements are read with the rules
// of TextScanner gets, reading each chunk on its own, the statements that
// reading the whole file gives, in the same order. Chunks are parsed into a
// reader's own flat arrays, several at a time on worker threads; the reader
// then takes them one chunk after the other, in file order, on the calling
// thread, where every decision that depends on what came before is made.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace chunked {

// The end of the chunk that starts at `begin`: the first line start from
// `begin + target` on where a chunk may start, or `end`.
const char* chunkEnd(const char* begin, const char* end, std::size_t target);

// Chunks of the input, in order: from text in memory or from a file read
// block by block (so that only the chunks in flight are held).
class ChunkSource {
public:
    ChunkSource(std::string_view text, std::size_t target) : text_(text), target_(std::max<std::size_t>(target, 1)) {}
    // `size`: the file's size when it was opened (it only guides the reads).
    ChunkSource(int fd, std::size_t size, std::size_t target)
        : fd_(fd), size_(size), target_(std::max<std::size_t>(target, 1)) {}

    // The bytes of the whole input (of the file as it was when opened).
    std::size_t size() const { return fd_ < 0 ? text_.size() : size_; }

    // The next chunk, or false at the end of the input. The text stays valid
    // as long as `holder` lives and is not reused. `last` tells whether it
    // ends the input.
    bool next(std::string& holder, std::string_view& chunk, bool& last);

    // Whether reading the file ended with an error rather than at its end.
    bool readError() const { return readError_; }

    // From a file, lines longer than `bytes` that start with a word of two
    // characters or more that cannot start a number (a comment too) are cut
    // to that word's first two characters, so that a long line is not held
    // whole. For a reader whose statements are named by one-character words
    // and whose numbers fail at such a word, that changes nothing it reads:
    // at such a line it skips the line or its reading ends.
    void cutLongSkippedLines(std::size_t bytes) { cutAfter_ = std::max<std::size_t>(bytes, 2); }

private:
    bool readMore(std::string& into);
    void cutLines(std::string& into, std::size_t from);

    std::string_view text_;
    std::size_t at_ = 0;
    int fd_ = -1;
    std::size_t size_ = 0;
    std::size_t target_;
    std::size_t taken_ = 0;  // bytes read from the file so far
    std::string carry_;
    bool eof_ = false;
    bool readError_ = false;
    // Cutting long lines: the limit (0: none), and where the last byte
    // examined left the line it is in.
    std::size_t cutAfter_ = 0;
    enum class Line : unsigned char { Start, AfterFirst, Candidate, Kept, Dropping };
    Line line_ = Line::Start;
    std::size_t lineBytes_ = 0;  // of a candidate line so far
};

// Worker threads for an input of `bytes` in chunks of `chunkBytes`:
// `requested` when it is 0 or more (at most 7); otherwise none for an input
// of a few chunks, else one fewer than the processors (the calling thread
// builds), at most 7.
unsigned workersFor(std::size_t bytes, std::size_t chunkBytes, int requested);

// Reads the chunks of `source` with `workers` threads parsing ahead (none:
// each chunk is parsed on the calling thread just before it is taken).
// `Parser` is default-constructible (one per thread), has a type `Output`
// with clear(), and parse(std::string_view text, Output& out, const
// ChunkInfo& info). `take(const Output&, const ChunkInfo&)` runs on the
// calling thread for the chunks in file order and returns false to stop
// reading. The chunks' memory is freed before run returns.
struct ChunkInfo {
    std::size_t index = 0;   // 0 for the chunk the input starts with
    std::size_t offset = 0;  // where it starts in the input
    std::size_t bytes = 0;
    bool last = false;  // it ends the input
};

template <class Parser>
class ParallelRead {
public:
    using Output = typename Parser::Output;

    ParallelRead(ChunkSource& source, unsigned workers) : source_(source), workers_(workers) {}

    // Returns true when every chunk was taken, false when `take` stopped.
    template <class Take>
    bool run(Take&& take) {
        const bool all = workers_ == 0 ? runAlone(take) : runWithWorkers(take);
        jobs_.clear();
        spare_.clear();
        return all;
    }

private:
    struct Job {
        std::string text;  // the chunk's bytes, when they come from a file
        std::string_view chunk;
        ChunkInfo info;
        Output parsed;
        bool done = false;
    };

    bool nextJob(Job& job) {
        bool last = false;
        if (!source_.next(job.text, job.chunk, last)) return false;
        job.info = {index_++, offset_, job.chunk.size(), last};
        offset_ += job.chunk.size();
        return true;
    }

    template <class Take>
    bool runAlone(Take& take) {
        Parser parser;
        Job job;
        while (nextJob(job)) {
            job.parsed.clear();
            parser.parse(job.chunk, job.parsed, job.info);
            if (!take(static_cast<const Output&>(job.parsed), static_cast<const ChunkInfo&>(job.info))) return false;
        }
        return true;
    }

    template <class Take>
    bool runWithWorkers(Take& take) {
        // Up to two chunks per worker wait or are parsed while one is taken.
        const std::size_t inFlight = 2 * workers_ + 1;
        std::vector<std::thread> threads;
        threads.reserve(workers_);
        try {
            for (unsigned i = 0; i < workers_; ++i) threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: read with the ones there are, or alone.
            if (threads.empty()) return runAlone(take);  // nothing queued yet
        }

        bool more = true;
        bool all = true;
        for (;;) {
            // Keep the queue full.
            while (more && queued() < inFlight) {
                std::unique_ptr<Job> job = reuse();
                if (!nextJob(*job)) {
                    more = false;
                    break;
                }
                std::lock_guard lock(mutex_);
                pending_.push_back(job.get());
                jobs_.push_back(std::move(job));
                wake_.notify_one();
            }
            std::unique_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                if (jobs_.empty()) break;
                finished_.wait(lock, [this] { return jobs_.front()->done; });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            if (!take(static_cast<const Output&>(job->parsed), static_cast<const ChunkInfo&>(job->info))) {
                all = false;
                break;
            }
            spare_.push_back(std::move(job));
        }
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            pending_.clear();
            wake_.notify_all();
        }
        for (std::thread& t : threads) t.join();
        return all;
    }

    // A job whose memory an earlier chunk used (fresh pages cost a fault
    // each), or a new one.
    std::unique_ptr<Job> reuse() {
        if (spare_.empty()) return std::make_unique<Job>();
        std::unique_ptr<Job> job = std::move(spare_.back());
        spare_.pop_back();
        job->parsed.clear();
        job->done = false;
        return job;
    }

    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

    void work() {
        Parser parser;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quit_ || !pending_.empty(); });
                if (quit_) return;
                job = pending_.front();
                pending_.pop_front();
            }
            parser.parse(job->chunk, job->parsed, job->info);
            {
                std::lock_guard lock(mutex_);
                job->done = true;
            }
            finished_.notify_one();
        }
    }

    ChunkSource& source_;
    unsigned workers_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;      // a job is pending, or quit
    std::condition_variable finished_;  // a job is done
    std::deque<std::unique_ptr<Job>> jobs_;    // in file order
    std::deque<Job*> pending_;                 // not yet taken by a worker
    std::vector<std::unique_ptr<Job>> spare_;  // taken, ready for another chunk
    bool quit_ = false;
};

}  // namespace chunked
