#include "io/ChunkedRead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/TextScanner.h"
#include "mesh/Parallel.h"

namespace chunked {

namespace {

// Where a line may start a chunk: after a line end, at a character that
// cannot go on a number.
bool startsChunkAt(char c) {
    return !(TextScanner::isDigit(c) || c == '+' || c == '-' || c == '.' || TextScanner::isSpace(c));
}

bool startsChunk(const char* p, const char* end) { return p != end && startsChunkAt(*p); }

}  // namespace

const char* chunkEnd(const char* begin, const char* end, std::size_t target) {
    const char* p = begin + std::min<std::size_t>(target, static_cast<std::size_t>(end - begin));
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (nl == nullptr) return end;
        p = nl + 1;
        if (startsChunk(p, end)) return p;
    }
    return end;
}

bool ChunkSource::next(std::string& holder, std::string_view& chunk, bool& last) {
    if (fd_ < 0) {
        if (at_ == text_.size()) return false;
        const char* begin = text_.data() + at_;
        const char* e = chunkEnd(begin, text_.data() + text_.size(), target_);
        chunk = std::string_view(begin, static_cast<std::size_t>(e - begin));
        at_ += chunk.size();
        last = at_ == text_.size();
        return true;
    }
    // From the file: the bytes carried over from the last block, then more
    // until the chunk's end is found (into the holder's memory of an earlier
    // chunk).
    holder.assign(carry_);
    carry_.clear();
    std::size_t searched = 0;
    for (;;) {
        if (holder.size() >= target_ || eof_) {
            const char* begin = holder.data();
            const char* limit = begin + holder.size();
            const char* e = chunkEnd(begin, limit, std::max(target_, searched));
            if (e != limit || eof_) {
                carry_.assign(e, limit);
                holder.resize(static_cast<std::size_t>(e - begin));
                break;
            }
            // The chunk goes on past what was read: look further.
            searched = holder.size() > 0 ? holder.size() - 1 : 0;
        }
        if (!readMore(holder)) eof_ = true;
    }
    if (holder.empty()) return false;
    chunk = holder;
    last = eof_ && carry_.empty();
    return true;
}

bool ChunkSource::readMore(std::string& into) {
    // Blocks of the chunk size, but no larger than what the file is known to
    // hold (and a little more, to see its end): a small file is not read
    // into a buffer of the chunk size.
    constexpr std::size_t kSmallestBlock = std::size_t{64} << 10;
    const std::size_t known = size_ > taken_ ? size_ - taken_ : 0;
    const std::size_t block = std::min(target_, std::max(known + 1, kSmallestBlock));
    const std::size_t old = into.size();
    into.resize(old + block);
    for (;;) {
        const ssize_t got = ::read(fd_, into.data() + old, block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            readError_ = got < 0;
            into.resize(old);
            return false;
        }
        into.resize(old + static_cast<std::size_t>(got));
        taken_ += static_cast<std::size_t>(got);
        if (cutAfter_ != 0) cutLines(into, old);
        return true;
    }
}

// Runs through the bytes from `from` on (the end of `into`), keeping track
// of the line they are in, and drops what lies past the first two bytes of a
// long line that may be cut. The line in progress is always at the end.
void ChunkSource::cutLines(std::string& into, std::size_t from) {
    char* base = into.data();
    const std::size_t n = into.size();
    // The common case: every stretch of half the limit holds a line end, so
    // no line here grows past the limit (the one going on from the bytes
    // before included, while it is at most half the limit long): only the
    // line in progress at the end needs looking at.
    const std::size_t half = std::max<std::size_t>(cutAfter_ / 2, 1);
    if (line_ != Line::Dropping && (line_ != Line::Candidate || lineBytes_ <= half) && n > from) {
        bool allShort = true;
        for (std::size_t p = from; p < n && allShort; p += half)
            allShort = std::memchr(base + p, '\n', std::min(half, n - p)) != nullptr;
        if (allShort) {
            const auto* last = static_cast<const char*>(::memrchr(base + from, '\n', n - from));
            from = static_cast<std::size_t>(last - base) + 1;
            line_ = Line::Start;
        }
    }
    std::size_t w = from;  // where the next kept byte goes
    std::size_t r = from;
    const auto keep = [&](std::size_t end) {  // keeps [r, end)
        if (w != r) std::memmove(base + w, base + r, end - r);
        w += end - r;
        r = end;
    };
    const auto lineEnd = [&]() {  // the next line end from r on, or n
        const void* nl = std::memchr(base + r, '\n', n - r);
        return nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : n;
    };
    while (r < n) {
        if (base[r] == '\n' && line_ != Line::Dropping) {
            keep(r + 1);
            line_ = Line::Start;
            continue;
        }
        switch (line_) {
        case Line::Start: {
            const char c = base[r];
            line_ = startsChunkAt(c) ? (c == '#' ? Line::Candidate : Line::AfterFirst) : Line::Kept;
            lineBytes_ = 1;
            keep(r + 1);
            break;
        }
        case Line::AfterFirst:
            line_ = TextScanner::isSpace(base[r]) ? Line::Kept : Line::Candidate;
            lineBytes_ = 2;
            keep(r + 1);
            break;
        case Line::Kept:
            keep(lineEnd());
            break;
        case Line::Candidate: {
            const std::size_t end = lineEnd();
            if (lineBytes_ + (end - r) <= cutAfter_) {
                lineBytes_ += end - r;
                keep(end);
                break;
            }
            // Too long: keep the first two bytes of the line.
            if (lineBytes_ < 2) {
                keep(r + 1);
            } else {
                w -= lineBytes_ - 2;
            }
            r = end;
            line_ = Line::Dropping;
            break;
        }
        case Line::Dropping: {
            r = lineEnd();
            if (r < n) line_ = Line::Kept;  // keeps the line end next
            break;
        }
        }
    }
    into.resize(w);
}

unsigned workersFor(std::size_t bytes, std::size_t chunkBytes, int requested) {
    if (requested >= 0) return static_cast<unsigned>(std::min(requested, 7));
    if (bytes < 3 * std::max<std::size_t>(chunkBytes, std::size_t{1} << 20)) return 0;
    const unsigned cores = usableProcessors();
    return std::clamp(cores - 1, 1u, 7u);
}

}  // namespace chunked
